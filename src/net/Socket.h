#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "net/PacketReliability.h"

struct addrinfo;

namespace NetDriver {

class Connection;

// The transport of one connection. The connection sets Context before Init and owns the socket;
// a socket reports its events to the connection's event handler, from its own threads.
class Socket {
public:
    static constexpr int bufferLength = 16384;  // receive buffer size and the largest accepted send, bytes

    virtual ~Socket() = default;

    Connection* Context() const { return m_pContext.load(std::memory_order_acquire); }
    void SetContext(Connection* pContext) { m_pContext.store(pContext, std::memory_order_release); }
    bool Enable() const { return m_bEnable; }
    void SetEnable(bool bEnable) { m_bEnable = bEnable; }

    virtual bool Init() = 0;
    // Starts an attempt; true when it was started.
    virtual bool Connect(const std::string& host, int port) = 0;
    virtual void Disconnect() = 0;
    // Sends the first length bytes (copied before the call returns). False when the bytes were
    // refused (not connected, too long, a start error); the caller fails its send.
    virtual bool Send(const uint8_t* bytes, int length, PacketReliability packageMode) = 0;
    virtual void OnUpdate(float fElpaseTime) = 0;  // main thread, once per frame
    virtual bool Isconnecting() = 0;
    // bPrecise false: the quick state; true: a check of the live link where possible.
    virtual bool Isconnected(bool bPrecise = false) = 0;
    virtual void Dispose() = 0;
    virtual void SetPacketReliability(PacketReliability mode) = 0;
    virtual void Clear() {}

    // A numeric address as it stands, else the first IPv6 address of the name, else its first
    // address. False (address empty, bIPv6 false) when nothing resolves. bIPv4Only: for a
    // transport that speaks IPv4 alone; a name with both kinds gives its IPv4 address, and an
    // IPv6 literal or a name with IPv6 addresses only is refused.
    static bool Domain2IP(const std::string& domain, std::string& address, bool& bIPv6, bool bIPv4Only = false);
    // The choice Domain2IP makes among a name's resolved addresses.
    static bool PickAddress(const addrinfo* pList, bool bIPv4Only, std::string& address, bool& bIPv6);

private:
    std::atomic<Connection*> m_pContext{nullptr};  // owner; read by the transport threads
    bool m_bEnable = false;
};

// The TCP family of sockets: no per-frame work, no delivery classes.
class TCPSocket : public Socket {
public:
    void OnUpdate(float) override {}
    void SetPacketReliability(PacketReliability) override {}
};

}  // namespace NetDriver
