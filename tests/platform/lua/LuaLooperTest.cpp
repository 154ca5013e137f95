/*
 * Registers Lua functions with a per-frame looper, ticks it and checks which ones ran. The fixture
 * binds the state's own looper into Lua, so scripts and C++ change the same list. Scripts record
 * their calls in globals, which the tests read back after ticking. The last test keeps its looper
 * outside the state, so that the state can go first.
 */
#include "platform/lua/LuaLooper.h"

#include <gtest/gtest.h>

#include "LuaTestFixture.h"
#include "platform/lua/LuaState.h"

using Platform::Lua::LuaArgs;
using Platform::Lua::LuaRef;
using Platform::Lua::LuaValues;
using LuaTest::kError;

namespace {

class LuaFrameLooper : public LuaTest::LuaFixture {
protected:
    void SetUp() override {
        LuaFixture::SetUp();
        ASSERT_TRUE(m_state.RegisterFunction("Looper.Add", [this](LuaArgs& a) -> LuaValues {
            return {m_state.Looper().Add(a.Callback(1))};
        }));
        ASSERT_TRUE(m_state.RegisterFunction("Looper.Remove", [this](LuaArgs& a) -> LuaValues {
            return {m_state.Looper().Remove(static_cast<uint32_t>(a.Int(1)))};
        }));
    }
    // A missing or non-integer global reads as -1, so it cannot pass for a count of zero.
    int64_t Global(const char* szName) { return m_state.GetGlobal(szName).AsInt().value_or(-1); }
};

TEST_F(LuaFrameLooper, CallsEachFrameWithDeltaUntilRemoved) {
    // Both deltas are exact in binary: 0.5 * 4 + 0.25 * 4 gives exactly 3, so Total reads back as
    // an integer.
    Run("Frames = 0; Total = 0; Id = Looper.Add(function(dt) Frames = Frames + 1; Total = Total + dt * 4 end)");
    m_state.Looper().Tick(0.5f);
    m_state.Looper().Tick(0.25f);
    EXPECT_EQ(Global("Frames"), 2);
    EXPECT_EQ(Global("Total"), 3);
    EXPECT_TRUE(m_state.Looper().Remove(static_cast<uint32_t>(Global("Id"))));
    EXPECT_FALSE(m_state.Looper().Remove(static_cast<uint32_t>(Global("Id"))));
    m_state.Looper().Tick(0.5f);
    EXPECT_EQ(Global("Frames"), 2);
    EXPECT_EQ(m_state.Looper().Count(), 0u);
}

TEST_F(LuaFrameLooper, ChangesDuringAFrameTakeEffectSafely) {
    Run(R"(
        Log = ''
        SelfId = Looper.Add(function() Log = Log .. 'a'; Looper.Remove(SelfId) end)
        Looper.Add(function() Log = Log .. 'b'; Looper.Remove(LaterId)
                              if not Added then Added = true; Looper.Add(function() Log = Log .. 'n' end) end end)
        LaterId = Looper.Add(function() Log = Log .. 'c' end)
    )");
    m_state.Looper().Tick(0.f);
    // 'a' removed itself, 'c' was removed before its turn, 'n' waits for the next frame.
    EXPECT_EQ(m_state.GetGlobal("Log").AsString(), "ab");
    // 'b' runs again, then 'n' gets its first turn. Removing LaterId a second time does no harm,
    // and Added prevents a second 'n', so two functions remain.
    m_state.Looper().Tick(0.f);
    EXPECT_EQ(m_state.GetGlobal("Log").AsString(), "abbn");
    EXPECT_EQ(m_state.Looper().Count(), 2u);
}

TEST_F(LuaFrameLooper, AFailingFunctionIsLoggedAndOthersStillRun) {
    Run("Good = 0; Looper.Add(function() error('frame breaks') end); Looper.Add(function() Good = Good + 1 end)");
    m_state.Looper().Tick(0.f);
    m_state.Looper().Tick(0.f);
    EXPECT_EQ(Global("Good"), 2);
    EXPECT_TRUE(m_log.Contains("frame breaks", kError));
    // Raising an error does not unregister a function.
    EXPECT_EQ(m_state.Looper().Count(), 2u);
}

TEST_F(LuaFrameLooper, RefusesNonFunctionsAndEmptiesOnClose) {
    EXPECT_EQ(m_state.Looper().Add(LuaRef()), 0u);
    Run("T = {}; Looper.Add(function() end)");
    // A live reference is not enough: T is a table, so it gets the refusal id 0 too.
    EXPECT_EQ(m_state.Looper().Add(*m_state.GetGlobal("T").AsRef()), 0u);
    EXPECT_EQ(m_state.Looper().Count(), 1u);
    m_state.Close();
    EXPECT_EQ(m_state.Looper().Count(), 0u);
    m_state.Looper().Tick(0.f);  // nothing left to call, nothing touched
}

// A looper kept apart from its state drops functions whose state has gone.
TEST(LuaLooperAlone, DropsFunctionsOfAClosedState) {
    TestSupport::LogCapture log;
    Platform::Lua::LuaLooper looper;
    {
        // This state ends with the block while the looper still holds its reference to F.
        Platform::Lua::LuaState state;
        ASSERT_TRUE(state.Open());
        ASSERT_TRUE(state.DoString("F = function() end").bOk);
        EXPECT_NE(looper.Add(*state.GetGlobal("F").AsRef()), 0u);
    }
    looper.Tick(0.f);
    EXPECT_TRUE(log.Contains("function dropped, its state is closed", LuaTest::kError));
    EXPECT_EQ(looper.Count(), 0u);
}

}  // namespace
