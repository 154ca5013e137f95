/*
 * Runs the battle game mode through a match: choosing the mode by room type, counting down the
 * time, entering, starting, announcing the result and ending. The tests drive a world frame by
 * frame and read the commands the game sends to the interface as text. An end goes in two steps:
 * OnPVPMatchEnd sends the result at once and arms a timer, and half a second later the match state
 * changes, CmdMatchEnd goes out and the battle link closes. Several tests leave the world or call
 * the end again inside that half second, as the timer must neither outlive its mode nor end a
 * match twice.
 */
#include "world/BattleGameMode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "actors/AnimatorComponent.h"
#include "actors/Pawn.h"
#include "core/TimerManager.h"
#include "net/HeartBeatBase.h"
#include "platform/bs/RtsPlugins.h"
#include "platform/bs/RtsSimulation.h"
#include "platform/lua/LuaState.h"
#include "ui/UIInterface.h"
#include "support/BattleWorld.h"
#include "util/ClassRegistry.h"
#include "world/RTSModule.h"
#include "world/WorldClasses.h"

namespace {

using BattleTest::BattleWorld;
using Engine::MatchState;
using Engine::NetMode;

TEST(BattleGameModeByID, EachRoomTypeHasItsMode) {
    // Has to come first: the modes are created by name from the registry below, and a name that is
    // not registered could not be made.
    Engine::RegisterWorldClasses();
    struct Case { int nRoom; const char* szClass; int nRoomType; };
    // Room types without a mode of their own, here 105, 0 and -1, fall back to the plain mode,
    // which reports room type 0 and not the number asked for.
    const Case kCases[] = {
        {100, "BattleBountyHunterGameMode", 100}, {101, "BattleGemCollectGameMode", 101},
        {102, "BattleSingleChampionGameMode", 102}, {103, "BattleDoubleChampionGameMode", 103},
        {105, "BattleGameMode", 0}, {0, "BattleGameMode", 0}, {-1, "BattleGameMode", 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.nRoom);
        EXPECT_STREQ(BattleGameMode::GetBattleGameModeByID(c.nRoom), c.szClass);
        EXPECT_STREQ(Engine::GameInstance::BattleGameModeForRoom(c.nRoom), c.szClass);
        std::unique_ptr<Engine::GameModeBase> pMode = Engine::ClassRegistry<Engine::GameModeBase>::Create(c.szClass);
        ASSERT_NE(pMode, nullptr);
        ASSERT_NE(pMode->AsBattleGameMode(), nullptr);
        EXPECT_EQ(pMode->AsBattleGameMode()->GetRoomType(), c.nRoomType);
    }
}

// All on the one millisecond clock: the server's lengths and passed times are milliseconds.
TEST(BattleGameModeClock, TimeLeftInWholeSeconds) {
    Platform::Time::Reset();
    Platform::Time::AdvanceRealtime(1000);  // a clock that is not at 0
    struct Case { const char* strName; int nTotal; int nPassed; double fLater; int nLeft; };
    // The time left is the length minus the time passed, cut down to whole seconds and kept
    // between 0 and the length. Half a second into 180000 ms leaves 179500, shown as 179. A begin
    // 30 seconds ahead would give 210 and is held at 180.
    const Case kCases[] = {
        {"fresh match", 180000, 0, 0, 180},
        {"short match", 1500, 0, 0, 1},
        {"joined after a minute", 180000, 60000, 0, 120},
        {"half a second later", 180000, 0, 0.5, 179},
        {"a minute later", 180000, 60000, 60, 60},
        {"past the end", 180000, 0, 200, 0},
        {"passed more than the length", 1000, 5000, 0, 0},
        {"begin in the future (clock reading ahead)", 180000, -30000, 0, 180},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        BattleGameMode mode;
        mode.SetMathTotalTime(c.nTotal);
        // Takes the time already passed at this moment, not a clock reading, so time that goes by
        // after the call adds to it. In "a minute later", 60 seconds passed before and 60 after
        // leave 60 of 180. The rows can therefore share a clock that keeps running.
        mode.SetMathBeginTime(c.nPassed);
        Platform::Time::AdvanceRealtime(c.fLater);
        EXPECT_EQ(mode.GetLeftTime(), c.nLeft);
    }
    Platform::Time::Reset();
}

class BattleModeTest : public BattleWorld {};

TEST_F(BattleModeTest, OnlineMatchFromEntryToEnd) {
    // NM_SERVER is the online match, with heart beat and simulation. The tutorial test below
    // enters with NM_CLIENT.
    ASSERT_NE(Enter("BattleGameMode", NetMode::NM_SERVER), nullptr);
    BattleGameMode* pMode = Mode();
    ASSERT_NE(pMode, nullptr);
    EXPECT_EQ(pMode->GetMatchState(), MatchState::WaitingToStart);
    // Mask and distance field belong to the map, here m1, while the fog file is a common one.
    EXPECT_EQ(pMode->MaskPath(), env.UpdatePath() + "/mapmask/m1.mask");
    EXPECT_EQ(pMode->FogPath(), env.UpdatePath() + "/mapmask/common.fog");
    EXPECT_EQ(pMode->SdfPath(), env.UpdatePath() + "/mapmask/m1.sdf");
    ASSERT_NE(pMode->RTSModule(), nullptr);
    EXPECT_EQ(RTS::RTSModule::Instance(), pMode->RTSModule());
    EXPECT_TRUE(pMode->RTSModule()->IsStarted());
    NetDriver::HeartBeatBase* pBeat = Battle()->HeartBeat();
    ASSERT_NE(pBeat, nullptr);
    EXPECT_EQ(pBeat->Interval(), 1.f);
    EXPECT_EQ(pBeat->TimeOut(), 1.f);
    EXPECT_FALSE(pBeat->IsStarted()) << "the heart beat waits for the match";
    ASSERT_NE(ConnectBattle(), nullptr);

    // Before the start the simulation is not stepped: no frame at all.
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_EQ(pMode->GetMatchState(), MatchState::WaitingToStart) << "only the server starts the match";
    EXPECT_EQ(Rts_Simulation().CurrentFrame(), 0u);

    pMode->heroCamp = 1;
    pMode->SetMathTotalTime(180000);
    // The length of 180000 ms less the 60000 already passed leaves the 120 seconds that
    // CmdMatchStart has to carry.
    pMode->SetMathBeginTime(60000);
    // Takes out the commands recorded while entering, so the next call sees only what StartMatch
    // sends.
    Told();
    pMode->StartMatch();
    EXPECT_EQ(pMode->GetMatchState(), MatchState::InProgress);
    EXPECT_EQ(Told("CmdMatch"), std::vector<std::string>{"CmdMatchStart(120)"});
    EXPECT_TRUE(pBeat->IsStarted());
    EXPECT_TRUE(FramesUntil([&] { return pMode->RTSModule()->CurFrame() >= 3; }, 100)) << "stepped every frame of the match";

    // The local camp is 1, so a win by camp 1 is reported as true. The 7 is passed on unchanged in
    // the result command.
    pMode->OnPVPMatchEnd(1, 7);
    EXPECT_EQ(Told("CmdBattle"), std::vector<std::string>{"CmdBattleResult(true, 7)"});
    EXPECT_EQ(pMode->GetMatchState(), MatchState::InProgress) << "the result shows half a second before the end";
    // A quarter second is less than the delay, so the match must still be running after this
    // frame.
    Frame(0.25f);
    EXPECT_EQ(pMode->GetMatchState(), MatchState::InProgress);
    EXPECT_TRUE(FramesUntil([&] { return pMode->GetMatchState() == MatchState::WaitingPostMatch; }, 10, 0.25f));
    EXPECT_EQ(Told("CmdMatch"), std::vector<std::string>{"CmdMatchEnd()"});
    EXPECT_FALSE(Battle()->IsConnected()) << "the battle link is closed";
    EXPECT_EQ(Battle()->socket(), nullptr);
    EXPECT_TRUE(pMode->RTSModule()->OnFrameCallBack.Empty()) << "the frame gate is unhooked";
    // Remember the frame reached at the end. Ten more world frames must not move it, though the
    // module still exists.
    const uint32_t nFrame = Rts_Simulation().CurrentFrame();
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_EQ(Rts_Simulation().CurrentFrame(), nFrame) << "no step after the end";
}

TEST_F(BattleModeTest, TheTutorialNeverStepsTheSimulationNorBeats) {
    ASSERT_NE(Enter("BattleGameMode", NetMode::NM_CLIENT), nullptr);
    BattleGameMode* pMode = Mode();
    ASSERT_NE(pMode, nullptr);
    EXPECT_TRUE(pMode->RTSModule()->IsStarted()) << "the map is loaded all the same";
    ASSERT_NE(Battle()->HeartBeat(), nullptr);
    // Long enough for a simulation that was stepped by mistake to show at least one frame.
    for (int i = 0; i < 120; ++i) Frame();
    EXPECT_EQ(pMode->GetMatchState(), MatchState::WaitingToStart);
    EXPECT_EQ(Rts_Simulation().CurrentFrame(), 0u) << "no Rts_Update in the tutorial";
    EXPECT_EQ(pMode->RTSModule()->CurFrame(), 0u);
    EXPECT_EQ(Battle()->HeartBeat()->Interval(), 0.f) << "no heart beat set up";
    EXPECT_FALSE(Battle()->HeartBeat()->IsStarted());
    EXPECT_TRUE(Commands("CmdMatchStart").empty());
}

// Mask and fog are required, and without either the module does not start. The distance field is
// optional: its absence is logged and the module starts all the same. In no case does entering the
// world fail.
TEST_F(BattleModeTest, MissingMapFilesAreLoggedAndLeaveTheirPathEmpty) {
    struct Case { const char* strName; int nMap; const char* szRemove; std::vector<std::string> wantLogs; bool bStarted; };
    const std::vector<Case> kCases = {
        {"no map row", 77, nullptr, {"mapconfig not exist!!! 77", "CheckFile Cannot find mask file "}, false},
        {"no mask", kMapID, "mapmask/m1.mask", {"mapmask file not exist!!! mapmask/m1.mask ", "CheckFile Cannot find mask file "}, false},
        {"no fog", kMapID, "mapmask/common.fog", {"mapfog file not exist!!! ", "CheckFile Cannot find fog file "}, false},
        {"no distance field", kMapID, "mapmask/m1.sdf", {"sdf file not exist!!! mapmask/m1.sdf "}, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        // Rebuilds the fixture for each row, since the file taken away in one row has to be back
        // for the next. The last row relies on this: it starts only if mask and fog are there
        // again.
        TearDown();
        SetUp();
        // Has to happen before Enter, because the mode looks for the files while the world is
        // being entered.
        if (c.szRemove != nullptr) std::filesystem::remove(env.UpdatePath() + "/" + c.szRemove);
        TestSupport::LogCapture caseLog;
        ASSERT_NE(Enter("BattleGameMode", NetMode::NM_SERVER, c.nMap), nullptr);
        for (const std::string& strLine : c.wantLogs) EXPECT_TRUE(caseLog.Contains(strLine)) << strLine;
        EXPECT_EQ(Mode()->RTSModule()->IsStarted(), c.bStarted);
        EXPECT_EQ(Mode()->GetMatchState(), MatchState::WaitingToStart);
    }
}

// Local player 7 (camp 1, alive), teammate 8 (camp 1, dead), enemy 9 (camp 2, alive).
TEST_F(BattleModeTest, WinAndLoseMatrix) {
    struct Case { const char* szMode; uint32_t nWinCamp; bool bWin; const char* szLocal; const char* szEnemy; };
    // The winning camp is compared with heroCamp, which is 1, for the flag in the command. The
    // triggers go by each pawn's own camp, so the enemy plays the opposite of the local player.
    // The single champion mode sends the result but sets no trigger, which the null entries stand
    // for.
    const Case kCases[] = {
        {"BattleGameMode", 1, true, "win", "lose"},
        {"BattleGameMode", 2, false, "lose", "win"},
        {"BattleBountyHunterGameMode", 2, false, "lose", "win"},
        {"BattleDoubleChampionGameMode", 1, true, "win", "lose"},
        {"BattleSingleChampionGameMode", 1, true, nullptr, nullptr},
        {"BattleSingleChampionGameMode", 3, false, nullptr, nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.szMode) + " won by " + std::to_string(c.nWinCamp));
        TearDown();
        SetUp();
        ASSERT_NE(Enter(c.szMode, NetMode::NM_SERVER), nullptr);
        Mode()->heroCamp = 1;
        Engine::Vehicle* pLocal = MakePlayer(7, 1);
        Engine::Vehicle* pMate = MakePlayer(8, 1);
        Engine::Vehicle* pEnemy = MakePlayer(9, 2);
        ASSERT_TRUE(pLocal && pMate && pEnemy);
        AnswerModels();
        // The teammate must be dead before the match ends, because the triggers are set while the
        // end is handled.
        pMate->TakeDead(3);
        Told();
        Mode()->OnPVPMatchEnd(c.nWinCamp, 2);
        EXPECT_EQ(Told("CmdBattleResult"), std::vector<std::string>{std::string("CmdBattleResult(") + (c.bWin ? "true" : "false") + ", 2)"});
        // False means either that the trigger is not set or that the pawn has no animator.
        auto Pending = [](Engine::Vehicle* p, const char* szTrigger) {
            Platform::Animator* pAnimator = p->GetAnimComp() ? p->GetAnimComp()->GetAnimator() : nullptr;
            return pAnimator != nullptr && pAnimator->IsTriggerPending(szTrigger);
        };
        // Both triggers are checked on each pawn, so setting the wrong one fails as well as
        // setting none.
        for (const char* szTrigger : {"win", "lose"}) {
            SCOPED_TRACE(szTrigger);
            EXPECT_EQ(Pending(pLocal, szTrigger), c.szLocal != nullptr && std::string(c.szLocal) == szTrigger);
            EXPECT_EQ(Pending(pEnemy, szTrigger), c.szEnemy != nullptr && std::string(c.szEnemy) == szTrigger);
            EXPECT_FALSE(Pending(pMate, szTrigger)) << "a dead pawn plays nothing";
        }
    }
}

TEST_F(BattleModeTest, ASecondMatchEndEndsTheMatchOnce) {
    ASSERT_NE(Enter("BattleGameMode", NetMode::NM_SERVER), nullptr);
    ConnectBattle();
    Mode()->StartMatch();
    Mode()->OnPVPMatchEnd(1, 0);
    // Puts 0.3 seconds between the calls: the first timer is due at 0.5 and the second at 0.8, so
    // they fire in different frames.
    Frame(0.3f);
    Mode()->OnPVPMatchEnd(1, 0);  // the second arms a second timer
    EXPECT_TRUE(FramesUntil([&] { return Mode()->GetMatchState() == MatchState::WaitingPostMatch; }, 10, 0.25f));
    // Another full second carries the match past the second timer. Both calls send their result,
    // but only the first timer may send CmdMatchEnd.
    for (int i = 0; i < 4; ++i) Frame(0.25f);
    EXPECT_EQ(Commands("CmdBattleResult").size(), 2u);
    EXPECT_EQ(Commands("CmdMatchEnd").size(), 1u) << "the second EndMatch finds the match ended";
}

// The interface leaves the battle on the match-end notice, and that notice goes out from inside
// the mode's own match-end handling: the switch disposes the mode while its call is still
// running, so the mode must stay until its world goes.
TEST_F(BattleModeTest, LeavingTheBattleOnTheMatchEndNoticeFromInsideTheModesEndHandling) {
    ASSERT_NE(Enter("BattleGameMode", NetMode::NM_SERVER), nullptr);
    ASSERT_NE(ConnectBattle(), nullptr);
    // Kept for comparison only. The old world may be gone once the switch has happened, so it must
    // not be used through this pointer.
    Engine::World* pBattle = World();
    Mode()->StartMatch();
    Platform::Lua::LuaState& lua = Morvane::Test::LuaUI::Instance().State();
    Morvane::UI::UIInterface::Export(lua);  // the scripts' way back to the lobby
    // The wrapper calls the recording function first, so the notice is on record before the switch
    // starts. The switch then runs inside the command call, while the mode's end handling is still
    // further up the stack.
    ASSERT_TRUE(lua.DoString("local record = UIManager.Command\n"
                              "UIManager.Command = function(cmd, ...)\n"
                              "  local r = record(cmd, ...)\n"
                              "  if cmd == 'CmdMatchEnd' then Morvane.UI.UIInterface.SwitchLobbyWorld('127.0.0.1', 1) end\n"
                              "  return r\n"
                              "end")
                    .bOk);
    // Started again after the replacement, so that the client calls the wrapper and not the
    // function it was given before.
    ASSERT_TRUE(Morvane::UI::UIClient::Instance().StartUp(&lua)) << "the game reaches the wrapped function";
    Told();
    Mode()->OnPVPMatchEnd(1, 0);
    // The end comes half a second later, from a game-time timer.
    FramesUntil([&] { return World() != pBattle; }, 10, 0.25f);
    ASSERT_NE(World(), pBattle) << "the notice never switched the world";
    EXPECT_EQ(World()->GetContext().worldType, Engine::WorldType::Lobby);
    EXPECT_EQ(Told("CmdMatch"), std::vector<std::string>{"CmdMatchEnd()"});
    // Checked before any further frame runs: leaving has to clear the mode's timers at once, not
    // when the old world is finally removed.
    EXPECT_EQ(Engine::GameInstance::Instance().GetTimerManager()->Count(), 0u) << "nothing of the battle's mode stays armed";
    for (int i = 0; i < 4; ++i) Frame(0.25f);  // the battle world and its mode go on the first of these
    EXPECT_EQ(World()->GetContext().worldType, Engine::WorldType::Lobby);
    EXPECT_TRUE(Commands("CmdMatchEnd").empty()) << "one notice only";
}

TEST_F(BattleModeTest, TheEndTimerDiesWithTheMode) {
    ASSERT_NE(Enter("BattleGameMode", NetMode::NM_SERVER), nullptr);
    ConnectBattle();
    Mode()->StartMatch();
    Mode()->OnPVPMatchEnd(2, 0);
    Engine::TimerManager* pTimers = Engine::GameInstance::Instance().GetTimerManager();
    // Back to the lobby before the half second is over: the battle world and its mode go.
    Engine::GameInstance::Instance().SwitchLobbyWorld("127.0.0.1", 1, false, 0);
    ASSERT_EQ(World()->GetContext().worldType, Engine::WorldType::Lobby);
    // One and a half seconds, well past the half second after which the timer would have fired.
    for (int i = 0; i < 6; ++i) Frame(0.25f);
    EXPECT_TRUE(Commands("CmdMatchEnd").empty()) << "no EndMatch on a mode that is gone";
    // An empty timer list shows that the timer was removed with its mode, and did not just fire
    // without effect.
    EXPECT_EQ(pTimers->Count(), 0u);
}

}  // namespace
