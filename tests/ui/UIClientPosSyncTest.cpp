#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/engine/Vector2.h"
#include "platform/lua/LuaState.h"
#include "support/LogCapture.h"
#include "ui/LuaExports.h"
#include "ui/UIClient.h"

namespace {

using Morvane::UI::UIClient;
namespace Lua = Platform::Lua;

// Scripts that keep every position call in `seen`: the net id, the vector table itself, its x
// and y as they were during the call, and the render type.
constexpr const char* kScripts = R"(
    UIManager = {}
    function UIManager.Command() end
    seen = {}
    function UIManager.PlayerPosSync(nId, pos, nRenderType)
        if failAt == nId then error('position broke at ' .. nId) end
        seen[#seen + 1] = {nId, pos, pos.x, pos.y, nRenderType}
        if nId == 2 then
            -- A metatable whose __newindex would see a set of the missing x: the next fill is raw.
            setmetatable(pos, {__newindex = function() newindexRan = true end})
            rawset(pos, 'x', nil)
        end
    end
)";

class ExportingState : public Lua::LuaState {
protected:
    void ExportClasses() override { Morvane::UI::LuaExports::ExportAll(*this); }
};

class UIClientPosSync : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Start(m_state));
        m_log.Clear();  // the start-up's lines about the functions these scripts leave out
    }
    void TearDown() override { UIClient::Instance().Dispose(); }

    static bool Start(Lua::LuaState& state) {
        if (!state.IsOpen() && !state.Open()) return false;
        if (!state.DoString(kScripts, "position scripts").bOk) return false;
        return UIClient::Instance().StartUp(&state);
    }
    static Lua::LuaValue Eval(Lua::LuaState& state, const std::string& strExpr) {
        Lua::CallResult r = state.DoString("return " + strExpr);
        return r.bOk && !r.values.empty() ? r.values[0] : Lua::LuaValue();
    }

    TestSupport::LogCapture m_log;
    ExportingState m_state;
};

TEST_F(UIClientPosSync, EachCallReachesTheScriptInOrderWithOneRefilledVector) {
    UIClient& ui = UIClient::Instance();
    ui.PlayerPosSync(1, Platform::Vector2(10.5f, 20.25f), 0);
    ui.PlayerPosSync(2, Platform::Vector2(-3.f, 4.f), 2);
    ui.PlayerPosSync(7, Platform::Vector2(640.f, 360.f), 1);
    ASSERT_EQ(Eval(m_state, "#seen").AsInt(), 3);
    const struct { int nId; double fX, fY; int nRender; } kWant[] = {{1, 10.5, 20.25, 0}, {2, -3, 4, 2}, {7, 640, 360, 1}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const std::string strCall = "seen[" + std::to_string(i + 1) + "]";
        EXPECT_EQ(Eval(m_state, strCall + "[1]").AsInt(), kWant[i].nId);
        EXPECT_EQ(Eval(m_state, strCall + "[3]").AsNumber(), kWant[i].fX);
        EXPECT_EQ(Eval(m_state, strCall + "[4]").AsNumber(), kWant[i].fY);
        EXPECT_EQ(Eval(m_state, strCall + "[5]").AsInt(), kWant[i].nRender);
    }
    EXPECT_EQ(Eval(m_state, "seen[1][2] == seen[3][2]").AsBool(), true) << "one table, refilled";
    EXPECT_EQ(Eval(m_state, "newindexRan").GetKind(), Lua::LuaValue::Kind::Nil) << "the fill is raw";
    EXPECT_EQ(Eval(m_state, "seen[3][2].x").AsNumber(), 640.0);
    EXPECT_FALSE(m_log.Contains("", Platform::ILogSink::Error));
}

TEST_F(UIClientPosSync, AScriptErrorIsLoggedAndTheNextCallsStillRun) {
    ASSERT_TRUE(m_state.DoString("failAt = 5").bOk);
    UIClient& ui = UIClient::Instance();
    ui.PlayerPosSync(5, Platform::Vector2(1.f, 1.f), 0);
    EXPECT_TRUE(m_log.Contains("lua call function handle fail: ", Platform::ILogSink::Error));
    EXPECT_TRUE(m_log.Contains("position broke at 5", Platform::ILogSink::Error));
    ui.PlayerPosSync(6, Platform::Vector2(2.f, 3.f), 1);
    ASSERT_EQ(Eval(m_state, "#seen").AsInt(), 1);
    EXPECT_EQ(Eval(m_state, "seen[1][1]").AsInt(), 6);
    EXPECT_EQ(Eval(m_state, "seen[1][4]").AsNumber(), 3.0);
}

// The vector and its keys belong to the state they were made in: a closed state is passed by
// quietly, and a new start-up on another state makes them anew there.
TEST_F(UIClientPosSync, AClosedStateIsPassedByAndANewStartUpFillsItsOwnVector) {
    UIClient& ui = UIClient::Instance();
    ui.PlayerPosSync(1, Platform::Vector2(1.f, 2.f), 0);
    ASSERT_TRUE(m_state.Close());
    m_log.Clear();
    ui.PlayerPosSync(2, Platform::Vector2(3.f, 4.f), 0);  // nothing to call: no crash, no call
    EXPECT_FALSE(m_log.Contains("", Platform::ILogSink::Error));
    auto pOther = std::make_unique<ExportingState>();
    ASSERT_TRUE(Start(*pOther));
    ui.PlayerPosSync(3, Platform::Vector2(5.f, 6.f), 1);
    ASSERT_EQ(Eval(*pOther, "#seen").AsInt(), 1);
    EXPECT_EQ(Eval(*pOther, "seen[1][1]").AsInt(), 3);
    EXPECT_EQ(Eval(*pOther, "seen[1][3]").AsNumber(), 5.0);
    EXPECT_EQ(Eval(*pOther, "seen[1][4]").AsNumber(), 6.0);
    // The other state goes away under the client's kept handles: still no crash.
    pOther.reset();
    m_log.Clear();
    ui.PlayerPosSync(4, Platform::Vector2(7.f, 8.f), 0);
    EXPECT_FALSE(m_log.Contains("", Platform::ILogSink::Error));
}

}  // namespace
