#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "net/Socket.h"
#include "net/SocketErrorType.h"

namespace TestSupport {

// A transport that never touches the network: it records what the connection asks of it, and a
// test plays the socket's side by hand (connect completes, fails, the peer closes, bytes arrive).
// Registered as "FakeSocket" for Engine::ClassRegistry<NetDriver::Socket> by Register().
// Main thread only; the events it raises run on the caller's thread.
class FakeSocket : public NetDriver::Socket {
public:
    static constexpr const char* kName = "FakeSocket";
    static void Register();
    // The most recently made fake that still lives, or null.
    static FakeSocket* Last();
    static int CreatedCount();
    static void ResetCounters();  // also forgets AllSends
    // Every accepted send of every fake since the last reset, oldest first (outlives the sockets).
    static const std::vector<std::vector<uint8_t>>& AllSends();

    FakeSocket();
    ~FakeSocket() override;

    bool Init() override { return true; }
    bool Connect(const std::string& host, int port) override;
    void Disconnect() override { m_bConnected = false; }
    bool Send(const uint8_t* bytes, int length, NetDriver::PacketReliability packageMode) override;
    void OnUpdate(float) override {}
    bool Isconnecting() override { return m_bConnecting; }
    bool Isconnected(bool = false) override {
        if (onIsconnected) onIsconnected();
        return m_bConnected;
    }
    void Dispose() override;
    void SetPacketReliability(NetDriver::PacketReliability) override {}

    // -- the socket's side --
    void CompleteConnect();                             // connected, handler's OnConnected
    void FailConnect(NetDriver::SocketErrorType kind);  // handler's OnConnectFail
    void RemoteClose();                                 // not connected, handler's OnDisconnect(RemoteClose)
    void Deliver(const std::vector<uint8_t>& bytes);    // handler's OnRead
    void SetConnected(bool b) { m_bConnected = b; }

    // -- what the connection did --
    std::vector<std::string> connects;             // "host:port" per Connect call
    std::vector<std::vector<uint8_t>> sends;       // bytes per accepted Send
    std::vector<NetDriver::PacketReliability> modes;
    bool bDisposed = false;
    bool bRefuseSends = false;                     // Send returns false
    // Runs inside every Isconnected check: lets a test act as the transport thread in the window
    // between the connection's check and its store.
    std::function<void()> onIsconnected;

private:
    bool m_bConnecting = false;
    bool m_bConnected = false;
};

}  // namespace TestSupport
