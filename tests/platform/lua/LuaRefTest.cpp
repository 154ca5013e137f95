#include "platform/lua/LuaValue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "LuaTestFixture.h"
#include "platform/lua/LuaState.h"

extern "C" {
#include <lua.h>
}

using Platform::Lua::CallResult;
using Platform::Lua::LuaArgs;
using Platform::Lua::LuaRef;
using Platform::Lua::LuaValues;
using LuaTest::kError;

namespace {

class LuaHandle : public LuaTest::LuaFixture {
protected:
    void SetUp() override {
        LuaFixture::SetUp();
        ASSERT_TRUE(m_state.RegisterFunction("Native.Keep", [this](LuaArgs& a) -> LuaValues {
            m_kept = a.Callback(1);
            return {};
        }));
    }
    LuaRef m_kept;
};

TEST_F(LuaHandle, CallsTheKeptFunctionWhileOpen) {
    Run("Calls = 0; Native.Keep(function(n) Calls = Calls + n; return Calls end)");
    ASSERT_TRUE(m_kept.IsFunction());
    EXPECT_EQ(m_kept.Call({2}).values.at(0).AsInt(), 2);
    const LuaRef copy = m_kept;  // a copy is its own reference to the same function
    EXPECT_TRUE(copy == m_kept);
    m_kept = LuaRef();
    EXPECT_EQ(copy.Call({3}).values.at(0).AsInt(), 5);
    // Collected garbage does not take a kept function with it.
    Run("collectgarbage('collect')");
    EXPECT_EQ(copy.Call({1}).values.at(0).AsInt(), 6);
}

// The frame calls kept functions many times (every pawn's position, every frame): a call that
// left garbage behind in the script heap would make the collector run in the middle of battles.
TEST_F(LuaHandle, CallingAKeptFunctionLeavesNoScriptGarbage) {
    Run("Native.Keep(function(n) return n + 1 end)");
    ASSERT_TRUE(m_kept.IsFunction());
    EXPECT_EQ(m_kept.Call({1}).values.at(0).AsInt(), 2);  // the first call may set up what all share
    lua_State* L = m_state.RawState();
    lua_gc(L, LUA_GCSTOP, 0);
    const auto HeapBytes = [L] { return lua_gc(L, LUA_GCCOUNT, 0) * 1024 + lua_gc(L, LUA_GCCOUNTB, 0); };
    const int nBefore = HeapBytes();
    constexpr int kCalls = 2000;
    int nSum = 0;
    for (int i = 0; i < kCalls; ++i) nSum += static_cast<int>(m_kept.Call({i}).values.at(0).AsInt().value_or(0));
    const int nGrowth = HeapBytes() - nBefore;
    lua_gc(L, LUA_GCRESTART, 0);
    EXPECT_EQ(nSum, kCalls * (kCalls - 1) / 2 + kCalls);
    // Not one object per call: even a closure of no upvalues takes more than 16 bytes.
    EXPECT_LT(nGrowth, kCalls * 16) << nGrowth << " bytes for " << kCalls << " calls";
}

TEST_F(LuaHandle, CallPushingTakesTheArgumentsItsPusherPushesAndDropsAWrongCount) {
    Run("Native.Keep(function(a, b, c) Got = tostring(a) .. ',' .. tostring(b) .. ',' .. tostring(c); return a + c end)");
    ASSERT_TRUE(m_kept.IsFunction());
    lua_State* L = m_state.RawState();
    const int nTop = lua_gettop(L);
    const CallResult r = m_kept.CallPushing(3, [](lua_State* S) {
        lua_pushnumber(S, 7);
        lua_pushlstring(S, "mid", 3);
        lua_pushnumber(S, 0.5);
    });
    ASSERT_TRUE(r.bOk) << r.strError;
    ASSERT_EQ(r.values.size(), 1u);
    EXPECT_EQ(r.values[0].AsNumber(), 7.5);
    EXPECT_EQ(m_state.GetGlobal("Got").AsString(), "7,mid,0.5");
    EXPECT_EQ(lua_gettop(L), nTop);

    // One value short and one too many: nothing runs, and the stack is as it was.
    Run("Got = nil");
    m_log.Clear();
    for (int nPushed : {2, 4}) {
        const CallResult bad = m_kept.CallPushing(3, [nPushed](lua_State* S) {
            for (int i = 0; i < nPushed; ++i) lua_pushnumber(S, i);
        });
        EXPECT_FALSE(bad.bOk) << nPushed;
        EXPECT_EQ(lua_gettop(L), nTop) << nPushed;
    }
    EXPECT_TRUE(m_state.GetGlobal("Got").IsNil());
    EXPECT_TRUE(m_log.Contains("lua call fail: the arguments pushed are not the 3 asked for", kError));

    ASSERT_TRUE(m_state.Close());
    bool bPusherRan = false;
    EXPECT_FALSE(m_kept.CallPushing(0, [&](lua_State*) { bPusherRan = true; }).bOk);
    EXPECT_FALSE(bPusherRan) << "nothing is pushed onto a closed state";
    EXPECT_TRUE(m_log.Contains("lua function dropped: its state is closed", kError));
}

TEST_F(LuaHandle, DroppedWithALogLineOnceTheStateIsClosed) {
    Run("Native.Keep(function() Ran = true end)");
    LuaRef moved = m_kept;
    ASSERT_TRUE(m_state.Close());
    m_log.Clear();
    EXPECT_FALSE(m_kept.IsAlive());
    EXPECT_EQ(m_kept.TypeName(), "dead");
    const CallResult r = m_kept.Call();
    EXPECT_FALSE(r.bOk);
    EXPECT_TRUE(m_log.Contains("lua function dropped: its state is closed", kError));
    EXPECT_EQ(m_kept.RawAddress(), nullptr);
    // A new state does not revive handles of the old one, even though registry slots repeat.
    ASSERT_TRUE(m_state.Open());
    Run("Other = function() return 1 end; Native = nil");
    EXPECT_FALSE(moved.IsAlive());
    EXPECT_FALSE(moved.Call().bOk);
    EXPECT_EQ(m_state.GetGlobal("Ran").GetKind(), Platform::Lua::LuaValue::Kind::Nil);
    LuaRef empty;
    EXPECT_FALSE(empty.Call().bOk);
}

TEST_F(LuaHandle, HandleFromAClosedStatePassesAsNil) {
    Run("Native.Keep(function() end); Echo = function(x) return x == nil end");
    LuaRef old = m_kept;
    ASSERT_TRUE(m_state.Close());
    ASSERT_TRUE(m_state.Open());
    Run("Echo = function(x) return x == nil end");
    m_log.Clear();
    EXPECT_EQ(m_state.Call("Echo", {old}).values.at(0).AsBool(), true);
    EXPECT_TRUE(m_log.Contains("passed as nil", kError));
}

// A C++ object owned by Lua holds a handle; the object dies while the state closes.
struct Holder {
    LuaRef callback;
    bool* pCalled = nullptr;
    ~Holder() {
        if (callback.IsAlive()) *pCalled = true;
        callback.Call();  // dropped: the state is going
    }
};

TEST_F(LuaHandle, HandleHeldByAnObjectFreedAtCloseIsDropped) {
    bool bSawAlive = false;
    int nRan = 0;
    ASSERT_TRUE(m_state.RegisterFunction("Native.Ran", [&nRan](LuaArgs&) -> LuaValues { ++nRan; return {}; }));
    ASSERT_TRUE(m_state.RegisterClass<Holder>("Test.Holder")
                    .Static("Create", [&](LuaArgs& a) -> LuaValues {
                        auto p = std::make_shared<Holder>();
                        p->callback = a.Callback(1);
                        p->pCalled = &bSawAlive;
                        return {m_state.NewObject("Test.Holder", p)};
                    })
                    .Ok());
    Run("Kept = Test.Holder.Create(function() Native.Ran() end)");
    m_log.Clear();
    ASSERT_TRUE(m_state.Close());
    EXPECT_FALSE(bSawAlive);
    EXPECT_EQ(nRan, 0);
    EXPECT_TRUE(m_log.Contains("lua function dropped: its state is closed", kError));
}

// The address a handle gives is the table object itself: its array part can be read in place.
TEST_F(LuaHandle, RawAddressIsTheTableObject) {
    const void* pSeen = nullptr;
    ASSERT_TRUE(m_state.RegisterFunction("Native.Pin", [&pSeen](LuaArgs& a) -> LuaValues {
        pSeen = a.IsTable(1) ? a.RawAddress(1) : nullptr;
        return {};
    }));
    Run("Shared = { 32167, 9527.5, -2000000 }; Native.Pin(Shared)");
    const LuaRef table = *m_state.GetGlobal("Shared").AsRef();
    ASSERT_TRUE(table.IsTable());
    ASSERT_NE(pSeen, nullptr);
    EXPECT_EQ(table.RawAddress(), pSeen);
    // LuaJIT's table: array pointer at 16, slot count (slot 0 included) at 48; plain doubles.
    const auto* pBytes = static_cast<const uint8_t*>(pSeen);
    uint64_t nArray = 0;
    uint32_t nSize = 0;
    std::memcpy(&nArray, pBytes + 16, sizeof nArray);
    std::memcpy(&nSize, pBytes + 48, sizeof nSize);
    ASSERT_GE(nSize, 4u);
    const auto* pSlots = reinterpret_cast<const double*>(nArray);
    EXPECT_EQ(pSlots[1], 32167.0);
    EXPECT_EQ(pSlots[2], 9527.5);
    EXPECT_EQ(pSlots[3], -2000000.0);
    Run("Native.Pin(5)");
    EXPECT_EQ(pSeen, nullptr);
}

}  // namespace
