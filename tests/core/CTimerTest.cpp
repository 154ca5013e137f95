/*
 * Drives the interval timer through a settable clock, so due times are exact and nothing has to
 * sleep. A test moves the clock, starts a timer, moves the clock again and asks: ToNextTime
 * restarts the timer when it is due, TimeOver ends it, and the getters only read. The clock is
 * shared static state, which is why the fixture resets it around each test. The stopwatch test at
 * the end uses real sleeps instead.
 */
#include "core/CTimer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/RealTime.h"
#include "core/StopwatchMgr.h"
#include "platform/engine/Time.h"

namespace {

using Engine::CTimer;
using Platform::Time;

class CTimerTest : public ::testing::Test {
protected:
    void SetUp() override { Time::Reset(); }
    void TearDown() override { Time::Reset(); }
    // Moves the real clock to an absolute reading.
    static void RealAt(double fSeconds) { Time::AdvanceRealtime(fSeconds - Time::realtimeSinceStartup()); }
};

// A late check restarts the interval from the moment of the check. After the hit at 7.0 the next
// is due at 8.0 but is asked for at 9.5; that gives one hit, not two, and the next falls at 10.5,
// not 10.0.
TEST_F(CTimerTest, PeriodicCheckDoesNotCatchUp) {
    RealAt(5.0);
    CTimer timer;
    timer.Startup(1.0f);
    struct Step { double fAt; bool bWant; };
    const Step kSteps[] = {{5.9, false}, {6.0, true}, {6.5, false}, {6.99, false}, {7.0, true}, {9.5, true}, {10.0, false}, {10.5, true}};
    for (const Step& s : kSteps) {
        SCOPED_TRACE(s.fAt);
        RealAt(s.fAt);
        EXPECT_EQ(timer.ToNextTime(), s.bWant);
        EXPECT_TRUE(timer.IsActive());
    }
}

TEST_F(CTimerTest, OneShotGoesInactive) {
    CTimer timer;
    EXPECT_FALSE(timer.IsActive());
    timer.Startup(2.0f);  // at real time 0: still active
    EXPECT_TRUE(timer.IsActive());
    RealAt(1.0);
    EXPECT_FALSE(timer.TimeOver());
    EXPECT_TRUE(timer.IsActive());
    RealAt(2.0);  // started at the stand-in reading 1, so due at 3
    EXPECT_FALSE(timer.TimeOver());
    RealAt(3.0);
    EXPECT_TRUE(timer.TimeOver());
    EXPECT_FALSE(timer.IsActive());
    EXPECT_FALSE(timer.TimeOver());
    EXPECT_FALSE(timer.ToNextTime());
}

// Remaining time stops at 0 and passed time at the interval, however late the reading. A zero
// interval counts as fully passed, which avoids a division by zero, and so does a timer that was
// never started.
TEST_F(CTimerTest, ReadingsTable) {
    struct Case { const char* strName; float fInterval; double fElapsed; float fRemain, fPass, fPercent; };
    const Case kCases[] = {
        {"quarter", 1.0f, 0.25, 0.75f, 0.25f, 0.25f},
        {"past the end", 1.0f, 2.0, 0.0f, 1.0f, 1.0f},
        {"at start", 4.0f, 0.0, 4.0f, 0.0f, 0.0f},
        {"zero interval", 0.0f, 0.5, 0.0f, 0.0f, 1.0f},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        Time::Reset();
        RealAt(10.0);
        CTimer timer;
        timer.Startup(c.fInterval);
        RealAt(10.0 + c.fElapsed);
        EXPECT_FLOAT_EQ(timer.GetRemain(), c.fRemain);
        EXPECT_FLOAT_EQ(timer.GetPass(), c.fPass);
        EXPECT_FLOAT_EQ(timer.GetPassPrecent(), c.fPercent);
        EXPECT_FLOAT_EQ(timer.GetInterval(), c.fInterval);
    }
    CTimer inactive;
    EXPECT_EQ(inactive.GetRemain(), 0.0f);
    EXPECT_EQ(inactive.GetPass(), 0.0f);
    EXPECT_EQ(inactive.GetPassPrecent(), 1.0f);
}

TEST_F(CTimerTest, ToTimeOverClearAndRestart) {
    RealAt(3.0);
    CTimer timer;
    timer.Startup(10.0f);
    timer.ToTimeOver();
    // IsTimeOut only looks; the TimeOver after it still reports true and is the call that makes
    // the timer inactive.
    EXPECT_TRUE(timer.IsTimeOut());
    EXPECT_TRUE(timer.TimeOver());
    timer.ToTimeOver();  // inactive: nothing to move
    EXPECT_FALSE(timer.IsActive());

    timer.Startup(1.0f);
    timer.Clear();
    EXPECT_FALSE(timer.IsActive());
    EXPECT_EQ(timer.GetInterval(), 0.0f);

    timer.Startup(1.0f);  // ToTimeOver at real 1.0 lands the start exactly on 0
    RealAt(4.0);
    timer.ToTimeOver();
    EXPECT_TRUE(timer.IsActive());
}

TEST_F(CTimerTest, GameTimeClockFollowsTimeScale) {
    CTimer game, real;
    Time::AdvanceFrame(1.0f);
    game.Startup(1.0f, false);
    real.Startup(1.0f);
    // At scale 0 the frame adds nothing to game time, while the real clock moves on past the one
    // second.
    Time::SetTimeScale(0.0f);
    Time::AdvanceFrame(2.0f);
    Time::AdvanceRealtime(2.0);
    EXPECT_FALSE(game.ToNextTime()) << "game time stood still";
    EXPECT_TRUE(real.ToNextTime());
    game.Startup(0.5f);  // keeps the game clock
    Time::SetTimeScale(1.0f);
    Time::AdvanceFrame(0.4f);
    EXPECT_FALSE(game.TimeOver());
    Time::AdvanceFrame(0.1f);
    EXPECT_TRUE(game.TimeOver());
}

// At scale 0.5 a frame of 0.2 is 0.1 of game time, so reading 0.2 shows that the scale is left
// out.
TEST_F(CTimerTest, RealTimeReadsTheUnscaledClock) {
    Time::SetTimeScale(0.5f);
    Time::AdvanceFrame(0.2f);
    EXPECT_FLOAT_EQ(Engine::RealTime::deltaTime(), 0.2f);
    EXPECT_FLOAT_EQ(Engine::RealTime::time(), static_cast<float>(Time::realtimeSinceStartup()));
    EXPECT_GT(Engine::RealTime::time(), 0.0f);
}

TEST(StopwatchMgr, MeasuresAndStops) {
    EXPECT_EQ(Engine::StopwatchMgr::EndStopwatch("never begun"), 0);
    Engine::StopwatchMgr::BegineStopwatch("w");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int64_t nMs = Engine::StopwatchMgr::EndStopwatch("w");
    EXPECT_GE(nMs, 20);
    // The upper bound is wide so that a busy machine does not fail the test.
    EXPECT_LT(nMs, 5000);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(Engine::StopwatchMgr::EndStopwatch("w"), nMs) << "a stopped watch keeps its reading";
    Engine::StopwatchMgr::BegineStopwatch("w");
    EXPECT_LT(Engine::StopwatchMgr::EndStopwatch("w"), nMs) << "begin starts from zero";
}

}  // namespace
