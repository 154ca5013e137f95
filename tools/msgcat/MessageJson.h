/*
 * Links message ids to pairs of converters and supplies the checks that turn untyped JSON values
 * into typed fields. The command line tool finds an entry by id, then calls fnDecode to get JSON
 * from bytes or fnEncode to get bytes from JSON. The helpers keep no state; they test a value's
 * JSON kind before converting it and throw on a mismatch, and the tool prints that text after the
 * message name.
 */
#pragma once
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// JSON forms of the battle messages for msgcat: one JSON object per message, keys named as the
// fields, enumerations as their numbers, texts as strings (null: not set), lists as arrays.
namespace Msgcat {

using Json = nlohmann::json;

struct CatalogueEntry {
    int nId;
    const char* szName;
    // The span does not own its bytes; the caller keeps them alive during the call.
    Json (*fnDecode)(std::span<const uint8_t> body);         // raises GameMsg::ProtoException
    std::vector<uint8_t> (*fnEncode)(const Json& message);  // raises std::runtime_error, ProtoException
};

// Every message with an id, ascending by id.
const std::vector<CatalogueEntry>& Catalogue();

// -- checks the generated converters use; each raises std::runtime_error naming the key --
inline void RequireObject(const Json& j, std::initializer_list<const char*> keys) {
    if (!j.is_object()) throw std::runtime_error("expected a JSON object");
    for (auto it = j.begin(); it != j.end(); ++it) {
        // A misspelled field is reported instead of being dropped. A listed key that is absent
        // passes here.
        bool bKnown = false;
        for (const char* k : keys) bKnown = bKnown || it.key() == k;
        if (!bKnown) throw std::runtime_error("unknown field \"" + it.key() + "\"");
    }
}
inline void RequireArray(const Json& v, const char* szKey) {
    if (!v.is_array()) throw std::runtime_error(std::string(szKey) + ": expected an array");
}
inline uint64_t GetUnsigned(const Json& v, const char* szKey, uint64_t nMax) {
    if (!v.is_number_integer()) throw std::runtime_error(std::string(szKey) + ": expected an integer");
    // The parser stores non-negative integers as unsigned and negative ones as signed, so a parsed
    // -1 reaches the signed branch and is rejected instead of wrapping to a huge value.
    if (v.is_number_unsigned()) {
        const uint64_t n = v.get<uint64_t>();
        if (n > nMax) throw std::runtime_error(std::string(szKey) + ": out of range");
        return n;
    }
    const int64_t n = v.get<int64_t>();
    if (n < 0) throw std::runtime_error(std::string(szKey) + ": out of range");
    return static_cast<uint64_t>(n);
}
inline uint32_t GetUInt32(const Json& v, const char* szKey) { return static_cast<uint32_t>(GetUnsigned(v, szKey, 0xFFFFFFFFull)); }
inline uint64_t GetUInt64(const Json& v, const char* szKey) { return GetUnsigned(v, szKey, std::numeric_limits<uint64_t>::max()); }
inline int32_t GetInt32(const Json& v, const char* szKey) {
    if (!v.is_number_integer()) throw std::runtime_error(std::string(szKey) + ": expected an integer");
    // Large unsigned values must be caught before the conversion to int64_t: 18446744073709551615
    // would turn into -1 and pass the range test below.
    if (v.is_number_unsigned() && v.get<uint64_t>() > 0x7FFFFFFFull) throw std::runtime_error(std::string(szKey) + ": out of range");
    const int64_t n = v.get<int64_t>();
    if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max()) {
        throw std::runtime_error(std::string(szKey) + ": out of range");
    }
    return static_cast<int32_t>(n);
}
inline bool GetBool(const Json& v, const char* szKey) {
    if (!v.is_boolean()) throw std::runtime_error(std::string(szKey) + ": expected true or false");
    return v.get<bool>();
}
// Integers are accepted too. Narrowing to float can round: 16777217 becomes 16777216.
inline float GetFloat(const Json& v, const char* szKey) {
    if (!v.is_number()) throw std::runtime_error(std::string(szKey) + ": expected a number");
    return static_cast<float>(v.get<double>());
}
// Null is not a string and throws, so a caller that allows unset texts must test for null first.
inline std::string GetString(const Json& v, const char* szKey) {
    if (!v.is_string()) throw std::runtime_error(std::string(szKey) + ": expected a string");
    return v.get<std::string>();
}

}  // namespace Msgcat
