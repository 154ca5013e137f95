/*
 * Checks the heartbeat schedule on a simulated clock, with no real waiting. RunFrames advances the
 * clock and calls OnUpdate frame by frame, while a recording subclass notes the time of each beat
 * and time-out for comparison with times worked out by hand. Init and Start come before the first
 * expected beat, since updates before Start send nothing.
 */
#include <gtest/gtest.h>

#include <vector>

#include "net/HeartBeatBase.h"

namespace {

// Records the game time of every beat and time-out.
class ClockedBeat : public NetDriver::HeartBeatBase {
public:
    explicit ClockedBeat(int nRetryLimit) { m_retryLimit = nRetryLimit; }
    float fNow = 0;
    std::vector<float> beats, timeouts;

protected:
    // The base version still runs, so its own handling of a beat stays part of the test.
    void _SendHeartBeat() override {
        HeartBeatBase::_SendHeartBeat();
        beats.push_back(fNow);
    }
    void _OnTimeout() override { timeouts.push_back(fNow); }
};

// The clock moves before the update, so the first beat after Start is stamped one dt later. A
// reply is given once, after the update of the first frame that reaches fReplyAt; the default of
// -1 gives none.
void RunFrames(ClockedBeat& beat, float fUntil, float dt, float fReplyAt = -1) {
    while (beat.fNow + dt <= fUntil + 1e-4f) {
        beat.fNow += dt;
        beat.OnUpdate(dt);
        if (fReplyAt > 0 && beat.fNow >= fReplyAt && beat.fNow - dt < fReplyAt) beat.OnHeartBeatRecv(0);
    }
}

}  // namespace

// Unanswered: retryLimit + 1 beats one time-out apart, then a pause of one interval, then again.
TEST(HeartBeatBase, UnansweredScheduleRepeatsAfterThePause) {
    struct Case { const char* strName; int nRetry; float fInterval; float fTimeOut; };
    const Case kCases[] = {{"lobby-like", 3, 5.0f, 1.0f}, {"battle-like", 5, 1.0f, 1.0f}, {"no retries", 0, 2.0f, 0.5f}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        const float dt = 0.125f;  // exact in binary: the schedule is compared to the frame
        ClockedBeat beat(c.nRetry);
        beat.Init(c.fInterval, c.fTimeOut);
        beat.Start();
        // For the first case this is 4 * 1 + 5 = 9 s: beats at 0.125, 1.125, 2.125 and 3.125, a
        // time-out at 4.125, and the next round from 9.125.
        const float fCycle = (c.nRetry + 1) * c.fTimeOut + c.fInterval;
        RunFrames(beat, 2 * fCycle + dt, dt);
        std::vector<float> expected;
        for (int cycle = 0; cycle < 2; ++cycle) {
            for (int i = 0; i <= c.nRetry; ++i) expected.push_back(dt + cycle * fCycle + i * c.fTimeOut);
        }
        // The run ends just as a third round is due, so more beats than expected are allowed.
        ASSERT_GE(beat.beats.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) EXPECT_FLOAT_EQ(beat.beats[i], expected[i]) << "beat " << i;
        ASSERT_GE(beat.timeouts.size(), 1u);
        EXPECT_FLOAT_EQ(beat.timeouts[0], dt + (c.nRetry + 1) * c.fTimeOut);
    }
}

TEST(HeartBeatBase, AReplyWaitsOneIntervalAndStopSilences) {
    ClockedBeat beat(3);
    beat.Init(2.0f, 1.0f);
    RunFrames(beat, 3.0f, 0.25f);
    EXPECT_TRUE(beat.beats.empty()) << "not started";
    beat.Start();
    RunFrames(beat, 3.25f, 0.25f);                 // beat at 3.25
    RunFrames(beat, 6.0f, 0.25f, 3.5f);      // reply after the update at 3.5: next beat 2 s later
    ASSERT_EQ(beat.beats.size(), 2u);
    EXPECT_FLOAT_EQ(beat.beats[1], 5.5f);
    // Two beats went out but the count reads 1, so the reply set it back.
    EXPECT_EQ(beat.CurRetryTimes(), 1);
    beat.Stop();
    RunFrames(beat, 20.0f, 0.25f);
    EXPECT_EQ(beat.beats.size(), 2u);
    EXPECT_TRUE(beat.timeouts.empty());
}
