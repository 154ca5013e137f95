// A deadline with a least run time: a call that only begins once the deadline has passed (the
// engine's part of its frame ran long) still gets that long from its own start, and is not
// blamed for the time the frame lost before it; one that never returns still ends.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "LuaTestFixture.h"
#include "platform/lua/LuaDeadline.h"

namespace {

using Clock = std::chrono::steady_clock;
using Platform::Lua::DeadlineInterruptedScript;
using Platform::Lua::SetRunDeadline;

class LuaDeadlineLeastRun : public LuaTest::LuaFixture {
protected:
    void TearDown() override { SetRunDeadline(std::nullopt); }
};

TEST_F(LuaDeadlineLeastRun, ACallBegunPastTheDeadlineRunsToItsEnd) {
    Run("function Sum(n) local s = 0 for i = 1, n do s = s + i end return s end");
    // The deadline is long gone, as after a frame whose teardown took seconds.
    SetRunDeadline(Clock::now() - std::chrono::seconds(5), std::chrono::seconds(2));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Platform::Lua::CallResult r = m_state.Call("Sum", {Platform::Lua::LuaValue(static_cast<long long>(100000))});
        ASSERT_TRUE(r.bOk) << r.strError;
        EXPECT_EQ(r.values.at(0).AsInt().value_or(0), 5000050000LL);
    }
    EXPECT_FALSE(DeadlineInterruptedScript()) << "no script was stuck";
}

TEST_F(LuaDeadlineLeastRun, AnEndlessCallBegunPastTheDeadlineEndsItsLeastRunAfterItsStart) {
    SetRunDeadline(Clock::now() - std::chrono::seconds(5), std::chrono::milliseconds(300));
    const auto t0 = Clock::now();
    const Platform::Lua::CallResult r = m_state.DoString("while true do end", "Spin");
    const auto took = Clock::now() - t0;
    EXPECT_FALSE(r.bOk);
    EXPECT_NE(r.strError.find("the run's deadline passed while Spin was running"), std::string::npos) << r.strError;
    EXPECT_GE(took, std::chrono::milliseconds(290));
    EXPECT_LT(took, std::chrono::seconds(5));
    ASSERT_TRUE(DeadlineInterruptedScript());
    EXPECT_EQ(*DeadlineInterruptedScript(), "Spin");
    EXPECT_EQ(StackTop(), 0);
}

// A nested call (Lua into C++ into Lua) keeps the outer call's start: the least run time counts
// from when C++ first called in, not afresh at every call back.
TEST_F(LuaDeadlineLeastRun, ANestedCallKeepsTheOuterCallsStart) {
    SetRunDeadline(Clock::now() + std::chrono::milliseconds(100), std::chrono::milliseconds(200));
    int nCalls = 0;
    m_state.RegisterFunction("Again", [&](Platform::Lua::LuaArgs&) {
        ++nCalls;
        const Platform::Lua::CallResult inner = m_state.DoString("local s = 0 for i = 1, 1000 do s = s + i end", "Inner");
        return Platform::Lua::LuaValues{Platform::Lua::LuaValue(inner.bOk)};
    });
    const auto t0 = Clock::now();
    const Platform::Lua::CallResult r = m_state.DoString("while true do Again() end", "Outer");
    const auto took = Clock::now() - t0;
    EXPECT_FALSE(r.bOk);
    EXPECT_GT(nCalls, 0);
    EXPECT_GE(took, std::chrono::milliseconds(190));
    EXPECT_LT(took, std::chrono::seconds(5)) << "the calls back must not restart the outer call's moment";
}

}  // namespace
