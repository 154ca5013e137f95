#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "net/Socket.h"

namespace NetDriver {

// The native reliable-UDP module's connection state.
enum class RakNetStatus : int32_t { None = 0, Connecting = 1, Connected = 2, ConnectFail = 3, Disconnect = 4, Timeout = 5 };

// The UDP family of sockets: a stored delivery class that the send path does not read (each
// send passes its own), and no per-frame work of their own.
class UDPSocket : public Socket {
public:
    void OnUpdate(float) override {}
    void SetPacketReliability(PacketReliability mode) override { m_packetMode = mode; }
    PacketReliability GetPacketReliability() const { return m_packetMode; }

private:
    PacketReliability m_packetMode = PacketReliability::RELIABLE_ORDERED;
};

// What the module's callbacks reach: the one live RakNetUDP. Module thread.
class IRakNetModuleInvoke {
public:
    virtual ~IRakNetModuleInvoke() = default;
    virtual void _OnHandleRead(const uint8_t* buffer, uint32_t length, uint16_t type) = 0;
    virtual void _OnConnect() = 0;
    virtual void _OnConnectFail(int error) = 0;
    virtual void _OnDisConnect(int error) = 0;
};

// The static bridge from the module's plain callbacks to the last RakNetUDP initialised.
class RakNetModulePInvoke {
public:
    static bool Init(IRakNetModuleInvoke* invoke);  // false for null
    // Forgets the target, but only when it is still `invoke`: a newer socket keeps its bridge.
    static void Dispose(IRakNetModuleInvoke* invoke = nullptr);
    static IRakNetModuleInvoke* Target() { return s_iInvoke.load(std::memory_order_acquire); }

    // The four callbacks handed to Raknet_Init (module thread).
    static void OnHandleRead(const uint8_t* buffer, uint32_t length, uint16_t type);
    static void OnConnect();
    static void OnConnectFail(int error);
    static void OnDisConnect(int error);

private:
    static inline std::atomic<IRakNetModuleInvoke*> s_iInvoke{nullptr};
};

// The battle connection's socket: adapts the native reliable-UDP module (platform/bs) to the
// socket contract. It does no networking itself.
// -- main thread --   Init, Connect, Disconnect, Send, OnUpdate, Isconnecting, Isconnected, Clear, Dispose
// -- module thread -- the four _On* callbacks, which report to the connection's event handler
class RakNetUDP : public UDPSocket, public IRakNetModuleInvoke {
public:
    static constexpr int HEAD_SIZE = 4;
    static constexpr uint16_t MAX_SIZE = 1024;  // body limit of a battle packet

    RakNetUDP() = default;
    ~RakNetUDP() override;

    bool Init() override;  // thread mode on, bridge to this socket
    bool Connect(const std::string& host, int port) override;
    void Disconnect() override;
    bool Send(const uint8_t* bytes, int length, PacketReliability packageMode) override;
    void OnUpdate(float fElpaseTime) override;
    bool Isconnecting() override;
    bool Isconnected(bool bPrecise = false) override;
    void Clear() override;   // disconnect, then dispose the module (no callback after it)
    void Dispose() override; // Clear, drop the bridge and the context

    void _OnHandleRead(const uint8_t* buffer, uint32_t length, uint16_t type) override;
    void _OnConnect() override;
    void _OnConnectFail(int error) override;
    void _OnDisConnect(int error) override;

private:
    bool m_bThread = false;  // the module runs its own thread; Init turns it on
};

}  // namespace NetDriver
