// The lobby side of the main job's networked match: the match routes coded by the schema the
// lobby peer hands over in its handshake, the queue's news in one batched push, the music of
// each world, and the lobby screen's previews, shown before the battle and again after it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "MainJobFixture.h"

namespace {

using namespace MainJobSupport;

// The peer's "EVENT request {...}" lines for one route, parsed.
std::vector<nlohmann::json> PeerRequests(const TestSupport::ChildProcess& peer, int nRoute) {
    std::vector<nlohmann::json> out;
    const std::string strPrefix = "EVENT request ";
    for (const std::string& str : peer.History()) {
        if (str.rfind(strPrefix, 0) != 0) continue;
        nlohmann::json j = nlohmann::json::parse(str.substr(strPrefix.size()), nullptr, false);
        if (j.is_object() && j.value("route", 0) == nRoute) out.push_back(std::move(j));
    }
    return out;
}

TEST_F(MainJob, TheMatchTravelsSchemaCodedWithItsQueueNewsBatchedAndTheLobbyComesBack) {
    ASSERT_TRUE(StartPeers("", 4000)) << m_strPeerError;
    PeerFight peer;
    const ProgramRun run = PlayLobbyBattle(peer);
    ASSERT_EQ(run.nStatus, 0) << run.strOutput;
    ASSERT_TRUE(m_lobby->WaitForLine("EVENT result", std::chrono::seconds(10))) << "the lobby got no battle result";

    // What the peer decoded by the client schema of its handshake: the request's own values.
    const auto match = PeerRequests(*m_lobby, 2401);
    ASSERT_EQ(match.size(), 1u) << run.strOutput;
    EXPECT_EQ(match[0]["coded"], "schema") << match[0].dump();
    EXPECT_EQ(match[0]["body"], (nlohmann::json{{"uin", "100001"}, {"mode", "pvp"}})) << match[0].dump();
    const auto result = PeerRequests(*m_lobby, 2403);
    ASSERT_EQ(result.size(), 1u) << run.strOutput;
    EXPECT_EQ(result[0]["coded"], "schema") << result[0].dump();
    EXPECT_EQ(result[0]["body"]["room"], "room-3") << result[0].dump();
    EXPECT_EQ(result[0]["body"]["win"], peer.nWinner == 2 ? 1 : 0) << result[0].dump() << " winner " << peer.nWinner;

    // The schema-coded answer and push reached the scripts whole (the push's nested battle
    // server and room among them), and the batched push's two elements came in their order.
    ExpectInOrder(run, {"play: matchmaking", "play: in the match queue at position 2, about 400 ms to wait",
                        "play: in the match queue at position 1, about 0 ms to wait",
                        ("play: matched into room room-3 at " + m_strBattleAddr).c_str(), "play: battle entry"});
    EXPECT_EQ(CountOf(run, "play: in the match queue"), 2) << run.strOutput;

    // The lobby screen again after the battle, before the run ends on the lobby's answer.
    ExpectInOrder(run, {"play: lobby screen", "lobby: previews and icons are up", "play: battle", "play: back to the lobby",
                        "play: lobby screen", "lobby: previews and icons are up",
                        "morvane: the networked battle is over and the lobby has its result"});
    EXPECT_EQ(CountOf(run, "lobby: previews and icons are up"), 2) << run.strOutput;
    EXPECT_FALSE(Has(run, "preview shows nothing")) << run.strOutput;

    // Music: the lobby's on each showing of the lobby screen, the battle's once, each faded out
    // at the switch away from its world (to the battle, and back to the lobby).
    struct Count {
        const char* szEvent;
        int nMin, nMax;
    };
    const Count kMusic[] = {
        {"music played 1", 2, 2},
        {"music played 2", 1, 1},
        {"music fade-out begun", 2, 2},
    };
    for (const Count& c : kMusic) {
        EXPECT_GE(EventCount(run, c.szEvent), c.nMin) << c.szEvent << "\n" << run.strOutput;
        EXPECT_LE(EventCount(run, c.szEvent), c.nMax) << c.szEvent << "\n" << run.strOutput;
    }

    // The previews of both showings: the hero on its mount's seat and the showcase pair on its
    // own, the hero from the battle's models greyed and blended, cheering, and the second
    // showing's high-detail units taken from the pool the first one filled (the hero stage, the
    // mount, the pair on the ride and the showcase pair).
    const Count kPreviews[] = {
        {"preview hero seated on dummy_seat01", 4, 4},
        {"preview from a battle model", 2, 2},
        {"preview coloured blended", 2, 2},
        {"preview unit reused", 6, 6},
    };
    for (const Count& c : kPreviews) {
        EXPECT_GE(EventCount(run, c.szEvent), c.nMin) << c.szEvent << "\n" << run.strOutput;
        EXPECT_LE(EventCount(run, c.szEvent), c.nMax) << c.szEvent << "\n" << run.strOutput;
    }
    // The ride's "Idle" on the mount and on the hero, and the battle model's "Cheer", each showing.
    EXPECT_EQ(EventCount(run, "preview animation played"), 2 * 3) << run.strOutput;
}

// --relogin: after the tutorial and the lobby screen the scripts log in again. The restart runs
// the launch from its first step, the tables are read again on their next use, and the new
// scripts sign in and show the lobby once more; without the option each table is read once.
TEST_F(MainJob, AReloginAfterTheTutorialRunsTheLaunchAgainAndReadsTheTablesAgain) {
    struct Case {
        const char* szOption;
        int nLaunches;
        const char* szEnd;
    };
    const Case kCases[] = {
        {"", 1, "morvane: the tutorial battle is over"},
        {"--relogin", 2, "morvane: signed in again after the re-login"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szOption);
        TestSupport::TempDir persistent;
        const ProgramRun run = RunMorvane(std::string(c.szOption) + " --stats --package '" MORVANE_TEST_PACKAGE "' --persistent '" +
                                          persistent.Path().string() + "' --timeout 110");
        ASSERT_EQ(run.nStatus, 0) << run.strOutput;
        EXPECT_TRUE(Has(run, c.szEnd)) << run.strOutput;
        EXPECT_EQ(CountOf(run, "launch step 1 unpack shipped resources"), c.nLaunches) << run.strOutput;
        EXPECT_EQ(CountOf(run, "launch step done"), c.nLaunches) << run.strOutput;
        // Tables the launch and the lobby use (client texts, sounds, actors): once per launch.
        for (const char* szTable : {"ConfigCSString", "ConfigSound", "ConfigActors"})
            EXPECT_EQ(EventCount(run, std::string("table read ") + szTable), c.nLaunches) << szTable << "\n" << run.strOutput;
        if (c.nLaunches == 2) {
            ExpectInOrder(run, {"play: plan tutorial, then a re-login", "play: tutorial", "play: lobby screen",
                                "play: the tutorial battle is over; logging in again", "launch step 1 unpack shipped resources",
                                "launch step done", "play: plan relogin", "play: sign in", "play: lobby screen",
                                "lobby: previews and icons are up", "morvane: signed in again after the re-login"});
            EXPECT_FALSE(Has(run, "morvane: the tutorial battle is over")) << "the run ends on the re-login\n" << run.strOutput;
        }
    }
}

// --relogin after the networked battle: the lobby has the result, the scripts log in again, and
// the re-login closes the lobby link for good (the peer sees one link, never a reconnect).
TEST_F(MainJob, AReloginAfterTheNetworkedBattleClosesTheLobbyLinkForGood) {
    ASSERT_TRUE(StartPeers("", 3000)) << m_strPeerError;
    const ProgramRun run = RunMorvane("--lobby 127.0.0.1:" + std::to_string(m_nLobbyPort) + " --relogin " + Args());
    ASSERT_EQ(run.nStatus, 0) << run.strOutput;
    ExpectInOrder(run, {"play: back to the lobby", "play: the networked battle is over and the lobby has its result; logging in again",
                        "morvane: the launch runs again for a re-login", "play: plan relogin", "play: lobby screen",
                        "morvane: signed in again after the re-login"});
    ASSERT_TRUE(m_lobby->WaitForLine("EVENT close", std::chrono::seconds(10))) << "the lobby link was never closed";
    int nConnects = 0;
    for (const std::string& str : m_lobby->History()) nConnects += str.rfind("EVENT connect ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(nConnects, 1) << "the re-login closes the link; nothing reconnects it";
}

}  // namespace
