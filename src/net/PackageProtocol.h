#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace NetDriver {

// The type byte of a lobby package header.
enum class PackageType : uint8_t {
    PKG_HANDSHAKE = 1,
    PKG_HANDSHAKE_ACK = 2,
    PKG_HEARTBEAT = 3,
    PKG_DATA = 4,
    PKG_KICK = 5,
};

// "PKG_DATA" and friends; nullptr for a byte that names no type.
const char* PackageTypeName(uint8_t type);

// One parsed lobby package.
struct Package {
    PackageType type = PackageType::PKG_DATA;
    int32_t length = 0;          // body length in bytes
    std::vector<uint8_t> body;
};

// The outer layer of the lobby stream: a type byte, a 24-bit big-endian body length, the body.
class PackageProtocol {
public:
    static constexpr int HEADER_LENGTH = 4;
    static constexpr uint32_t kMaxBodyLength = 0xFFFFFF;

    static std::vector<uint8_t> encode(PackageType type);  // header with length 0
    // nullopt when the body does not fit the 24-bit length field.
    static std::optional<std::vector<uint8_t>> encode(PackageType type, std::span<const uint8_t> body);
    // Type from byte 0, body = everything after the header (the reassembly sized the array, so
    // the length field is not read again). nullopt for fewer than 4 bytes.
    static std::optional<Package> decode(std::span<const uint8_t> bytes);
};

}  // namespace NetDriver
