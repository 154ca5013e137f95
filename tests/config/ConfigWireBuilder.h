#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/ConfigTables.h"

// Hand-built wire bytes and rows with every field set, for the table tests.
namespace ConfigTest {

using Bytes = std::vector<uint8_t>;

inline void Varint(Bytes& b, uint64_t n) {
    while (n >= 0x80) {
        b.push_back(static_cast<uint8_t>(n | 0x80));
        n >>= 7;
    }
    b.push_back(static_cast<uint8_t>(n));
}
inline void Key(Bytes& b, uint32_t nField, uint32_t nWire) { Varint(b, (static_cast<uint64_t>(nField) << 3) | nWire); }
inline void Int(Bytes& b, uint32_t nField, int32_t n) {
    Key(b, nField, 0);
    Varint(b, static_cast<uint64_t>(static_cast<int64_t>(n)));
}
inline void Ld(Bytes& b, uint32_t nField, const Bytes& inner) {
    Key(b, nField, 2);
    Varint(b, inner.size());
    b.insert(b.end(), inner.begin(), inner.end());
}
inline void Str(Bytes& b, uint32_t nField, std::string_view s) { Ld(b, nField, Bytes(s.begin(), s.end())); }
// One map entry of a table file: key then value.
inline void Entry(Bytes& b, int32_t nKey, const Bytes& row) {
    Bytes e;
    Int(e, 1, nKey);
    Ld(e, 2, row);
    Ld(b, 1, e);
}

// A row whose every field holds a value no other field (and no other seed) holds: negative
// numbers, multi-byte texts and lists of several items included.
template <class Row>
Row DistinctRow(int nSeed) {
    Row row;
    int n = nSeed * 1000 + 1;
    for (const auto& f : Row::Fields().All()) {
        ++n;
        const int32_t v = (n % 3 == 0) ? -n * 7919 : n * 104729;
        switch (f.eKind) {
            case Config::FieldKind::Int32: row.*(f.pInt) = v; break;
            case Config::FieldKind::String: row.*(f.pStr) = std::string(f.strName) + "-" + std::to_string(n) + "-\xC3\xA9"; break;
            case Config::FieldKind::RepeatedInt32: row.*(f.pInts) = {v, 0, -v, v}; break;
            case Config::FieldKind::RepeatedString: row.*(f.pStrs) = {"a" + std::to_string(n), "", "b/c"}; break;
        }
    }
    return row;
}

}  // namespace ConfigTest
