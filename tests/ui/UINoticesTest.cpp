/*
 * Sends notices and queries from the game's side and checks which script function each one ends
 * in. A call goes through Engine::Notices() or straight to UIClient, and LuaUI plays the script
 * host: it lists the calls made and hands back results set beforehand. The tests share that one
 * host, so they clear its call list before each step whose calls they count. Two tests walk tables
 * of names and lambdas, and the last one also holds its table against the facade's own list of
 * script functions.
 */
#include "ui/UINotices.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "platform/engine/Vector2.h"
#include "support/LuaUI.h"
#include "ui/UIClient.h"

namespace {

using Morvane::Test::LuaUI;
using Morvane::UI::LuaArg;

// The host is a singleton, so what one test leaves in it could reach the next; the reset before
// and the stop after each test keep them apart.
class UINoticesTest : public ::testing::Test {
protected:
    void SetUp() override { LuaUI::Instance().ResetForTest(); }  // installs the interface's notices
    void TearDown() override { LuaUI::Instance().Stop(); }
};

// Each notice the game sends through the installed notices reaches the scripts once, as the
// UIHelper command of its name (UIHelperTest checks the values of each command).
TEST_F(UINoticesTest, EveryNoticeReachesTheScriptsAsItsCommand) {
    // The cases below only make sense if the installed receiver is the UINotices singleton, so a
    // mismatch ends the test here instead of failing once per command.
    ASSERT_EQ(&Engine::Notices(), &Morvane::UI::UINotices::Instance());
    // Each lambda takes the INotices interface, not UINotices, so a case makes the same virtual
    // call as the game does.
    struct Case { const char* szCommand; std::function<void(Engine::INotices&)> fnSend; };
    // The expected names are spelled out because they can't be derived from the method names:
    // CommandHiddenUI sends CmdHiddenUI, SyncSkillInfo sends CmdSkillInfo and ShowLogin sends
    // CmdStartLogin. The argument values are fillers, since only the command name is compared. A
    // new notice needs its own row, as nothing in this test detects a missing one.
    const Case kCases[] = {
        {"CmdReconnectLobbyFail", [](Engine::INotices& n) { n.ReconnectLobbyFail([] {}); }},
        {"CmdReconnectBattleFail", [](Engine::INotices& n) { n.ReconnectBattleFail([] {}); }},
        {"CmdReconnectLobbyTip", [](Engine::INotices& n) { n.ReconnectLobbyTip(true, 1); }},
        {"CmdReconnectBattleTip", [](Engine::INotices& n) { n.ReconnectBattleTip(true, 1, 1); }},
        {"CmdBeKicked", [](Engine::INotices& n) { n.BeKicked(); }},
        {"CmdConnectBattleUnstableTip", [](Engine::INotices& n) { n.ConnectBattleUnstableTip(true); }},
        {"CmdPMCommand", [](Engine::INotices& n) { n.PMCommand("x"); }},
        {"CmdLoginHandShakeComplete", [](Engine::INotices& n) { n.LoginHandShakeComplete(); }},
        {"CmdHiddenUI", [](Engine::INotices& n) { n.CommandHiddenUI(); }},
        {"CmdMatchLoadingBegin", [](Engine::INotices& n) { n.MatchLoadingBegin(); }},
        {"CmdMatchReconnect", [](Engine::INotices& n) { n.MatchReconnect(); }},
        {"CmdUpdateMatchLoadingProgress", [](Engine::INotices& n) { n.UpdateMatchLoadingProgress("x", 1.5f); }},
        {"CmdMatchUserTokenFail", [](Engine::INotices& n) { n.MatchUserTokenFail(); }},
        {"CmdMatchStart", [](Engine::INotices& n) { n.MatchStart(1); }},
        {"CmdBattleResult", [](Engine::INotices& n) { n.BattleResult(true, 1); }},
        {"CmdMatchEnd", [](Engine::INotices& n) { n.MatchEnd(); }},
        {"CmdMatchLoaded", [](Engine::INotices& n) { n.MatchLoaded(); }},
        {"CmdPlayerCreate", [](Engine::INotices& n) { n.PlayerCreate(1, 1, 1); }},
        {"CmdPlayerRemove", [](Engine::INotices& n) { n.PlayerRemove(1); }},
        {"CmdPlayerTakeAlive", [](Engine::INotices& n) { n.PlayerTakeAlive(1); }},
        {"CmdPlayerTakeDead", [](Engine::INotices& n) { n.PlayerTakeDead(1, 1.5f); }},
        {"CmdPlayerTakeDamage", [](Engine::INotices& n) { n.PlayerTakeDamage(1, 1, 1, true, nullptr, 1, true, 1.5f); }},
        {"CmdPlayerAttributeSync", [](Engine::INotices& n) { n.PlayerAttributeSync(1, 1, 1.5f); }},
        {"CmdPlayerAttributeWithHP", [](Engine::INotices& n) { n.PlayerAttributeSyncWithHP(1, 1.5f, 1.5f); }},
        {"CmdPlayerAttributeWithLitteEnergy", [](Engine::INotices& n) { n.PlayerAttributeSyncWithLitteEnergy(1, 1, 1.5f, 1, 1.5f); }},
        {"CmdPlayerAttributeWithLitteEnergySpeed", [](Engine::INotices& n) { n.PlayerAttributeSyncWithLitteEnergySpeed(1, 1.5f); }},
        {"CmdPlayerAttributeSyncWithBigAngry", [](Engine::INotices& n) { n.PlayerAttributeSyncWithBigAngry(1, 1.5f, 1, 1); }},
        {"CmdPlayerAttributeSyncWithProtect", [](Engine::INotices& n) { n.PlayerAttributeSyncWithProtect(1, 1.5f, 1.5f); }},
        {"CmdSyncSkillCD", [](Engine::INotices& n) { n.SyncSkillCD(1, 1.5f); }},
        {"CmdPlayerDebug", [](Engine::INotices& n) { n.PlayerDebug(); }},
        {"CmdSkillInfo", [](Engine::INotices& n) { n.SyncSkillInfo(1, 1, 1); }},
        {"CmdSyncSkillCastTime", [](Engine::INotices& n) { n.SyncSkillCastTime(1, 1.5f); }},
        {"CmdSyncSkillCastTimeCancel", [](Engine::INotices& n) { n.SyncSkillCastTimeCancel(1); }},
        {"CmdSyncKillEvent", [](Engine::INotices& n) { n.SyncKillEvent(1, 1, 1, 1, 1); }},
        {"CmdSyncHeroKillEvent", [](Engine::INotices& n) { n.SyncHeroKillEvent(1); }},
        {"CmdCastSkillFail", [](Engine::INotices& n) { n.CastSkillFail(1, 1); }},
        {"CmdSyncBattleModData", [](Engine::INotices& n) { n.SyncBattleModData(1, 1, 1); }},
        {"CmdStartBattleGemWinTimer", [](Engine::INotices& n) { n.StartBattleGemWinTimer(1, 1, 1); }},
        {"CmdCancelBattleGemWinTimer", [](Engine::INotices& n) { n.CancelBattleGemWinTimer(1, 1, 1); }},
        {"CmdStartLogin", [](Engine::INotices& n) { n.ShowLogin(true, 1); }},
        {"CmdStartLobby", [](Engine::INotices& n) { n.ShowLobby(); }},
        {"CmdServerAction", [](Engine::INotices& n) { n.ServerAction(1, 1, 1, 1); }},
        {"CmdNewbieGuideMoveToTargetPosDone", [](Engine::INotices& n) { n.NewbieGuideMoveToTargetPosDone(); }},
        {"CmdVirtualLocalPlayerCastSkillDone", [](Engine::INotices& n) { n.VirtualLocalPlayerCastSkillDone(1); }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szCommand);
        // Without this the second case would find two calls in the list, its own and the first
        // case's.
        LuaUI::Instance().ClearCalls();
        c.fnSend(Engine::Notices());
        const auto& calls = LuaUI::Instance().Calls();
        // This has to be an ASSERT, because calls[0] is read next and an empty list has no such
        // element.
        ASSERT_EQ(calls.size(), 1u);
        // All the notices share this one script function; what tells them apart is the command
        // name carried by the call.
        EXPECT_EQ(calls[0].strFunction, "UIManager.Command");
        EXPECT_EQ(calls[0].CommandName(), c.szCommand);
    }
}

TEST_F(UINoticesTest, QueriesAndCallsGoToTheFacade) {
    // The answers must be in place before the queries run. Each value differs from the others, so
    // a query wired to the wrong function can't pass by chance.
    LuaUI::Instance().SetLuaResult("UIManager.GetRoleID", LuaArg(std::string("role-7")));
    LuaUI::Instance().SetLuaResult("UIManager.GetRoomID", LuaArg(std::string("room-3")));
    LuaUI::Instance().SetLuaResult("UIManager.GetLobbyVersion", LuaArg(true));
    EXPECT_EQ(Engine::Notices().GetRoleID(), "role-7");
    EXPECT_EQ(Engine::Notices().GetRoomID(), "room-3");
    EXPECT_TRUE(Engine::Notices().GetLobbyVersion(2));

    // The queries above are script calls too and are recorded as such, so they are dropped before
    // the two messages are counted.
    LuaUI::Instance().ClearCalls();
    Engine::Notices().OnLobbyNetMsg(1002, std::string("{\"a\":1}"));
    // This overload takes parsed JSON where the one above takes text. Both must end in the same
    // script function with the body as text.
    Engine::Notices().OnLobbyNetMsg(1003, nlohmann::ordered_json::parse("{\"b\":2}"));
    const auto& calls = LuaUI::Instance().Calls();
    ASSERT_EQ(calls.size(), 2u);
    for (const auto& call : calls) EXPECT_EQ(call.strFunction, "UIManager.OnNetMsg");
    ASSERT_EQ(calls[1].args.size(), 2u);
    // The message id travels as a 64-bit integer and the body as compact JSON without spaces.
    // std::get throws if the argument holds another type, which also fails the test.
    EXPECT_EQ(std::get<int64_t>(calls[1].args[0]), 1003);
    EXPECT_EQ(std::get<std::string>(calls[1].args[1]), "{\"b\":2}");
}


// Every script function the facade looks up at start is the one its own call reaches: a name
// paired with another call's member would send that call to the wrong script.
TEST_F(UINoticesTest, EachFacadeCallReachesTheScriptFunctionOfItsName) {
    Morvane::UI::UIClient& ui = Morvane::UI::UIClient::Instance();
    struct Case { const char* szFunction; std::function<void()> fnCall; };
    const Case kCases[] = {
        {"UIManager.Command", [&] { ui.SendCommand("CmdMatchEnd", {}); }},
        {"UIManager.OnNetMsg", [&] { ui.OnLobbyNetMsg(1002, std::string("{}")); }},
        {"UIManager.OnApplicationPause", [&] { ui.OnApplicationPause(true); }},
        {"UIManager.GetLobbyVersion", [&] { ui.GetLobbyVersion(2); }},
        {"UIManager.InitLanguage", [&] { ui.InitLanguage("en"); }},
        {"UIManager.GetRoleID", [&] { ui.GetRoleID(); }},
        {"UIManager.GetRoomID", [&] { ui.GetRoomID(); }},
        {"UIManager.GetStringByKey", [&] { ui.GetStringByKey(1); }},
        {"UIManager.GetConfigByKey", [&] { ui.GetConfigByKey(1); }},
        {"UIManager.GetConfigData1ByKey", [&] { ui.GetConfigData1ByKey(1); }},
        {"UIManager.GetConfigData2ByKey", [&] { ui.GetConfigData2ByKey(1); }},
        {"UIManager.GetConfigData3ByKey", [&] { ui.GetConfigData3ByKey(1); }},
        {"UIManager.Toast", [&] { ui.Toast("x"); }},
        {"UIManager.ToastByKey", [&] { ui.ToastByKey(1); }},
        {"UIManager.MessageBoxSingle", [&] { ui.MessageBoxSingle("t", "m", "b", false, nullptr, nullptr); }},
        {"UIManager.MessageBoxDouble", [&] { ui.MessageBoxDouble("t", "m", "a", "b", false, nullptr, nullptr, nullptr); }},
        {"UIManager.PlayerPosSync", [&] { ui.PlayerPosSync(1, Platform::Vector2(1.f, 2.f), 0); }},
        {"RoomManager.GetCurrRoomerInfoByID", [&] {
             // GetRoomerInfo answers through these out parameters. Their values aren't checked
             // here, only that the call was made.
             std::string strName;
             int nPet = 0, nHero = 0;
             ui.GetRoomerInfo("7", strName, nPet, nHero);
         }},
    };
    std::set<std::string> covered;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szFunction);
        LuaUI::Instance().ClearCalls();
        c.fnCall();
        const auto& calls = LuaUI::Instance().Calls();
        // A failure here leaves the whole test, so the coverage check after the loop is reached
        // only when each case made exactly one call.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].strFunction, c.szFunction);
        covered.insert(c.szFunction);
    }
    // Comparing sets ignores order and works both ways: a function the facade lists but no case
    // covers fails, and so does a case whose function isn't listed. Adding a script function to
    // the facade therefore means adding a row above.
    const auto names = Morvane::UI::UIClient::ScriptFunctions();
    EXPECT_EQ(covered, std::set<std::string>(names.begin(), names.end()));
}

}  // namespace
