#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "net/SocketEventHandler.h"

namespace NetDriver {

class BaseStructRecv;
class LobbyConnection;
struct Message;

// The lobby connection's receive side: reassembles packages from the TCP stream, keeps the lobby
// protocol state and dispatches each package by type (handshake reply, heart-beat reply, data,
// kick). Reassembly runs on the socket's thread, one completion at a time, so it takes no lock;
// Clear runs on the main thread after the socket that fed it is gone.
class LobbySocketEventHandler : public SocketEventHandler {
public:
    static constexpr int HeadLength = 4;
    static constexpr int PACKAGE_PUSH_ID = 10009;
    static constexpr const char* kClientType = "morvane-desktop";  // Sys.Type of the handshake
    static constexpr const char* kClientVersion = "0.3.0";
    // The package buffer grows with the bytes that arrived, at most this much ahead of them, so
    // a 4-byte header claiming 16 MiB costs nothing until the bytes come.
    static constexpr size_t kGrowStep = 64 * 1024;

    enum class TransportState : int { readHead = 1, readBody = 2, closed = 3 };
    enum class ProtocolState : int { none = 0, start = 1, handshaking = 2, working = 3, closed = 4 };

    explicit LobbySocketEventHandler(Connection* connection = nullptr);

    bool Initialize() override;
    void Clear() override;
    void OnRead(const uint8_t* bytes, int index, int length) override;
    using SocketEventHandler::OnRead;
    void OnConnected() override;
    void OnConnectFail(SocketErrorType type) override;
    void OnDisconnect(SocketErrorType type) override;
    void OnEnable() override {}
    void OnDisable() override {}

    bool isWorking() const { return GetProtocolState() == ProtocolState::working; }
    ProtocolState GetProtocolState() const { return static_cast<ProtocolState>(m_state.load(std::memory_order_acquire)); }
    TransportState GetTransportState() const { return m_transportState; }
    // -- tests --
    void SetProtocolStateForTest(ProtocolState state) { m_state.store(static_cast<int>(state)); }
    size_t PackageBufferCapacity() const { return m_buffer.capacity(); }

    // Feeds stream bytes [offset, limit); whole packages are dispatched as they complete.
    void ProcessBytes(const uint8_t* bytes, int offset, int limit);

private:
    void ProcessMessage(const std::vector<uint8_t>& bytes);
    void DispatchData(const std::vector<uint8_t>& body);
    void DispatchBatch(const Message& msg);
    void Dispatch(int msgID, BaseStructRecv& envelope);
    LobbyConnection* Conn() const;

    std::array<uint8_t, HeadLength> m_headBuffer{};  // the header being collected
    std::vector<uint8_t> m_buffer;                   // the package being assembled, header included
    int m_bufferOffset = 0;                          // bytes collected (header, then header + body)
    int m_pkgLength = 0;                             // body length of the package being assembled
    TransportState m_transportState = TransportState::readHead;
    std::atomic<int> m_state{0};                     // ProtocolState
};

}  // namespace NetDriver
