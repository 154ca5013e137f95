/*
 * Converts numbers to and from the byte forms of the lobby schema codec, and JSON values to and
 * from text and plain numbers. Signed values are zigzagged and go out through the unsigned varint
 * writer; on the way in, the 32-bit readers all funnel into decodeVarint64, which does the bounds
 * checking. Nothing here keeps state: writers append to the caller's vector, readers report the
 * bytes used.
 */
#include "net/LobbyWireCodec.h"

#include <cstring>
#include <string_view>

namespace NetDriver {

// Low seven bits go first, and the high bit marks that more follow: 300 becomes AC 02. The
// do-while makes zero still emit one byte.
void Encoder::encodeUInt32(std::vector<uint8_t>& out, uint32_t value) {
    do {
        uint8_t b = static_cast<uint8_t>(value & 0x7F);
        value >>= 7;
        if (value != 0) {
            b |= 0x80;
        }
        out.push_back(b);
    } while (value != 0);
}

// Zigzag keeps small negatives short: 0, -1, 1, -2 become 0, 1, 2, 3. The left shift is done
// unsigned so that a negative value cannot overflow.
void Encoder::encodeSInt32(std::vector<uint8_t>& out, int32_t value) {
    const uint32_t u = static_cast<uint32_t>(value);
    encodeUInt32(out, (u << 1) ^ static_cast<uint32_t>(value >> 31));
}

void Encoder::encodeFloat(std::vector<uint8_t>& out, float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    }
}

void Encoder::encodeDouble(std::vector<uint8_t>& out, double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, 8);
    for (int i = 0; i < 8; ++i) {
        out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    }
}

std::optional<uint64_t> Decoder::decodeVarint64(size_t offset, std::span<const uint8_t> bytes, size_t& length) {
    uint64_t value = 0;
    length = 0;
    for (int shift = 0; shift < 70; shift += 7) {
        if (offset + length >= bytes.size()) {
            return std::nullopt;
        }
        const uint8_t b = bytes[offset + length];
        ++length;
        if (shift < 64) {
            value |= static_cast<uint64_t>(b & 0x7F) << shift;
        }
        if ((b & 0x80) == 0) {
            return value;
        }
    }
    return std::nullopt;  // more than 10 bytes: not a varint
}

std::optional<uint32_t> Decoder::decodeUInt32(size_t offset, std::span<const uint8_t> bytes, size_t& length) {
    std::optional<uint64_t> v = decodeVarint64(offset, bytes, length);
    if (!v) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(*v);
}

std::optional<uint32_t> Decoder::decodeUInt32(std::span<const uint8_t> bytes) {
    size_t length = 0;
    return decodeUInt32(0, bytes, length);
}

std::optional<int32_t> Decoder::decodeSInt32(std::span<const uint8_t> bytes) {
    std::optional<uint32_t> v = decodeUInt32(bytes);
    if (!v) {
        return std::nullopt;
    }
    return unzigzag(*v);
}

std::string JsonToText(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<Json> ParseJson(std::string_view text) {
    Json j = Json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded()) {
        return std::nullopt;
    }
    return j;
}

int64_t JsonToInt64(const Json& value) {
    // Must come before the integer test, which is also true for unsigned numbers. Values above the
    // int64 maximum wrap to negative.
    if (value.is_number_unsigned()) {
        return static_cast<int64_t>(value.get<uint64_t>());
    }
    if (value.is_number_integer()) {
        return value.get<int64_t>();
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // NaN is the one value unequal to itself. The limits sit just inside the int64 range,
        // about 9.22e18, because casting a double beyond it is undefined.
        if (!(d == d) || d > 9.2e18 || d < -9.2e18) {
            return 0;
        }
        return static_cast<int64_t>(d);
    }
    if (value.is_boolean()) {
        return value.get<bool>() ? 1 : 0;
    }
    if (value.is_string()) {
        const std::string& s = value.get_ref<const std::string&>();
        try {
            size_t used = 0;
            // Parses a leading number, so "12abc" gives 12; text without one, or out of range,
            // throws and ends as 0.
            const long long n = std::stoll(s, &used, 10);
            return static_cast<int64_t>(n);
        } catch (...) {
            return 0;
        }
    }
    return 0;
}

double JsonToDouble(const Json& value) {
    if (value.is_number()) {
        return value.get<double>();
    }
    if (value.is_boolean()) {
        return value.get<bool>() ? 1.0 : 0.0;
    }
    if (value.is_string()) {
        try {
            return std::stod(value.get_ref<const std::string&>());
        } catch (...) {
            return 0.0;
        }
    }
    return 0.0;
}

}  // namespace NetDriver
