/*
 * Frames an envelope in one of two layouts. The battle packet is completed inside the payload
 * array by filling its header room, while the lobby package is built in m_buffer as a type byte, a
 * 24-bit big-endian length and the encoded body.
 */
#include "net/BaseStructSend.h"

#include "net/LobbyMessageProtocol.h"
#include "net/PackageProtocol.h"

namespace NetDriver {

std::span<const uint8_t> BaseStructSend::package() {
    static_assert(kHeadRoom == 4, "the battle header is one 32-bit word");
    // The length counts the header itself and is at most 1028, so it cannot reach the id bits. Id
    // 20004 (0x4E24) with 10 payload bytes gives 0x4E24000E, laid out as 0E 00 24 4E.
    const uint32_t header = static_cast<uint32_t>(m_mPosition + 4) | (static_cast<uint32_t>(m_iSubCommand) << 16);
    for (int i = 0; i < 4; ++i) {
        m_mByte[static_cast<size_t>(i)] = static_cast<uint8_t>(header >> (8 * i));
    }
    return {m_mByte.data(), static_cast<size_t>(kHeadRoom + m_mPosition)};
}

int BaseStructSend::LobbyPackageType(int msgID) {
    switch (msgID) {
        case 10001: return static_cast<int>(PackageType::PKG_HANDSHAKE);
        case 10003: return static_cast<int>(PackageType::PKG_HANDSHAKE_ACK);
        case 10004: return static_cast<int>(PackageType::PKG_HEARTBEAT);
        case 20028: return static_cast<int>(PackageType::PKG_KICK);
        default: return static_cast<int>(PackageType::PKG_DATA);
    }
}

bool BaseStructSend::lobbyPackage(LobbyMessageProtocol& protocol, const Json* pContext) {
    // Framed in place, after room for the package header: an envelope that has carried a message
    // carries the next one of that size without allocating.
    constexpr size_t kHead = static_cast<size_t>(PackageProtocol::HEADER_LENGTH);
    m_buffer.assign(kHead, 0);
    if (!protocol.EncodeInto(m_iSubCommand, m_mObj, pContext, m_buffer) || m_buffer.size() - kHead > PackageProtocol::kMaxBodyLength) {
        m_buffer.clear();
        return false;
    }
    // The head is filled in last because the body length is known only after encoding. A body of
    // 70000 bytes (0x011170) gives length bytes 01 11 70.
    const uint32_t n = static_cast<uint32_t>(m_buffer.size() - kHead);
    m_buffer[0] = static_cast<uint8_t>(LobbyPackageType(m_iSubCommand));
    m_buffer[1] = static_cast<uint8_t>((n >> 16) & 0xFF);
    m_buffer[2] = static_cast<uint8_t>((n >> 8) & 0xFF);
    m_buffer[3] = static_cast<uint8_t>(n & 0xFF);
    return true;
}

}  // namespace NetDriver
