#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "core/TimerManager.h"
#include "net/Socket.h"
#include "net/SocketErrorType.h"

namespace NetDriver {

// The lobby's transport: an asynchronous TCP client over standalone asio with one I/O thread
// per connect, a 16 KiB receive buffer, a 6 s connect time-out on game time, no-delay sends and
// one write in flight at a time (later sends wait in a queue).
//
// -- main thread --  Connect, Disconnect, Clear, Dispose, OnUpdate, the time-out callback
// -- any thread --   Send, Isconnected, Isconnecting
// -- I/O thread --   connect and receive completions, which call the event handler
// Completions check the attempt number they were started with, and the connect/time-out race is
// decided by one compare-and-set on the state, so exactly one of them reports.
class SystemTCP : public TCPSocket {
public:
    enum class SOCKET_STATUS : int { NONE = 0, CONNECTING = 1, CONNECTED = 2, CLOSED = 3 };
    static constexpr float TIMEOUT = 6.0f;  // connect time-out, seconds of game time

    SystemTCP();
    ~SystemTCP() override;

    bool Init() override { return true; }
    bool Connect(const std::string& host, int port) override;
    void Disconnect() override { Clear(); }
    bool Send(const uint8_t* bytes, int length, PacketReliability packageMode) override;
    // Counts the connect time-out down when no game instance's timers exist (tools and tests).
    void OnUpdate(float fElpaseTime) override;
    bool Isconnecting() override { return State() == SOCKET_STATUS::CONNECTING; }
    bool Isconnected(bool bPrecise = false) override;
    void Dispose() override;
    void Clear() override;

    SOCKET_STATUS State() const { return static_cast<SOCKET_STATUS>(m_mState.load(std::memory_order_acquire)); }
    // The kind an error of the socket layer maps to.
    static SocketErrorType KindOf(const std::error_code& ec);

private:
    struct Link;

    void ClearSocket();
    void ConnectTimeOutCallBack(uint64_t nAttempt);
    void ProcessConnect(Link* pLink, uint64_t nAttempt, const std::error_code& ec);
    void StartReceive(Link* pLink, uint64_t nAttempt);
    void ProcessReceive(Link* pLink, uint64_t nAttempt, const std::error_code& ec, size_t nBytes);
    void DoWrite(Link* pLink, uint64_t nAttempt);
    void _OnSocketError(const std::error_code& ec);
    bool CasState(SOCKET_STATUS from, SOCKET_STATUS to);
    bool Current(uint64_t nAttempt) const { return m_nAttempt.load(std::memory_order_acquire) == nAttempt; }
    class SocketEventHandler* Handler() const;

    std::mutex m_linkMutex;                     // guards m_link between senders and the main thread
    std::shared_ptr<Link> m_link;               // the platform socket and its I/O thread; null when none
    std::atomic<int> m_mState{0};               // SOCKET_STATUS
    std::atomic<bool> m_bConnectedFlag{false};  // the link's own view: false after a failed read
    std::atomic<uint64_t> m_nAttempt{0};        // bumped by every connect and every close
    std::vector<uint8_t> m_Buffer;              // receive buffer, made at the first successful connect
    Engine::TimerOwner m_timerOwner;            // drops a pending time-out with this socket
    bool m_bOwnTimeout = false;                 // no game timers: OnUpdate counts the time-out
    float m_fTimeoutLeft = 0;                   // seconds, when m_bOwnTimeout
};

}  // namespace NetDriver
