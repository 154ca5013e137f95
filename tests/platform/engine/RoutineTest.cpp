/*
 * Checks how coroutine routines advance with the frame driver. StartRoutine runs the body at once
 * up to its first wait, and later calls to FrameDriver::Frame resume it when that wait is over.
 * The routines write to a shared journal that stamps each note with the frame count, so one list
 * comparison checks both order and timing. A routine belongs to the component that started it and
 * ends when that host stops it, is deactivated or is destroyed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/FrameDriver.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "support/LogCapture.h"

using namespace Platform;

namespace {

class Host : public Component {};

struct Journal {
    std::vector<std::string> lst;
    // The count is 0 until the first Frame after a reset, so a step run straight from StartRoutine
    // reads "@0".
    void Note(const std::string& s) { lst.push_back(s + "@" + std::to_string(Time::frameCount())); }
};

// The journal is taken by value so that the coroutine keeps its own share of it while suspended; a
// reference could outlive what it refers to.
Routine Steps(std::shared_ptr<Journal> j) {
    j->Note("first");
    co_await WaitFrame{};
    j->Note("second");
    co_await WaitFrame{};
    j->Note("third");
}

Routine Seconds(std::shared_ptr<Journal> j, float f) {
    co_await WaitSeconds{f};
    j->Note("after");
}

// The polling idiom of every multi-frame load: checked at once, then once per frame.
Routine Until(std::shared_ptr<Journal> j, std::shared_ptr<bool> pFlag) {
    while (!*pFlag) co_await WaitFrame{};
    j->Note("until");
}

Routine Thrower(std::shared_ptr<Journal> j) {
    // Moves the throw into a later frame, so that it happens inside Frame and not inside
    // StartRoutine.
    co_await WaitFrame{};
    throw std::runtime_error("bad step");
    j->Note("never");
}

class RoutineTest : public ::testing::Test {
protected:
    void SetUp() override {
        FrameDriver::ResetForTest();
        m_pHost = SceneObject::Create("Host")->AddComponent<Host>();
    }
    void TearDown() override { FrameDriver::ResetForTest(); }
    // Owned by the scene: made anew in SetUp and no longer valid once TearDown has reset the
    // driver.
    Host* m_pHost = nullptr;
    std::shared_ptr<Journal> m_j = std::make_shared<Journal>();
};

TEST_F(RoutineTest, FirstStepRunsNowThenOncePerFrame) {
    EXPECT_NE(m_pHost->StartRoutine(Steps(m_j)), 0u);
    EXPECT_EQ(m_j->lst, (std::vector<std::string>{"first@0"}));
    FrameDriver::Frame(0.1f);
    FrameDriver::Frame(0.1f);
    // One frame more than the routine has steps, to show that nothing runs after its end.
    FrameDriver::Frame(0.1f);
    EXPECT_EQ(m_j->lst, (std::vector<std::string>{"first@0", "second@1", "third@2"}));
    EXPECT_EQ(m_pHost->RoutineCount(), 0u);
}

TEST_F(RoutineTest, WaitSecondsUsesScaledTime) {
    // With steps of 0.1 the clock reads 0.2 after two frames, short of 0.25, and 0.3 after the
    // third, which lets the routine go on.
    m_pHost->StartRoutine(Seconds(m_j, 0.25f));
    FrameDriver::Frame(0.1f);
    FrameDriver::Frame(0.1f);
    EXPECT_TRUE(m_j->lst.empty());
    FrameDriver::Frame(0.1f);
    EXPECT_EQ(m_j->lst, (std::vector<std::string>{"after@3"}));
}

TEST_F(RoutineTest, PolledConditionAlreadyTrueDoesNotSuspend) {
    auto pFlag = std::make_shared<bool>(true);
    m_pHost->StartRoutine(Until(m_j, pFlag));
    EXPECT_EQ(m_j->lst, (std::vector<std::string>{"until@0"}));
    *pFlag = false;
    m_pHost->StartRoutine(Until(m_j, pFlag));
    FrameDriver::Frame(0.1f);
    *pFlag = true;
    // Setting the flag resumes nothing by itself; the routine looks at it again only in the next
    // frame, which is frame 2.
    EXPECT_EQ(m_j->lst.size(), 1u);
    FrameDriver::Frame(0.1f);
    EXPECT_EQ(m_j->lst.back(), "until@2");
}

TEST_F(RoutineTest, StopAllEndsWithoutFurtherSteps) {
    m_pHost->StartRoutine(Steps(m_j));
    m_pHost->StartRoutine(Steps(m_j));
    m_pHost->StopAllRoutines();
    FrameDriver::Frame(0.1f);
    FrameDriver::Frame(0.1f);
    EXPECT_EQ(m_j->lst, (std::vector<std::string>{"first@0", "first@0"}));
}

Routine StopsItsHost(std::shared_ptr<Journal> j, Component* pHost) {
    co_await WaitFrame{};
    // The running step is not cut short: it goes on to its next wait and is ended there.
    pHost->StopAllRoutines();  // from inside a running routine
    j->Note("rest of step");
    co_await WaitFrame{};
    j->Note("never");
}

TEST_F(RoutineTest, StopFromInsideRunningRoutineIsSafe) {
    m_pHost->StartRoutine(StopsItsHost(m_j, m_pHost));
    // Started second, so it is stopped by the first routine before its own turn in frame 1 and
    // never notes "second".
    m_pHost->StartRoutine(Steps(m_j));
    FrameDriver::Frame(0.1f);
    FrameDriver::Frame(0.1f);
    EXPECT_EQ(m_j->lst, (std::vector<std::string>{"first@0", "rest of step@1"}));
    EXPECT_EQ(m_pHost->RoutineCount(), 0u);
}

TEST_F(RoutineTest, DeactivationAndDestroyStopRoutines) {
    m_pHost->StartRoutine(Steps(m_j));
    m_pHost->gameObject()->SetActive(false);
    FrameDriver::Frame(0.1f);
    // Activating the host again does not bring back the routine that deactivation ended.
    m_pHost->gameObject()->SetActive(true);
    auto* pOther = SceneObject::Create("Other")->AddComponent<Host>();
    // One frame has passed by now, hence "first@1". The host is destroyed before frame 2 could
    // resume the routine.
    pOther->StartRoutine(Steps(m_j));
    SceneObject::DestroyImmediate(pOther->gameObject());
    FrameDriver::Frame(0.1f);
    EXPECT_EQ(m_j->lst, (std::vector<std::string>{"first@0", "first@1"}));
}

TEST_F(RoutineTest, RefusedOnInactiveHost) {
    TestSupport::LogCapture log;
    m_pHost->gameObject()->SetActive(false);
    // Calling Steps only creates the routine; its body starts inside StartRoutine. A refused one
    // therefore notes nothing, and 0 is the id that means refusal.
    EXPECT_EQ(m_pHost->StartRoutine(Steps(m_j)), 0u);
    EXPECT_TRUE(m_j->lst.empty());
    EXPECT_TRUE(log.Contains("StartRoutine refused"));
}

TEST_F(RoutineTest, ErrorInStepIsLoggedAndEndsRoutine) {
    TestSupport::LogCapture log;
    m_pHost->StartRoutine(Thrower(m_j));
    // The exception must not leave Frame: it is logged as an error and only the routine ends.
    FrameDriver::Frame(0.1f);
    EXPECT_TRUE(log.Contains("bad step", ILogSink::Error));
    EXPECT_EQ(m_pHost->RoutineCount(), 0u);
}

TEST_F(RoutineTest, RoutineStartedDuringFrameWaitsForNextFrame) {
    class Starter : public Component {
    public:
        std::shared_ptr<Journal> j;
    protected:
        void Update() override {
            // The guard starts one routine only. Its first step runs at once, within this Update,
            // but the same frame must not resume it as well.
            if (Time::frameCount() == 1) StartRoutine(Steps(j));
        }
    };
    auto* pStarter = SceneObject::Create("S")->AddComponent<Starter>();
    pStarter->j = m_j;
    FrameDriver::Frame(0.1f);
    EXPECT_EQ(m_j->lst, (std::vector<std::string>{"first@1"}));
    FrameDriver::Frame(0.1f);
    EXPECT_EQ(m_j->lst.back(), "second@2");
}

}  // namespace
