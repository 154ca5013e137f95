#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

// The activity's reply text: a two-digit item count, then per item a four-digit length and the
// item's characters. Lengths count characters as the activity's strings do (UTF-16 units: a
// character outside the basic plane counts 2); the texts here are UTF-8.
//   items {"1", "ok"}  <->  "02000110002ok"
struct PackedParam {
    static constexpr size_t kMaxItems = 99;       // two count digits
    static constexpr size_t kMaxItemLength = 9999;  // four length digits, in UTF-16 units

    // nullopt when there are more than 99 items, an item is longer than 9999 units or is not
    // valid UTF-8 (its length could not be counted as the reader counts it).
    static std::optional<std::string> Pack(const std::vector<std::string>& items);

    // The bridge's lenient reading: a count or length that is not all digits reads as 0; the
    // list ends at the first item that does not fit in the text (items read before it stay);
    // characters after the last item are ignored. Never fails; the empty text gives no items.
    static std::vector<std::string> Unpack(std::string_view strPacked);

    // The strict reading: nullopt unless the text is exactly what Pack makes (digits only, every
    // announced item present, nothing after the last, lengths ending on character boundaries).
    static std::optional<std::vector<std::string>> TryUnpack(std::string_view strPacked);

    // UTF-16 units of a UTF-8 text; nullopt when the text is not valid UTF-8.
    static std::optional<size_t> Utf16Length(std::string_view strText);
};

}  // namespace Platform
