#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/lua/LuaState.h"
#include "support/LogCapture.h"
#include "ui/LuaCommand.h"
#include "ui/LuaExports.h"
#include "ui/UIClient.h"
#include "ui/UIHelper.h"

namespace {

using Morvane::UI::LuaArg;
using Morvane::UI::UIClient;
namespace Lua = Platform::Lua;

// A state with every export and scripts that keep what they were told in the global `got`.
class UIClientTest : public ::testing::Test {
protected:
    class ExportingState : public Lua::LuaState {
    protected:
        void ExportClasses() override { Morvane::UI::LuaExports::ExportAll(*this); }
    };

    void SetUp() override {
        ASSERT_TRUE(m_state.Open());
        ASSERT_TRUE(m_state.DoString(R"(
            got = {}
            UIManager = {}
            function UIManager.Command(cmd, ...) if failNext then error('dispatcher broke') end; got[#got + 1] = {cmd, select('#', ...), ...}; return cmdResult end
            RoomManager = {}
            function RoomManager.GetCurrRoomerInfoByID(id) return roomer end
            function UIManager.GetConfigByKey(k) return config end
        )").bOk);
    }
    void TearDown() override { UIClient::Instance().Dispose(); }

    Lua::LuaValue Eval(const std::string& strExpr) {
        Lua::CallResult r = m_state.DoString("return " + strExpr);
        return r.bOk && !r.values.empty() ? r.values[0] : Lua::LuaValue();
    }

    ExportingState m_state;
};

TEST_F(UIClientTest, CommandsReachNoScriptBeforeStartUpOrAfterDispose) {
    UIClient::Instance().SendCommand("CmdBefore", {});
    ASSERT_TRUE(UIClient::Instance().StartUp(&m_state));
    Morvane::UI::UIHelper::BeKicked();
    UIClient::Instance().Dispose();
    Morvane::UI::UIHelper::BeKicked();
    EXPECT_EQ(Eval("#got").AsInt(), 1);
    EXPECT_EQ(Eval("got[1][1]").AsString(), "CmdBeKicked");
    EXPECT_EQ(Eval("got[1][2]").AsInt(), 0) << "only the command text";
}

TEST_F(UIClientTest, NotificationsPushTheirValuesInOrderWithLiveCallbacks) {
    ASSERT_TRUE(UIClient::Instance().StartUp(&m_state));
    Morvane::UI::UIHelper::PlayerTakeDamage(7, -12, 3001, true, nullptr, 9, false, 1.5f);
    EXPECT_EQ(Eval("got[1][2]").AsInt(), 8) << "eight values after the command text";
    EXPECT_EQ(Eval("got[1][3]").AsInt(), 7);
    EXPECT_EQ(Eval("got[1][4]").AsInt(), -12);
    EXPECT_EQ(Eval("got[1][6]").AsBool(), true);
    EXPECT_EQ(Eval("got[1][10]").AsNumber(), 1.5);

    int nRetries = 0;
    Morvane::UI::UIHelper::ReconnectLobbyFail([&] { ++nRetries; });
    ASSERT_TRUE(m_state.DoString("got[2][3](); got[2][3]()").bOk) << "the script calls the retry back, later and twice";
    EXPECT_EQ(nRetries, 2);
}

TEST_F(UIClientTest, ErrorsCrossBothWaysWithTheirMessages) {
    ASSERT_TRUE(UIClient::Instance().StartUp(&m_state));
    {
        TestSupport::LogCapture log;
        ASSERT_TRUE(m_state.DoString("failNext = true").bOk);
        Morvane::UI::UIHelper::MatchEnd();  // a logged failure, not a crash
        EXPECT_TRUE(log.Contains("dispatcher broke"));
    }
    // A C++ exception in an exported function is a Lua error in the calling script.
    Lua::CallResult r = m_state.DoString(R"(
        local ok, err = pcall(function() return Morvane.UI.UIClient.Instance:LobbyNetSend(1201, "not json") end)
        return ok, err)");
    ASSERT_TRUE(r.bOk);
    EXPECT_EQ(r.values.at(0).AsBool(), false);
    EXPECT_NE(r.values.at(1).AsString().value_or("").find("not a JSON object"), std::string::npos);
}

TEST_F(UIClientTest, RoomerInfoAndConfigListsParseTheScriptsTexts) {
    ASSERT_TRUE(UIClient::Instance().StartUp(&m_state));
    struct Case { const char* szRoomer; std::string strName; int nHero; int nPet; };
    const Case kCases[] = {{"{'Ann', '12', '7'}", "Ann", 12, 7}, {"{'Ann'}", "Ann", -1, -1}, {"{'Ann', 'x'}", "Ann", 0, -1}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szRoomer);
        ASSERT_TRUE(m_state.DoString(std::string("roomer = ") + c.szRoomer).bOk);
        std::string strName;
        int nPet = -1, nHero = -1;
        UIClient::Instance().GetRoomerInfo("5", strName, nPet, nHero);
        EXPECT_EQ(strName, c.strName);
        EXPECT_EQ(nHero, c.nHero);
        EXPECT_EQ(nPet, c.nPet);
    }
    ASSERT_TRUE(m_state.DoString("config = {'3', 'a', '5'}").bOk);
    EXPECT_EQ(UIClient::Instance().GetConfigByKey(1), (std::vector<int>{3, 0, 5}));
    ASSERT_TRUE(m_state.DoString("config = nil").bOk);
    EXPECT_FALSE(UIClient::Instance().GetConfigByKey(1).has_value());
}

// -- command registry --

class SumCommand : public Morvane::UI::LuaCommand {
public:
    SumCommand() : LuaCommand("SumCommand") {}
    Lua::LuaValues Action(Lua::LuaArgs& L) override {
        const int64_t a = GetInt(L);
        const int64_t b = GetInt(L);
        return {Lua::LuaValue(static_cast<long long>(a + b))};
    }
};

TEST_F(UIClientTest, CommandEntryMakesCommandsOnceAndRewindsTheirCursor) {
    Morvane::UI::LuaCommandFactory::Add("Morvane.UI.SumCommand", [] { return std::make_unique<SumCommand>(); });
    ASSERT_TRUE(UIClient::Instance().StartUp(&m_state));
    TestSupport::LogCapture log;
    EXPECT_EQ(Eval("select('#', Morvane.UI.UIClient.LuaCommand('Debug'))").AsInt(), 0);
    auto pDebug = UIClient::Instance().FindLuaCommand("Debug");
    ASSERT_NE(pDebug, nullptr);
    EXPECT_EQ(pDebug->name(), "DebugCommand");
    EXPECT_EQ(Eval("select('#', Morvane.UI.UIClient.LuaCommand('Debug'))").AsInt(), 0);
    EXPECT_EQ(UIClient::Instance().FindLuaCommand("Debug"), pDebug) << "the second call reuses the object";
    EXPECT_TRUE(log.Contains("DebugCommand: debug break requested"));

    EXPECT_EQ(Eval("select('#', Morvane.UI.UIClient.LuaCommand('Nothing'))").AsInt(), 0);
    EXPECT_TRUE(log.Contains("Command type not found NothingCommand"));
    EXPECT_TRUE(log.Contains("command never registered:Nothing"));

    EXPECT_EQ(Eval("Morvane.UI.UIClient.LuaCommand('Sum', 2, 3)").AsInt(), 5);
    // A wrong argument is a Lua error with its message, and the next call reads from 2 again.
    Lua::CallResult r = m_state.DoString("return pcall(Morvane.UI.UIClient.LuaCommand, 'Sum', 1, 'x')");
    ASSERT_TRUE(r.bOk);
    EXPECT_EQ(r.values.at(0).AsBool(), false);
    EXPECT_NE(r.values.at(1).AsString().value_or("").find("number expected"), std::string::npos);
    EXPECT_EQ(Eval("Morvane.UI.UIClient.LuaCommand('Sum', 10, 20)").AsInt(), 30);

    UIClient::Instance().RegisterLuaCommand(std::make_shared<SumCommand>());
    UIClient::Instance().RegisterLuaCommand("Sum", std::make_shared<SumCommand>());
    EXPECT_TRUE(log.Contains("Duplicated Command:SumCommand"));
    UIClient::Instance().Dispose();
    EXPECT_EQ(UIClient::Instance().LuaCommandCount(), 0u);
}

}  // namespace
