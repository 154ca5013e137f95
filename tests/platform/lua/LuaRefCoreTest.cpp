#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "LuaTestFixture.h"
#include "platform/lua/LuaState.h"
#include "platform/lua/LuaValue.h"
#include "support/LogCapture.h"

extern "C" {
#include <lua.h>
}

using Platform::Lua::CallResult;
using Platform::Lua::LuaArgs;
using Platform::Lua::LuaRef;
using Platform::Lua::LuaState;
using Platform::Lua::LuaValue;
using Platform::Lua::LuaValues;
using LuaTest::kError;

namespace {

LuaRef FunctionOf(LuaState& state, const std::string& strChunk) {
    CallResult r = state.DoString(strChunk, "test");
    if (!r.bOk || r.values.empty() || !r.values[0].AsRef()) return {};
    return *r.values[0].AsRef();
}

// The handle keeps the state's core, not the state: it must read as dead, and be refused, once
// the state object itself is gone (ASan watches every read of it).
TEST(LuaHandleCore, AHandleOutlivingItsStateObjectIsRefusedWithoutACrash) {
    TestSupport::LogCapture log;
    auto pState = std::make_unique<LuaState>();
    ASSERT_TRUE(pState->Open());
    LuaRef fn = FunctionOf(*pState, "Calls = 0; return function(n) Calls = Calls + n end");
    ASSERT_TRUE(fn.IsFunction());
    ASSERT_TRUE(fn.CallPushing(1, [](lua_State* L) { lua_pushnumber(L, 2); }).bOk);
    EXPECT_EQ(pState->GetGlobal("Calls").AsInt(), 2);
    LuaRef copy = fn;
    pState.reset();
    log.Clear();
    bool bPusherRan = false;
    const CallResult r = fn.CallPushing(1, [&](lua_State* L) {
        bPusherRan = true;
        lua_pushnumber(L, 1);
    });
    EXPECT_FALSE(r.bOk);
    EXPECT_FALSE(bPusherRan) << "nothing is pushed onto a state that is gone";
    EXPECT_TRUE(log.Contains("lua function dropped: its state is closed", kError));
    EXPECT_FALSE(fn.IsAlive());
    EXPECT_FALSE(copy.IsAlive());
    EXPECT_EQ(fn.PushRaw(), nullptr);
    EXPECT_EQ(fn.TypeName(), "dead");
    EXPECT_FALSE(fn == copy);
    LuaRef assigned;
    assigned = copy;  // a dead handle copies as an empty one
    EXPECT_FALSE(assigned.IsAlive());
}

// The core drops the C++ functions at close: one holding a handle to its own state would
// otherwise keep both alive for ever (LeakSanitizer watches), and whatever it captured with it.
TEST(LuaHandleCore, NativeFunctionsHoldingHandlesOfTheirStateGoAtClose) {
    TestSupport::LogCapture log;
    LuaState state;
    ASSERT_TRUE(state.Open());
    auto pSentinel = std::make_shared<int>(7);
    std::weak_ptr<int> wpSentinel = pSentinel;
    LuaRef self = FunctionOf(state, "return function() end");
    ASSERT_TRUE(self.IsFunction());
    ASSERT_TRUE(state.RegisterFunction("Native.Held", [self, pSentinel](LuaArgs&) -> LuaValues {
        return {LuaValue(self.IsAlive())};
    }));
    pSentinel.reset();
    self = LuaRef();
    CallResult r = state.DoString("return Native.Held()");
    ASSERT_TRUE(r.bOk) << r.strError;
    EXPECT_EQ(r.values.at(0).AsBool(), true);
    EXPECT_FALSE(wpSentinel.expired());
    ASSERT_TRUE(state.Close());
    EXPECT_TRUE(wpSentinel.expired()) << "the registered function and its captures are destroyed at close";
    // A fresh open makes a fresh core, which works as the first did.
    ASSERT_TRUE(state.Open());
    LuaRef again = FunctionOf(state, "return function() return 5 end");
    r = again.Call();
    ASSERT_TRUE(r.bOk);
    EXPECT_EQ(r.values.at(0).AsInt(), 5);
}

class LuaKeptValue : public LuaTest::LuaFixture {};

// A kept string pushes the very string Lua has (raw-equal to a fresh one), and keys a raw set.
TEST_F(LuaKeptValue, AKeptStringPushesTheSameStringAndANilOrClosedStateGivesADeadHandle) {
    LuaRef key = m_state.MakeRef(LuaValue("x"));
    ASSERT_TRUE(key.IsAlive());
    EXPECT_EQ(key.TypeName(), "string");
    const int nTop = StackTop();
    lua_State* L = key.PushRaw();
    ASSERT_EQ(L, m_state.RawState());
    lua_pushlstring(L, "x", 1);
    EXPECT_EQ(lua_rawequal(L, -1, -2), 1);
    lua_settop(L, nTop);
    LuaRef table = m_state.MakeArray({});
    ASSERT_EQ(table.PushRaw(), L);
    ASSERT_EQ(key.PushRaw(), L);
    lua_pushnumber(L, 2.5);
    lua_rawset(L, -3);
    lua_settop(L, nTop);
    ASSERT_TRUE(m_state.SetGlobal("T", LuaValue(table)));
    EXPECT_EQ(m_state.GetGlobal("T.x").AsNumber(), 2.5);
    EXPECT_FALSE(m_state.MakeRef(LuaValue()).IsAlive());
    EXPECT_EQ(StackTop(), nTop);
    ASSERT_TRUE(m_state.Close());
    EXPECT_FALSE(key.IsAlive());
    EXPECT_FALSE(m_state.MakeRef(LuaValue("y")).IsAlive());
}

// The type is checked at the first call only: a handle that holds no function is refused at every
// call, and a function handle's later calls still leave the stack as they found it, whatever the
// pusher does.
TEST_F(LuaKeptValue, OnlyFunctionsAreCalledAndEveryCallLeavesTheStackAsItWas) {
    LuaRef table = m_state.MakeArray({});
    const int nTop = StackTop();
    for (int i = 0; i < 2; ++i) {
        m_log.Clear();
        EXPECT_FALSE(table.CallPushing(0, [](lua_State*) {}).bOk);
        EXPECT_TRUE(m_log.Contains("the handle holds no function", kError));
        EXPECT_EQ(StackTop(), nTop);
    }
    LuaRef fn = FunctionOf(m_state, "Got = {}; return function(a, b) Got[#Got + 1] = a + b; return a * b end");
    ASSERT_TRUE(fn.IsFunction());
    for (int i = 1; i <= 3; ++i) {
        const CallResult r = fn.CallPushing(2, [i](lua_State* L) {
            lua_pushnumber(L, i);
            lua_pushnumber(L, 10);
        });
        ASSERT_TRUE(r.bOk) << r.strError;
        EXPECT_EQ(r.values.at(0).AsInt(), i * 10);
        EXPECT_EQ(StackTop(), nTop);
    }
    m_log.Clear();
    EXPECT_FALSE(fn.CallPushing(2, [](lua_State* L) { lua_pushnumber(L, 1); }).bOk);
    EXPECT_TRUE(m_log.Contains("are not the 2 asked for", kError));
    EXPECT_EQ(StackTop(), nTop);
    // A raising call is caught and logged with its traceback, and the next one runs.
    LuaRef bad = FunctionOf(m_state, "return function(n) if n == 1 then error('broke at one') end; Got[#Got + 1] = n end");
    m_log.Clear();
    const CallResult r = bad.CallPushing(1, [](lua_State* L) { lua_pushnumber(L, 1); });
    EXPECT_FALSE(r.bOk);
    EXPECT_NE(r.strError.find("broke at one"), std::string::npos);
    EXPECT_NE(r.strError.find("stack traceback"), std::string::npos);
    EXPECT_TRUE(m_log.Contains("lua call function handle fail: ", kError));
    EXPECT_EQ(StackTop(), nTop);
    EXPECT_TRUE(bad.CallPushing(1, [](lua_State* L) { lua_pushnumber(L, 4); }).bOk);
    const CallResult got = Run("return #Got, Got[4]");
    ASSERT_EQ(got.values.size(), 2u);
    EXPECT_EQ(got.values[0].AsInt(), 4);
    EXPECT_EQ(got.values[1].AsInt(), 4);
    EXPECT_EQ(StackTop(), nTop);
}

}  // namespace
