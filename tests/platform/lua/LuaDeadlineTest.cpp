#include "platform/lua/LuaDeadline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "LuaTestFixture.h"

namespace {

using Clock = std::chrono::steady_clock;
using Platform::Lua::DeadlineInterruptedScript;
using Platform::Lua::SetRunDeadline;

class LuaDeadline : public LuaTest::LuaFixture {
protected:
    void TearDown() override { SetRunDeadline(std::nullopt); }
};

// Each kind of script that never returns is cut off soon after the deadline, whether the loop
// is one the compiler would take (a numeric loop), guards itself with pcall, or allocates.
TEST_F(LuaDeadline, EndlessScriptsEndSoonAfterTheDeadline) {
    struct Case { const char* szName; const char* szChunk; };
    const Case kCases[] = {
        {"Spin", "while true do end"},
        {"Count", "local x = 0 for i = 1, 1e15 do x = x + i end return x"},
        {"Guarded", "while true do pcall(function() local s = 0 for i = 1, 100 do s = s + i end end) end"},
        {"Grow", "local t = {} local n = 0 while true do n = n + 1 t[n] = {n} if n > 200000 then t = {} n = 0 end end"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        const auto t0 = Clock::now();
        SetRunDeadline(t0 + std::chrono::milliseconds(300));
        EXPECT_FALSE(DeadlineInterruptedScript()) << "a new deadline starts a new run";
        const Platform::Lua::CallResult r = m_state.DoString(c.szChunk, c.szName);
        const auto took = Clock::now() - t0;
        EXPECT_FALSE(r.bOk);
        EXPECT_NE(r.strError.find("the run's deadline passed while " + std::string(c.szName) + " was running"), std::string::npos)
            << r.strError;
        EXPECT_GE(took, std::chrono::milliseconds(290));
        EXPECT_LT(took, std::chrono::seconds(5));
        ASSERT_TRUE(DeadlineInterruptedScript());
        EXPECT_EQ(*DeadlineInterruptedScript(), c.szName);
        EXPECT_EQ(StackTop(), 0);
    }
}

TEST_F(LuaDeadline, CallsBeforeTheDeadlineOrWithoutOneRunToTheirEnd) {
    SetRunDeadline(Clock::now() + std::chrono::seconds(60));
    Run("function Sum(n) local s = 0 for i = 1, n do s = s + i end return s end");
    Platform::Lua::CallResult r = m_state.Call("Sum", {Platform::Lua::LuaValue(static_cast<long long>(1000000))});
    ASSERT_TRUE(r.bOk) << r.strError;
    EXPECT_EQ(r.values.at(0).AsInt().value_or(0), 500000500000LL);
    EXPECT_FALSE(DeadlineInterruptedScript());

    // Past the deadline a long call fails; with the deadline taken away the same call runs again,
    // and the record of what was cut off stays for the run's last line.
    SetRunDeadline(Clock::now() - std::chrono::seconds(1));
    r = m_state.Call("Sum", {Platform::Lua::LuaValue(static_cast<long long>(1000000))});
    EXPECT_FALSE(r.bOk);
    SetRunDeadline(std::nullopt);
    r = m_state.Call("Sum", {Platform::Lua::LuaValue(static_cast<long long>(1000000))});
    ASSERT_TRUE(r.bOk) << r.strError;
    EXPECT_EQ(r.values.at(0).AsInt().value_or(0), 500000500000LL);
    ASSERT_TRUE(DeadlineInterruptedScript());
    EXPECT_EQ(*DeadlineInterruptedScript(), "test");
}

}  // namespace
