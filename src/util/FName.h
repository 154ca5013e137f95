#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace Util {

// A name held as the 32-bit hash of its text, so that names compare and key maps as integers.
// One process-wide table maps each hash to the first text seen with it (it grows for the whole
// process and is never cleared). Equality and hashing use only the hash; two different texts
// with one hash ("Aa" and "BB") are therefore one name, and the second registration logs an
// error so the clash is found. Hash 0 is the empty name.
// The table has a lock, so names may be built on any thread.
class FName {
public:
    FName() = default;  // the empty name
    explicit FName(std::string_view strName);

    // Registers 0 -> "" (GameInstance.Init calls it; names from text register themselves).
    static void Init();
    // The text registered for the hash; "" when the hash was never registered.
    static std::string GetName(int32_t nHash);
    // h = h * 31 + c over the UTF-16 code units of the text, in wrapping 32-bit arithmetic.
    static int32_t HashOf(std::string_view strText);

    std::string ToString() const { return GetName(hashCode); }
    int32_t GetHashCode() const { return hashCode; }
    bool Equals(const FName& other) const { return hashCode == other.hashCode; }
    bool IsEmpty() const { return hashCode == 0; }

    bool operator==(const FName& other) const { return hashCode == other.hashCode; }
    bool operator!=(const FName& other) const { return hashCode != other.hashCode; }
    bool operator<(const FName& other) const { return hashCode < other.hashCode; }

    int32_t hashCode = 0;
};

}  // namespace Util

template <>
struct std::hash<Util::FName> {
    size_t operator()(const Util::FName& name) const noexcept { return std::hash<int32_t>{}(name.hashCode); }
};
