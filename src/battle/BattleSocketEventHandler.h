#pragma once
#include <atomic>
#include <cstdint>

#include "core/TimerManager.h"
#include "net/BaseStructRecv.h"
#include "net/IBattleFrames.h"
#include "net/SocketEventHandler.h"
#include "util/SimpleCircularBuffer.h"

namespace NetDriver {

class BattleConnection;

// The receive side of the battle connection: routes every packet either raw to the native
// battle simulation (ids 10030-10099) or through a receiver, sends the battle's opening request
// once connected, and holds frame-stamped messages until the simulation has passed their frame.
//
// -- module thread --  OnRead, OnConnected, OnConnectFail, OnDisconnect: they touch nothing of
//                      the main thread's; connection events are posted (atomics) and acted on
//                      by OnUpdate / ApplyPosted on the main thread.
// -- main thread --    OnUpdate, ProcessMsg, OnFrame, OnConnectedBattle, Clear, ApplyPosted
class BattleSocketEventHandler : public SocketEventHandler, public IBattleFrames {
public:
    static constexpr int HEAD_SIZE = 4;
    static constexpr int MAX_BODY = 1024;          // a body past this is not a battle message
    static constexpr int kRingCapacity = 128;      // first size of the waiting ring
    static constexpr int kMaxWaiting = 4096;       // the ring's cap: past it a stamped message is dropped
    static constexpr float kConnectedDelay = 0.01f;  // game seconds from link up to the opening request

    explicit BattleSocketEventHandler(Connection* connection = nullptr);

    // The handler a battle link was made with (nullptr for none or another kind).
    static BattleSocketEventHandler* Of(const BattleConnection* link);

    void Clear() override;  // the ring, then the base (main thread)
    void OnRead(const uint8_t* bytes, int index, int length) override;    // TCP bytes: not for this link
    void OnRead(const uint8_t* buffer, int buffLen, uint16_t type) override;
    void OnConnected() override;
    void OnConnectFail(SocketErrorType type) override;
    void OnSocketException() override;
    void OnDisconnect(SocketErrorType type) override;
    void OnUpdate(float fElpaseTime) override;
    void ProcessMsg(IReceiverPtr msg) override;

    // Main thread, 0.01 s after the link is up: byte counters, the opening request by the
    // world's battle kind, and the simulation reset.
    void OnConnectedBattle();
    // The battle simulation's frame report (main thread).
    void OnFrame(uint32_t frameNum) override;
    // Acts on what the module thread posted: a connect (arms the opening request) and a lost
    // link (empties queue and ring). The connection calls it before each reconnect attempt.
    void ApplyPosted() override;

    int64_t CurrentFrame() const { return m_fram; }
    int WaitingCount() const { return m_listReceriver.Count(); }

private:
    BattleConnection* Battle() const;

    int64_t m_fram = 0;                                    // last simulation frame reported; main thread
    Util::SimpleCircularBuffer<IReceiverPtr> m_listReceriver{kRingCapacity};  // waiting for their frame; main thread
    BaseStructRecv mStruct;                                // reused for every packet; module thread
    std::atomic<bool> m_bConnectedPosted{false};           // module thread -> main thread
    std::atomic<bool> m_bLostPosted{false};                // module thread -> main thread
    Engine::TimerOwner m_timerOwner;                       // the delayed opening request dies with the handler
};

}  // namespace NetDriver
