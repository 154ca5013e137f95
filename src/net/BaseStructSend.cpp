#include "net/BaseStructSend.h"

#include "net/LobbyMessageProtocol.h"
#include "net/PackageProtocol.h"

namespace NetDriver {

std::span<const uint8_t> BaseStructSend::package() {
    static_assert(kHeadRoom == 4, "the battle header is one 32-bit word");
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
    std::optional<std::vector<uint8_t>> body = protocol.Encode(m_iSubCommand, m_mObj, pContext);
    if (!body) {
        m_buffer.clear();
        return false;
    }
    std::optional<std::vector<uint8_t>> framed =
        PackageProtocol::encode(static_cast<PackageType>(LobbyPackageType(m_iSubCommand)), *body);
    if (!framed) {
        m_buffer.clear();
        return false;
    }
    m_buffer = std::move(*framed);
    return true;
}

}  // namespace NetDriver
