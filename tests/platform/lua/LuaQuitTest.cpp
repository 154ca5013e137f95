/*
 * Checks how a LuaState shuts down: closing it, directly or through its destructor, first gives
 * the script's OnApplicationQuit one chance to run. A native function counts those calls. Further
 * tests cover a close attempted from inside a running call and work given to a state that is not
 * open.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LuaTestFixture.h"
#include "platform/lua/LuaState.h"

using Platform::Lua::LuaArgs;
using Platform::Lua::LuaState;
using Platform::Lua::LuaValues;
using LuaTest::kError;

namespace {

TEST(LuaStateQuit, CloseCallsOnApplicationQuitThenCloses) {
    struct Case { const char* strName; const char* strScript; bool bQuitCalled; bool bErrorLogged; };
    const Case kCases[] = {
        {"defined", "function OnApplicationQuit() Native.Quit() end", true, false},
        {"absent", "", false, false},  // scripts without it close quietly
        {"raises", "function OnApplicationQuit() Native.Quit(); error('quit fails') end", true, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        TestSupport::LogCapture log;
        LuaState state;
        ASSERT_TRUE(state.Open());
        // The native function refers to this counter, which is destroyed before state, so each
        // case must close the state before the block ends.
        int nQuit = 0;
        ASSERT_TRUE(state.RegisterFunction("Native.Quit", [&nQuit](LuaArgs&) -> LuaValues {
            ++nQuit;
            return {};
        }));
        ASSERT_TRUE(state.DoString(c.strScript).bOk);
        // A quit function that raises is logged but does not stop the close.
        EXPECT_TRUE(state.Close());
        EXPECT_FALSE(state.IsOpen());
        EXPECT_EQ(state.RawState(), nullptr);
        EXPECT_EQ(nQuit, c.bQuitCalled ? 1 : 0);
        EXPECT_EQ(log.Count(kError) > 0, c.bErrorLogged);
        EXPECT_FALSE(state.Close());  // once
        EXPECT_EQ(nQuit, c.bQuitCalled ? 1 : 0);
    }
}

TEST(LuaStateQuit, DestructorClosesTooAndCloseInsideACallIsRefused) {
    TestSupport::LogCapture log;
    // Declared outside the block so that it outlives the state, whose destructor still calls into
    // it.
    int nQuit = 0;
    {
        LuaState state;
        ASSERT_TRUE(state.Open());
        // Starts as true, so finding false later proves that CloseNow ran and was refused.
        bool bClosed = true;
        ASSERT_TRUE(state.RegisterFunction("Native.Quit", [&nQuit](LuaArgs&) -> LuaValues { ++nQuit; return {}; }));
        ASSERT_TRUE(state.RegisterFunction("Native.CloseNow", [&](LuaArgs&) -> LuaValues {
            bClosed = state.Close();
            return {};
        }));
        // The chunk is still running when it calls CloseNow, so closing would free the Lua state
        // beneath its own caller.
        ASSERT_TRUE(state.DoString("function OnApplicationQuit() Native.Quit() end; Native.CloseNow()").bOk);
        EXPECT_FALSE(bClosed);
        EXPECT_TRUE(state.IsOpen());
        EXPECT_TRUE(log.Contains("cannot close inside a call", kError));
        EXPECT_EQ(nQuit, 0);
    }
    EXPECT_EQ(nQuit, 1);
}

TEST(LuaStateQuit, ClosedStateRefusesWorkWithoutCrashing) {
    TestSupport::LogCapture log;
    // Never opened, which counts as closed: each request returns its failure value, and reading a
    // global gives nil.
    LuaState state;
    EXPECT_FALSE(state.Call("Anything").bOk);
    EXPECT_FALSE(state.DoString("return 1").bOk);
    EXPECT_FALSE(state.RegisterFunction("A.B", [](LuaArgs&) -> LuaValues { return {}; }));
    EXPECT_FALSE(state.SetGlobal("A", 1));
    EXPECT_TRUE(state.GetGlobal("A").IsNil());
    EXPECT_FALSE(state.HasFunction("A"));
    EXPECT_TRUE(log.Contains("dropped: the state is closed", kError));
}

}  // namespace
