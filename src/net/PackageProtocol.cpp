/*
 * Builds and splits lobby packages: both encode overloads write the four header bytes by hand, and
 * decode turns one whole package back into a Package.
 */
#include "net/PackageProtocol.h"

namespace NetDriver {

const char* PackageTypeName(uint8_t type) {
    switch (type) {
        case 1: return "PKG_HANDSHAKE";
        case 2: return "PKG_HANDSHAKE_ACK";
        case 3: return "PKG_HEARTBEAT";
        case 4: return "PKG_DATA";
        case 5: return "PKG_KICK";
        default: return nullptr;
    }
}

std::vector<uint8_t> PackageProtocol::encode(PackageType type) {
    return {static_cast<uint8_t>(type), 0, 0, 0};
}

std::optional<std::vector<uint8_t>> PackageProtocol::encode(PackageType type, std::span<const uint8_t> body) {
    // The limit itself still fits: 16777215 bytes is accepted, one more gives nullopt before
    // anything is allocated.
    if (body.size() > kMaxBodyLength) {
        return std::nullopt;
    }
    const uint32_t n = static_cast<uint32_t>(body.size());
    std::vector<uint8_t> out;
    out.reserve(HEADER_LENGTH + body.size());
    out.push_back(static_cast<uint8_t>(type));
    // High byte first: a body of 70000 bytes (0x011170) is written as 01, 11, 70 in hex.
    out.push_back(static_cast<uint8_t>((n >> 16) & 0xFF));
    out.push_back(static_cast<uint8_t>((n >> 8) & 0xFF));
    out.push_back(static_cast<uint8_t>(n & 0xFF));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::optional<Package> PackageProtocol::decode(std::span<const uint8_t> bytes) {
    if (bytes.size() < static_cast<size_t>(HEADER_LENGTH)) {
        return std::nullopt;
    }
    Package pkg;
    // The byte is cast unchecked, so a Package can carry a type outside the enumerators.
    pkg.type = static_cast<PackageType>(bytes[0]);
    pkg.body.assign(bytes.begin() + HEADER_LENGTH, bytes.end());
    pkg.length = static_cast<int32_t>(pkg.body.size());
    return pkg;
}

}  // namespace NetDriver
