#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "net/NetJson.h"

namespace NetDriver {

// Varint and fixed-width writers of the lobby schema codec. Values are appended to `out`.
class Encoder {
public:
    static void encodeUInt32(std::vector<uint8_t>& out, uint32_t value);  // LEB128
    static void encodeSInt32(std::vector<uint8_t>& out, int32_t value);   // zigzag, then varint
    static void encodeFloat(std::vector<uint8_t>& out, float value);      // 4 bytes little-endian
    static void encodeDouble(std::vector<uint8_t>& out, double value);    // 8 bytes little-endian
    static int byteLength(const std::string& str) { return static_cast<int>(str.size()); }  // UTF-8 size
};

// Readers matching Encoder. Every read is bounded by the span: a value that would run past the
// end gives nullopt and the caller drops the message.
class Decoder {
public:
    // Reads a varint at `offset` (at most 10 bytes, the value truncated to 32 bits); `length` = bytes used.
    static std::optional<uint32_t> decodeUInt32(size_t offset, std::span<const uint8_t> bytes, size_t& length);
    static std::optional<uint64_t> decodeVarint64(size_t offset, std::span<const uint8_t> bytes, size_t& length);
    static std::optional<uint32_t> decodeUInt32(std::span<const uint8_t> bytes);
    static std::optional<int32_t> decodeSInt32(std::span<const uint8_t> bytes);
    static int32_t unzigzag(uint32_t n) { return static_cast<int32_t>((n >> 1) ^ (~(n & 1) + 1)); }
};

// JSON text of a value for the wire and for Lua. Never throws: invalid UTF-8 inside a text is
// replaced rather than failing the whole message.
std::string JsonToText(const Json& value);

// Parses text as JSON; nullopt when it does not parse. Never throws.
std::optional<Json> ParseJson(std::string_view text);

// A JSON value read as a number in the codec's lenient way: numbers as they are, texts parsed
// ("300"), flags as 0/1, anything else 0.
int64_t JsonToInt64(const Json& value);
double JsonToDouble(const Json& value);

}  // namespace NetDriver
