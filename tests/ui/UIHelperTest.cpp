/*
 * Checks that each listed UIHelper notification reaches the Lua side as one call to the UI
 * dispatcher, with the exact command text first and the values after it in order. A table pairs
 * each command with a closure that sends it and a list of expected values. The main test sends one
 * row at a time to a recording Lua setup and compares what was recorded. A second test takes a
 * recorded callback and runs it, as a script would. The recorder is a singleton, so it is reset
 * before each test and cleared before each row.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/LuaUI.h"
#include "ui/UIClient.h"
#include "ui/UIHelper.h"

namespace {

using Morvane::UI::LuaArg;
using Morvane::UI::UIHelper;

// What the recording scripts must have received for one value: its Lua kind and, except for
// callbacks and scene handles, the value itself.
struct Want {
    // eKind decides which one of the fields below is compared; the others keep their defaults and
    // are ignored. Callback and Handle use none of them.
    enum Kind { Int, Float, Bool, Text, Callback, Handle } eKind = Int;
    int64_t n = 0;
    double f = 0;
    bool b = false;
    std::string s;
};
// The one-letter makers below build on this, so that a table row reads like the argument list it
// describes.
Want Make(Want::Kind eKind) {
    Want w;
    w.eKind = eKind;
    return w;
}
Want I(int64_t n) { Want w = Make(Want::Int); w.n = n; return w; }
Want F(double f) { Want w = Make(Want::Float); w.f = f; return w; }
Want B(bool b) { Want w = Make(Want::Bool); w.b = b; return w; }
Want S(std::string s) { Want w = Make(Want::Text); w.s = std::move(s); return w; }
Want C() { return Make(Want::Callback); }
// Carries no value: the handle is checked by kind alone, so a null pointer passes as long as it
// arrives as a Transform pointer.
Want H() { return Make(Want::Handle); }

// The kind is asserted before std::get reads the value, as std::get throws on the wrong
// alternative. A failed assert leaves this function only, so the caller still goes on to the
// remaining arguments of the row.
void ExpectArg(const LuaArg& got, const Want& want, size_t nIndex) {
    // Counts the command text as argument 1. The first value comes in with nIndex 1 and is
    // therefore reported as "argument 2".
    SCOPED_TRACE("argument " + std::to_string(nIndex + 1));
    switch (want.eKind) {
        case Want::Int:
            ASSERT_TRUE(std::holds_alternative<int64_t>(got)) << "an integral Lua number";
            EXPECT_EQ(std::get<int64_t>(got), want.n);
            break;
        case Want::Float:
            ASSERT_TRUE(std::holds_alternative<double>(got)) << "a Lua number with a fraction";
            // The table's floats, such as 0.5 or 1500.5, are exact in binary, so widening them to
            // double changes nothing. A new row with 0.1f would not equal 0.1 here, because the
            // float's rounding error survives the widening.
            EXPECT_DOUBLE_EQ(std::get<double>(got), want.f);
            break;
        case Want::Bool:
            ASSERT_TRUE(std::holds_alternative<bool>(got));
            EXPECT_EQ(std::get<bool>(got), want.b);
            break;
        case Want::Text:
            ASSERT_TRUE(std::holds_alternative<std::string>(got));
            EXPECT_EQ(std::get<std::string>(got), want.s);
            break;
        case Want::Callback:
            ASSERT_TRUE(std::holds_alternative<std::function<void()>>(got)) << "a function the script can call";
            break;
        case Want::Handle:
            EXPECT_TRUE(std::holds_alternative<Platform::Transform*>(got)) << "nil or a scene handle";
            break;
    }
}

// One row of the table. The command is written out in full because it cannot be derived from the
// method name: ShowLogin sends "CmdStartLogin", and PlayerAttributeSyncWithHP sends
// "CmdPlayerAttributeWithHP".
struct Case {
    const char* szCommand;
    // Stored as a closure so that nothing is sent while the table is built, only when the test
    // reaches the row.
    std::function<void()> fnSend;
    std::vector<Want> lstArgs;  // after the command text
};

// Every notification: its exact command text, how many values follow it, their kinds and
// values in order. Values that could be confused are chosen apart (unsigned above 2^31,
// negative ints, fractions for floats).
const std::vector<Case>& Cases() {
    static const std::vector<Case> kCases = {
        {"CmdReconnectLobbyFail", [] { UIHelper::ReconnectLobbyFail([] {}); }, {C()}},
        {"CmdReconnectBattleFail", [] { UIHelper::ReconnectBattleFail([] {}); }, {C()}},
        {"CmdReconnectLobbyTip", [] { UIHelper::ReconnectLobbyTip(true, 3); }, {B(true), I(3)}},
        {"CmdReconnectBattleTip", [] { UIHelper::ReconnectBattleTip(false, 2, 5); }, {B(false), I(2), I(5)}},
        {"CmdBeKicked", [] { UIHelper::BeKicked(); }, {}},
        {"CmdConnectBattleUnstableTip", [] { UIHelper::ConnectBattleUnstableTip(true); }, {B(true)}},
        {"CmdPMCommand", [] { UIHelper::PMCommand("addgold 5"); }, {S("addgold 5")}},
        {"CmdSDKLoginResult", [] { UIHelper::SDKLoginResult(-2); }, {I(-2)}},
        {"CmdSDKSyncUserBindInfo", [] { UIHelper::SDKSyncUserBindInfo("{}"); }, {S("{}")}},
        {"CmdSDKSyncComplianceState", [] { UIHelper::SDKSyncComplianceState(1, "ok"); }, {I(1), S("ok")}},
        {"CmdLoginHandShakeComplete", [] { UIHelper::LoginHandShakeComplete(); }, {}},
        {"CmdHiddenUI", [] { UIHelper::CommandHiddenUI(); }, {}},
        {"CmdMatchLoadingBegin", [] { UIHelper::MatchLoadingBegin(); }, {}},
        {"CmdMatchReconnect", [] { UIHelper::MatchReconnect(); }, {}},
        {"CmdUpdateMatchLoadingProgress", [] { UIHelper::UpdateMatchLoadingProgress("ActionStepBegin", 0.5f); },
         {S("ActionStepBegin"), F(0.5)}},
        {"CmdMatchUserTokenFail", [] { UIHelper::MatchUserTokenFail(); }, {}},
        {"CmdMatchStart", [] { UIHelper::MatchStart(180); }, {I(180)}},
        {"CmdBattleResult", [] { UIHelper::BattleResult(true, 4000000000u); }, {B(true), I(4000000000)}},
        {"CmdMatchEnd", [] { UIHelper::MatchEnd(); }, {}},
        {"CmdMatchLoaded", [] { UIHelper::MatchLoaded(); }, {}},
        {"CmdPlayerCreate", [] { UIHelper::PlayerCreate(4000000001u, -1, 2); }, {I(4000000001), I(-1), I(2)}},
        {"CmdPlayerRemove", [] { UIHelper::PlayerRemove(7); }, {I(7)}},
        {"CmdPlayerTakeAlive", [] { UIHelper::PlayerTakeAlive(7); }, {I(7)}},
        {"CmdPlayerTakeDead", [] { UIHelper::PlayerTakeDead(7, 2.5f); }, {I(7), F(2.5)}},
        {"CmdPlayerTakeDamage", [] { UIHelper::PlayerTakeDamage(7, -12, 3001, true, nullptr, 9, false, 1.25f); },
         {I(7), I(-12), I(3001), B(true), H(), I(9), B(false), F(1.25)}},
        {"CmdPlayerAttributeSync", [] { UIHelper::PlayerAttributeSync(7, 6, 0.75f); }, {I(7), I(6), F(0.75)}},
        {"CmdPlayerAttributeWithHP", [] { UIHelper::PlayerAttributeSyncWithHP(7, 10.5f, 99.5f); }, {I(7), F(10.5), F(99.5)}},
        {"CmdPlayerAttributeWithLitteEnergy", [] { UIHelper::PlayerAttributeSyncWithLitteEnergy(7, 2, 0.5f, 3, 1.5f); },
         {I(7), I(2), F(0.5), I(3), F(1.5)}},
        {"CmdPlayerAttributeWithLitteEnergySpeed", [] { UIHelper::PlayerAttributeSyncWithLitteEnergySpeed(7, 1.5f); }, {I(7), F(1.5)}},
        {"CmdPlayerAttributeSyncWithBigAngry", [] { UIHelper::PlayerAttributeSyncWithBigAngry(7, 40.5f, 100, 4); },
         {I(7), F(40.5), I(100), I(4)}},
        {"CmdPlayerAttributeSyncWithProtect", [] { UIHelper::PlayerAttributeSyncWithProtect(7, 3.5f, 8.5f); }, {I(7), F(3.5), F(8.5)}},
        {"CmdSyncSkillCD", [] { UIHelper::SyncSkillCD(3001, 1500.5f); }, {I(3001), F(1500.5)}},
        {"CmdPlayerDebug", [] { UIHelper::PlayerDebug(); }, {}},
        {"CmdSkillInfo", [] { UIHelper::SyncSkillInfo(3001, -1, 3003); }, {I(3001), I(-1), I(3003)}},
        {"CmdSyncSkillCastTime", [] { UIHelper::SyncSkillCastTime(12, 0.25f); }, {I(12), F(0.25)}},
        {"CmdSyncSkillCastTimeCancel", [] { UIHelper::SyncSkillCastTimeCancel(12); }, {I(12)}},
        {"CmdSyncKillEvent", [] { UIHelper::SyncKillEvent(1, 2, 1, -3, 4000000002u); }, {I(1), I(2), I(1), I(-3), I(4000000002)}},
        {"CmdSyncHeroKillEvent", [] { UIHelper::SyncHeroKillEvent(3); }, {I(3)}},
        {"CmdCastSkillFail", [] { UIHelper::CastSkillFail(7, 2); }, {I(7), I(2)}},
        {"CmdSyncBattleModData", [] { UIHelper::SyncBattleModData(5, -6, 2); }, {I(5), I(-6), I(2)}},
        {"CmdStartBattleGemWinTimer", [] { UIHelper::StartBattleGemWinTimer(1, 15, 2); }, {I(1), I(15), I(2)}},
        {"CmdCancelBattleGemWinTimer", [] { UIHelper::CancelBattleGemWinTimer(2, 0, 1); }, {I(2), I(0), I(1)}},
        {"CmdDestroyAll", [] { UIHelper::DestroyAll(); }, {}},
        {"CmdStartLogin", [] { UIHelper::ShowLogin(false, 3); }, {B(false), I(3)}},
        {"CmdStartLobby", [] { UIHelper::ShowLobby(); }, {}},
        {"CmdAgreementSignResult", [] { UIHelper::AgreementSignResult(1, "t", "m", "a", "i"); }, {I(1), S("t"), S("m"), S("a"), S("i")}},
        {"CmdPayResult", [] { UIHelper::PayResult(2, "tip", "acct"); }, {I(2), S("tip"), S("acct")}},
        {"CmdServerAction", [] { UIHelper::ServerAction(-4, 4000000003u, 5, 6); }, {I(-4), I(4000000003), I(5), I(6)}},
        {"CmdNewbieGuideMoveToTargetPosDone", [] { UIHelper::NewbieGuideMoveToTargetPosDone(); }, {}},
        {"CmdVirtualLocalPlayerCastSkillDone", [] { UIHelper::VirtualLocalPlayerCastSkillDone(3002); }, {I(3002)}},
    };
    return kCases;
}

class UIHelperTest : public ::testing::Test {
protected:
    // The recorder is shared by the whole test program, so each test starts it afresh and stops it
    // afterwards.
    void SetUp() override { Morvane::Test::LuaUI::Instance().ResetForTest(); }
    void TearDown() override { Morvane::Test::LuaUI::Instance().Stop(); }
};

TEST_F(UIHelperTest, EveryNotificationIsOneDispatcherCallWithItsExactTextAndValues) {
    auto& ui = Morvane::Test::LuaUI::Instance();
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.szCommand);
        // Without this, calls recorded for earlier rows would still be there and the count of
        // exactly one would fail from the second row on.
        ui.ClearCalls();
        c.fnSend();
        const auto& calls = ui.Calls();
        // This assert sits in the test body, so a wrong count ends the whole test, not just the
        // row. It also guards the calls[0] reads below.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].strFunction, "UIManager.Command");
        EXPECT_EQ(calls[0].CommandName(), c.szCommand);
        // The added one is the command text in args[0]. For "CmdMatchStart" that means two
        // arguments, the text and 180. The size has to be asserted first, since the loop reads
        // args[i + 1] without a bounds check.
        ASSERT_EQ(calls[0].args.size(), c.lstArgs.size() + 1) << "the command text, then exactly these values";
        for (size_t i = 0; i < c.lstArgs.size(); ++i) ExpectArg(calls[0].args[i + 1], c.lstArgs[i], i + 1);
    }
}

TEST_F(UIHelperTest, ARetryClosureRunsEveryTimeTheScriptInvokesIt) {
    auto& ui = Morvane::Test::LuaUI::Instance();
    ui.ClearCalls();
    int nRetries = 0;
    // The closure refers to nRetries by reference, which is fine as the variable outlives both
    // calls made below.
    UIHelper::ReconnectBattleFail([&nRetries] { ++nRetries; });
    // Holds its own copy of the recorded calls, so the reference to the closure taken from it
    // stays valid while the closure runs.
    auto calls = ui.CommandsNamed("CmdReconnectBattleFail");
    ASSERT_EQ(calls.size(), 1u);
    // Index 1 is the first value after the command text. If it arrived as another kind, std::get
    // would throw and the test would fail here.
    auto& fn = std::get<std::function<void()>>(calls[0].args[1]);
    fn();
    // The second call shows that the first did not use the closure up: a script may retry again
    // after a failed attempt, and each call has to count.
    fn();
    EXPECT_EQ(nRetries, 2);
}

}  // namespace
