// A whole networked battle, headless: the game instance's battle world on the real battle link
// (RakNetUDP over ENet) against tools/battle-peer playing the battle server, from the connect to
// the match end; directly on loopback and through the lossy relay.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "messages/TestBattleSettings.h"
#include "battle/BattleNetClasses.h"
#include "platform/bs/RaknetPlugins.h"
#include "support/BattlePeerProgram.h"
#include "support/BattleWorld.h"
#include "support/UdpRelay.h"

#ifndef MORVANE_BATTLE_PEER_PATH
#define MORVANE_BATTLE_PEER_PATH ""
#endif
#ifndef MORVANE_PACKAGE_ASSETS
#define MORVANE_PACKAGE_ASSETS ""
#endif

namespace {

using BattleTest::BattleWorld;

// What the interface must be told, in this order, of a battle the peer plays: the entry, the
// start, and after the fight (whose kills depend on who reached whom first) the result and the end.
const std::vector<std::string> kEntry = {
    "CmdUpdateMatchLoadingProgress(ActionLoginBegin, 0)", "CmdUpdateMatchLoadingProgress(ActionStepBegin, 0)",
    "CmdMatchLoadingBegin()", "CmdUpdateMatchLoadingProgress(ActionAllUserDone, 0)"};
const std::vector<std::string> kStart = {"CmdUpdateMatchLoadingProgress(ActionBattleStart, 0)", "CmdMatchLoaded()"};
const std::vector<std::string> kEnd = {"CmdBattleResult", "CmdMatchEnd()"};

bool IsStep(const std::string& str) {
    for (const char* szPrefix : {"CmdUpdateMatchLoadingProgress", "CmdMatchLoadingBegin", "CmdMatchLoaded", "CmdMatchStart",
                                 "CmdMatchReconnect", "CmdMatchUserTokenFail", "CmdSyncKillEvent", "CmdSyncHeroKillEvent",
                                 "CmdBattleResult", "CmdMatchEnd"}) {
        if (str.rfind(szPrefix, 0) == 0) return true;
    }
    return false;
}

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

class BattleHeadless : public BattleWorld {
protected:
    void SetUp() override {
        BattleWorld::SetUp();
        ASSERT_FALSE(std::string(MORVANE_BATTLE_PEER_PATH).empty()) << "the battle peer was not built with the tests";
        NetDriver::RegisterBattleNetClasses();
        Raknet_LoadModule();
        auto& ui = Morvane::Test::LuaUI::Instance();
        ui.SetLuaResult("UIManager.GetRoleID", Morvane::UI::LuaArg(std::string("role-7")));
        ui.SetLuaResult("UIManager.GetRoomID", Morvane::UI::LuaArg(std::string("room-3")));
    }
    void TearDown() override {
        GameMsg::TestBattleSettings::Set(GameMsg::TestBattleSettings());
        BattleWorld::TearDown();
    }
    // Starts the peer with the variant's flags, optionally behind the relay, and enters the
    // battle world; false when something could not start.
    bool Start(const std::vector<std::string>& flags, double fLoss, Engine::DirectBattleType eKind = Engine::DirectBattleType::Normal) {
        std::vector<std::string> args = {"--battle", env.UpdatePath() + "/mapmask/m1.mask", "--assets", MORVANE_PACKAGE_ASSETS,
                                         "--fight-ms", "6000", "--timeout-ms", "90000"};
        args.insert(args.end(), flags.begin(), flags.end());
        if (!m_peer.Start(MORVANE_BATTLE_PEER_PATH, args)) {
            ADD_FAILURE() << m_peer.Error();
            return false;
        }
        uint16_t nPort = m_peer.Port();
        if (fLoss > 0) {
            TestSupport::UdpRelay::Options relay;
            relay.fDropShare = fLoss;
            relay.fDelayShare = 0.05;
            if (!m_relay.Start(nPort, relay)) {
                ADD_FAILURE() << "the relay did not start";
                return false;
            }
            nPort = m_relay.Port();
        }
        Engine::WorldContext ctx = Engine::GameInstance::DefaultWorldContext();
        ctx.worldType = Engine::WorldType::Battle;
        ctx.netMode = Engine::NetMode::NM_SERVER;
        ctx.directBattleModel = eKind;
        ctx.directBattleSettings = Engine::WorldSettingsDirectBattle{0, kMapID, 200101, 100101, 1};
        ctx.URL = Engine::FURL{"127.0.0.1", nPort, "BattleGameMode", kMapID, false, 0};
        ctx.settings.lobbySocketType = TestSupport::FakeSocket::kName;
        Engine::GameInstance::Instance().SwitchWorld(ctx);
        if (World() == nullptr || Battle() == nullptr) {
            ADD_FAILURE() << "no battle world";
            return false;
        }
        World()->SetModelRequester(models.Requester());
        return true;
    }
    // Frames on real time until the match has ended and the link is closed, or the deadline.
    bool PlayToTheEnd(std::chrono::seconds limit = std::chrono::seconds(60)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        bool bEnded = false;
        while (std::chrono::steady_clock::now() < deadline) {
            Frame();
            AnswerModels();
            for (std::string& str : Told()) {
                if (!IsStep(str)) continue;
                if (str.rfind("CmdSyncKillEvent(", 0) == 0) {
                    ++nKillLines;
                    continue;
                }
                if (str.rfind("CmdSyncHeroKillEvent", 0) == 0) continue;
                if (str.rfind("CmdMatchStart", 0) == 0) str = "CmdMatchStart";  // seconds left depend on the clock
                if (str.rfind("CmdBattleResult", 0) == 0) str = "CmdBattleResult";  // the winner is the fight's
                if (str == "CmdMatchEnd()") bEnded = true;
                steps.push_back(str);
            }
            if (bEnded && Battle() != nullptr && Battle()->socket() == nullptr) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    void ExpectTheParticipants() {
        ASSERT_NE(Battle(), nullptr);
        EXPECT_EQ(Battle()->GetLocalPlayerID(), 7u);
        EXPECT_EQ(Mode()->heroCamp, 2);
        for (uint32_t nId : {7u, 8u, 9u, 10u, 11u}) EXPECT_NE(ControllerOf(nId), nullptr) << "player " << nId;
        // The peer makes player 12 leave the battle midway: the simulation's removal took it.
        EXPECT_EQ(World()->GetActorChannel(12), nullptr) << "player 12 left the battle";
        EXPECT_NE(World()->GetActorChannel(30), nullptr) << "the monster";
        EXPECT_NE(World()->GetActorChannel(31), nullptr) << "the clone";
        EXPECT_GE(nKillLines, 1) << "the fight killed nobody";
    }

    TestSupport::BattlePeerProgram m_peer;
    TestSupport::UdpRelay m_relay;
    std::vector<std::string> steps;  // the interface steps told, in order, kill lines apart
    int nKillLines = 0;              // kill feed lines told
};

TEST_F(BattleHeadless, FromConnectToMatchEndOnLoopbackAndThroughTenPercentLoss) {
    for (double fLoss : {0.0, 0.1}) {
        SCOPED_TRACE(fLoss > 0 ? "through the relay" : "on loopback");
        if (fLoss > 0) {
            Engine::GameInstance::ResetForTest();
            m_relay.Stop();
            m_peer = TestSupport::BattlePeerProgram();
            steps.clear();
            nKillLines = 0;
        }
        ASSERT_TRUE(Start({}, fLoss));
        ASSERT_TRUE(PlayToTheEnd()) << "steps so far: " << ::testing::PrintToString(steps);
        EXPECT_EQ(steps, Join({kEntry, kStart, {"CmdMatchStart"}, kEnd}));
        ExpectTheParticipants();
        EXPECT_EQ(Mode()->GetMatchState(), Engine::MatchState::WaitingPostMatch);
        if (fLoss > 0) {
            EXPECT_GT(m_relay.Dropped(), 0u) << "the relay lost nothing: the run proves no recovery";
        }
    }
}

TEST_F(BattleHeadless, TheInHouseTestBattleLogsInWithTheTestToken) {
    GameMsg::TestBattleSettings settings;
    settings.bAllowInsideTest = true;
    GameMsg::TestBattleSettings::Set(settings);
    ASSERT_TRUE(Start({"--inside-test", "--token", settings.strToken}, 0, Engine::DirectBattleType::InsideTest));
    ASSERT_TRUE(PlayToTheEnd()) << ::testing::PrintToString(steps);
    EXPECT_EQ(steps, Join({kEntry, kStart, {"CmdMatchStart"}, kEnd}));
    EXPECT_EQ(World()->GetPlayerStateByID(9)->Name(), "role-9") << "in the test battle the role id is the name";
    ExpectTheParticipants();
}

TEST_F(BattleHeadless, AReconnectMidBattleResumesIt) {
    ASSERT_TRUE(Start({"--reconnect"}, 0));
    ASSERT_TRUE(PlayToTheEnd()) << ::testing::PrintToString(steps);
    // The match started once; the second entry resumes it after the reconnect notice.
    EXPECT_EQ(steps, Join({kEntry, kStart, {"CmdMatchStart"}, kEntry, {"CmdMatchReconnect()"}, kStart, kEnd}));
    ExpectTheParticipants();
}

TEST_F(BattleHeadless, HostilePacketsLeaveTheClientRunning) {
    ASSERT_TRUE(Start({"--hostile"}, 0));
    ASSERT_TRUE(PlayToTheEnd()) << ::testing::PrintToString(steps);
    EXPECT_EQ(steps, Join({kEntry, kStart, {"CmdMatchStart"}, kEnd}));
    ExpectTheParticipants();
    EXPECT_EQ(Battle()->GetActorChannel(9)->UniqueNetID(), 9u);
}

}  // namespace
