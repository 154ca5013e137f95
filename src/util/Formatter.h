#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace Util {

// One argument of a composite format text ("{0}", "{1:D2}", "{0,-8}"): a number, a flag or text.
class FormatArg {
public:
    enum class Kind { Int, UInt, Double, Float, Bool, Text };

    template <class T, std::enable_if_t<std::is_integral_v<T> && std::is_signed_v<T> && !std::is_same_v<T, bool>, int> = 0>
    FormatArg(T v) : m_kind(Kind::Int), m_nInt(v) {}
    template <class T, std::enable_if_t<std::is_integral_v<T> && std::is_unsigned_v<T> && !std::is_same_v<T, bool>, int> = 0>
    FormatArg(T v) : m_kind(Kind::UInt), m_nUInt(v) {}
    template <class T, std::enable_if_t<std::is_enum_v<T>, int> = 0>
    FormatArg(T v) : m_kind(Kind::Int), m_nInt(static_cast<int64_t>(v)) {}
    FormatArg(double v) : m_kind(Kind::Double), m_fDouble(v) {}
    FormatArg(float v) : m_kind(Kind::Float), m_fDouble(v) {}
    FormatArg(bool v) : m_kind(Kind::Bool), m_nInt(v ? 1 : 0) {}
    FormatArg(const char* v) : m_kind(Kind::Text), m_strText(v ? v : "") {}
    FormatArg(std::string v) : m_kind(Kind::Text), m_strText(std::move(v)) {}
    FormatArg(std::string_view v) : m_kind(Kind::Text), m_strText(v) {}

    Kind GetKind() const { return m_kind; }
    // Formats with a .NET-style format string ("D2", "X", "F3", "N0", ""); an unknown format
    // falls back to the plain form rather than failing.
    std::string ToString(std::string_view strFormat) const;

private:
    Kind m_kind;
    int64_t m_nInt = 0;
    uint64_t m_nUInt = 0;
    double m_fDouble = 0;
    std::string m_strText;
};

// Fills the placeholders of a composite format text. Never throws: a placeholder that is
// malformed or names a missing argument is copied as it stands; "{{" and "}}" are braces.
std::string FormatList(std::string_view strFormat, std::span<const FormatArg> args);

// The same into out, replacing what it held: a text kept for reuse fills without allocating
// once it has held one as long.
void FormatListInto(std::string& out, std::string_view strFormat, std::span<const FormatArg> args);

template <class... Args>
void FormatInto(std::string& out, std::string_view strFormat, Args&&... args) {
    const FormatArg arr[] = {FormatArg(std::forward<Args>(args))...};
    FormatListInto(out, strFormat, arr);
}

template <class... Args>
std::string Format(std::string_view strFormat, Args&&... args) {
    if constexpr (sizeof...(Args) == 0) {
        return FormatList(strFormat, {});
    } else {
        const FormatArg arr[] = {FormatArg(std::forward<Args>(args))...};
        return FormatList(strFormat, arr);
    }
}

// The plain text of a float or double as the engine prints it: shortest text that reads back
// to the same value, invariant culture ("1.5", "0.1", "1E+20", "NaN", "Infinity").
std::string FloatToString(double fValue, bool bSingle);

}  // namespace Util
