#pragma once
#include <cstdint>
#include <functional>

#include "messages/MsgPing.h"
#include "net/HeartBeatBase.h"

namespace NetDriver {

// The battle link's heart beat: message 11000 stamped with a millisecond clock, echoed by the
// server; the echo gives the round trip, kept as the game instance's ping, and a tip is shown
// while it is above 500 ms. Main thread.
class BattleHeartBeat : public HeartBeatBase {
public:
    static constexpr int64_t M = 1472300000000;     // subtracted so the stamp fits 32 bits
    static constexpr int kUnstablePing = 500;       // ms above which the link counts as unstable
    static constexpr int kMaxPlausiblePing = 60000; // ms; a longer "round trip" is not one of our beats

    explicit BattleHeartBeat(Connection* connection = nullptr);

    void Start() override;

    // Milliseconds of a steady clock: only differences are used, and a wall clock that jumps
    // (time zone, adjustment) would turn them into nonsense.
    static int64_t GetMillionSecond();
    bool IsUnstableTipShowing() const { return m_bTipUnstableNetwork; }

    // -- tests --
    static void SetClockForTest(std::function<int64_t()> fnClock);  // empty restores the steady clock
    // Whether a local player exists to beat for; empty restores the default (the battle
    // connection has a local player).
    static void SetLocalPlayerCheckForTest(std::function<bool()> fnCheck);

protected:
    void PostHeartBeatRecv(int time) override;
    void _OnTimeout() override;
    void _SendHeartBeat() override;

private:
    bool HasLocalPlayer() const;
    bool IsInsideTest() const;

    GameMsg::MsgPing msg;               // reused for every beat
    bool m_bTipUnstableNetwork = false; // the unstable tip is showing
};

}  // namespace NetDriver
