#pragma once
#include <atomic>
#include <cstdint>

#include "net/IReceiver.h"
#include "net/SocketErrorType.h"
#include "util/ThreadSafeQueue_SPSC.h"

namespace NetDriver {

class BaseStructRecv;
class Connection;

// The receive side of a connection: the socket reports connection events and received bytes
// here; decoded receivers travel to the main thread through one bounded SPSC queue, drained
// once per frame from Connection::Tick.
//
// -- socket thread --  OnRead, OnStartConnect, OnConnected, OnConnectFail, OnSocketException,
//                      OnTimeout, OnDisconnect, Enqueue, ProcessNetMsg
// -- main thread --    Initialize, OnUpdate, ProcessMsg, Clear, Dispose, MarkClosing, WaitForQueued
class SocketEventHandler {
public:
    static constexpr int kQueueCapacity = 512;
    static constexpr int kFullQueueSleepMs = 20;
    static constexpr int kPauseBeforeYieldUs = 30;   // WaitForQueued looks this long with pauses,
    static constexpr int kSpinBeforeSleepUs = 250;   // and up to this long with yields, before it sleeps

    explicit SocketEventHandler(Connection* connection = nullptr);
    virtual ~SocketEventHandler();
    SocketEventHandler(const SocketEventHandler&) = delete;
    SocketEventHandler& operator=(const SocketEventHandler&) = delete;

    Connection* Context() const { return m_context.load(std::memory_order_acquire); }
    // Calls OnRemoveContext(old) first when an old context was set.
    void SetContext(Connection* pContext);
    bool Enable() const { return m_enable; }
    void SetEnable(bool bEnable);  // a change calls OnEnable / OnDisable; the same value does nothing

    virtual void OnRemoveContext(Connection* context);
    virtual bool Initialize();
    virtual void Dispose();
    // Drops the queued receivers (not recycled) and ends a closing phase.
    virtual void Clear();
    virtual void OnRead(const uint8_t* bytes, int index, int length);     // TCP bytes
    virtual void OnRead(const uint8_t* buffer, int length, uint16_t type);  // one native packet
    virtual void OnStartConnect();
    virtual void OnConnected();
    virtual void OnConnectFail(SocketErrorType type);
    virtual void OnSocketException();
    virtual void OnTimeout(SocketErrorType type);  // the base asks the context to reconnect
    virtual void OnDisconnect(SocketErrorType type);
    virtual void OnUpdate(float fElpaseTime);      // the drain
    virtual void ProcessMsg(IReceiverPtr msg);
    // Blocks in 20 ms sleeps while the queue is full; gives up only once the handler is closing.
    virtual void Enqueue(IReceiverPtr pReceriverMeta);
    virtual void ProcessNetMsg(BaseStructRecv& mStruct, IReceiverPtr receiver);
    virtual void OnEnable();
    virtual void OnDisable();

    // The socket is about to be disposed: a producer stuck on a full queue must let go, or the
    // disposal waiting for the socket thread would wait forever. Cleared again by Clear().
    void MarkClosing() { m_bClosing.store(true, std::memory_order_release); }
    void EndClosing() { m_bClosing.store(false, std::memory_order_release); }  // a new socket feeds the handler
    bool IsClosing() const { return m_bClosing.load(std::memory_order_acquire); }
    int QueuedCount() const { return mSafeQueue.Count(); }
    // Main thread: sleeps until a receiver is queued or nLimitMs pass. An enqueue wakes the
    // sleeper at once (a futex word bumped per enqueue), so a main thread waiting for a reply
    // costs one wake-up after the socket thread's, with no polling. true: something is queued.
    bool WaitForQueued(int nLimitMs);
    // The connection's world was left: a drain in progress stops after the message it is on,
    // and nothing is processed any more.
    void MarkLeft() { m_bLeft = true; }
    bool HasLeft() const { return m_bLeft; }

protected:
    Util::ThreadSafeQueue_SPSC<IReceiverPtr> mSafeQueue{kQueueCapacity};  // socket thread -> main thread
    std::atomic<Connection*> m_context{nullptr};                          // the owning connection
    bool m_enable = false;
    bool m_bLeft = false;  // main thread
    std::atomic<bool> m_bClosing{false};

private:
    void SignalQueued();                         // socket thread, after each successful enqueue
    std::atomic<uint32_t> m_nQueuedSignal{0};    // bumped per enqueue; the word WaitForQueued sleeps on
    std::atomic<int> m_nQueueWaiters{0};         // main threads in WaitForQueued: 0 spares the enqueue a system call
};

}  // namespace NetDriver
