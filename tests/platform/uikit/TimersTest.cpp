#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/FrameDriver.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/uikit/StageEngine.h"
#include "platform/uikit/Timers.h"
#include "support/LogCapture.h"
#include "UikitFixture.h"

using namespace Platform::UI;
using UikitTest::UikitFixture;

namespace {

struct TimersTest : UikitFixture {
    Timers& timers = Timers::inst();
    std::vector<std::string> lstRan;
    // Distinct owner addresses.
    int nOwnerA = 0, nOwnerB = 0, nOwnerC = 0;
    Timers::Callback Record(const char* strName) {
        return [this, strName] { lstRan.push_back(strName); };
    }
};

TEST_F(TimersTest, IntervalsAndRepeatCounts) {
    timers.AddUpdate(&nOwnerA, Record("update"));
    timers.Add(0.1f, 2, &nOwnerB, Record("twice"));
    timers.Add(0.25f, 0, &nOwnerC, Record("quarter"));
    // Eight frames of 0.05 s.
    std::vector<std::vector<std::string>> lstFrames;
    for (int i = 0; i < 8; ++i) {
        lstRan.clear();
        timers.Tick(0.05f);
        lstFrames.push_back(lstRan);
    }
    const std::vector<std::vector<std::string>> kExpected = {
        {"update"}, {"update", "twice"}, {"update"}, {"update", "twice"},
        {"update", "quarter"}, {"update"}, {"update"}, {"update"},
    };
    EXPECT_EQ(lstFrames, kExpected);
    EXPECT_FALSE(timers.Exists(&nOwnerB));  // used up its two calls
    EXPECT_TRUE(timers.Exists(&nOwnerC));
    EXPECT_EQ(timers.count(), 2u);
}

TEST_F(TimersTest, ALongFrameCallsOnce) {
    timers.Add(0.1f, 0, &nOwnerA, Record("a"));
    timers.Tick(5.f);
    EXPECT_EQ(lstRan.size(), 1u);
    timers.Tick(0.f);  // the carried-over time is capped at one interval
    EXPECT_EQ(lstRan.size(), 2u);
    timers.Tick(0.f);
    EXPECT_EQ(lstRan.size(), 2u);
}

TEST_F(TimersTest, AddingAgainReplacesTheOwnersTimer) {
    timers.AddUpdate(&nOwnerA, Record("old"));
    timers.AddUpdate(&nOwnerA, Record("new"));
    timers.Tick(0.016f);
    EXPECT_EQ(lstRan, std::vector<std::string>{"new"});
    EXPECT_EQ(timers.count(), 1u);
    timers.Remove(&nOwnerA);
    timers.Remove(&nOwnerA);  // removing what is gone is harmless
    timers.Tick(0.016f);
    EXPECT_EQ(lstRan.size(), 1u);
    timers.AddUpdate(&nOwnerB, nullptr);  // nothing to call: nothing added
    EXPECT_FALSE(timers.Exists(&nOwnerB));
}

TEST_F(TimersTest, ChangesDuringATick) {
    // A removes B (later in the list) and itself, and adds C; C first runs on the next tick.
    timers.AddUpdate(&nOwnerA, [this] {
        lstRan.push_back("a");
        timers.Remove(&nOwnerB);
        timers.Remove(&nOwnerA);
        timers.AddUpdate(&nOwnerC, Record("c"));
        EXPECT_FALSE(timers.Exists(&nOwnerA));
        EXPECT_TRUE(timers.Exists(&nOwnerC));
    });
    timers.AddUpdate(&nOwnerB, Record("b"));
    timers.Tick(0.016f);
    EXPECT_EQ(lstRan, std::vector<std::string>{"a"});
    lstRan.clear();
    timers.Tick(0.016f);
    EXPECT_EQ(lstRan, std::vector<std::string>{"c"});
    EXPECT_EQ(timers.count(), 1u);
}

TEST_F(TimersTest, RemoveAndReAddDuringATickRunsTheNewOneNextTick) {
    timers.AddUpdate(&nOwnerA, [this] {
        lstRan.push_back("first");
        timers.AddUpdate(&nOwnerA, Record("second"));
    });
    timers.Tick(0.016f);
    timers.Tick(0.016f);
    timers.Tick(0.016f);
    EXPECT_EQ(lstRan, (std::vector<std::string>{"first", "second", "second"}));
}

TEST_F(TimersTest, ClearAndTickFromInsideACallback) {
    timers.AddUpdate(&nOwnerA, [this] {
        lstRan.push_back("a");
        timers.Tick(1.f);  // re-entrant tick does nothing
        timers.Clear();
    });
    timers.AddUpdate(&nOwnerB, Record("b"));
    timers.Tick(0.016f);
    EXPECT_EQ(lstRan, std::vector<std::string>{"a"});
    EXPECT_EQ(timers.count(), 0u);
    timers.Tick(0.016f);
    EXPECT_EQ(lstRan.size(), 1u);
}

TEST_F(TimersTest, ThrowingCallbackIsLoggedAndTheOthersRun) {
    timers.AddUpdate(&nOwnerA, [] { throw std::runtime_error("render failed"); });
    timers.AddUpdate(&nOwnerB, Record("b"));
    TestSupport::LogCapture log;
    timers.Tick(0.016f);
    timers.Tick(0.016f);
    EXPECT_EQ(lstRan, (std::vector<std::string>{"b", "b"}));
    EXPECT_TRUE(log.Contains("UI timer callback failed: render failed", Platform::ILogSink::Error));
    EXPECT_TRUE(timers.Exists(&nOwnerA));  // one bad frame does not drop the timer
}

TEST_F(TimersTest, TheEngineFrameTicksTimersOnUnscaledTime) {
    Platform::FrameDriver::ResetForTest();
    EXPECT_FALSE(StageEngine::IsStarted());
    StageEngine::StartUp();
    StageEngine::StartUp();  // once only
    ASSERT_TRUE(StageEngine::IsStarted());
    int nCalls = 0;
    timers.Add(0.1f, 0, &nOwnerA, [&] { ++nCalls; });
    Platform::Time::SetTimeScale(0.f);  // the battle is paused; the interface is not
    Platform::FrameDriver::RunFixed(10, 0.05f);
    EXPECT_EQ(nCalls, 5);

    // The host is gone (a full reset): StartUp makes a new one and timers run again.
    Platform::SceneObject::DestroyAll();
    Platform::SceneObject::ProcessDestroyQueue();
    EXPECT_FALSE(StageEngine::IsStarted());
    Platform::FrameDriver::RunFixed(4, 0.05f);
    EXPECT_EQ(nCalls, 5);
    StageEngine::StartUp();
    Platform::FrameDriver::RunFixed(4, 0.05f);
    EXPECT_EQ(nCalls, 7);  // 4 frames of 0.05 s: two more 0.1 s periods
    Platform::Time::SetTimeScale(1.f);
    Platform::FrameDriver::ResetForTest();
}

}  // namespace
