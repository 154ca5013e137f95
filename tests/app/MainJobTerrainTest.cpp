// The map and the participants as the program's own runs meet them: the tutorial's walls (a
// wobble, a summon stopped, a wall broken and the distance field made anew), a participant who
// leaves the networked battle, a battle action sent by the battle script, and a gem countdown
// that a lost lead cancels.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <regex>
#include <string>

#include "MainJobFixture.h"

namespace {

using namespace MainJobSupport;

bool PeerSaid(const TestSupport::ChildProcess& peer, const std::string& strLine) {
    const auto& lines = peer.History();
    return std::count(lines.begin(), lines.end(), strLine) == 1;
}

TEST_F(MainJob, TheTutorialsWallsWobbleStopASummonAndBreakOpen) {
    const ProgramRun run = RunMorvane("--stats " + Args());
    ASSERT_EQ(run.nStatus, 0) << run.strOutput;
    ExpectInOrder(run, {"tutorial: watch the turret", "tutorial: look at the wall", "tutorial: roll into the wall",
                        "tutorial: walk into the wall", "tutorial: strike the dummy at the wall", "tutorial: anger held at",
                        "tutorial: dash through the wall", "tutorial: walk through the gap", "tutorial: through the opened wall",
                        "tutorial: done", "morvane: the tutorial battle is over"});
    // One summon rolled at the wall and stopped there; the dash's circle took the wall's three
    // cells (x 9..10, z 0..3 on the demo map) and nothing else that blocks; the field was made anew
    // once, for that dash.
    EXPECT_EQ(EventCount(run, "bolt stopped by a wall"), 1) << run.strOutput;
    EXPECT_EQ(EventCount(run, "wall opened"), 3) << run.strOutput;
    EXPECT_EQ(EventCount(run, "distance field recalculated"), 1) << run.strOutput;
    EXPECT_EQ(EventCount(run, "guide camera move"), 1) << run.strOutput;
    EXPECT_EQ(EventCount(run, "guide animator trigger"), 1) << run.strOutput;
    // The slanted walk slid along the wall and was pushed out of it, and the wall wobbled.
    EXPECT_GT(EventCount(run, "distance field slide"), 0) << run.strOutput;
    EXPECT_GT(EventCount(run, "distance field push out"), 0) << run.strOutput;
    EXPECT_GT(EventCount(run, "wall wobbled"), 0) << run.strOutput;
    // The aimed roll and strike asked the terrain what their line and sector meet.
    EXPECT_GT(EventCount(run, "terrain line search"), 0) << run.strOutput;
    EXPECT_GT(EventCount(run, "terrain sector search"), 0) << run.strOutput;

    // The anger lock kept the strike's anger one short of full.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(run.strOutput, m, std::regex(R"(tutorial: anger held at (\d+) of (\d+))"))) << run.strOutput;
    EXPECT_GT(std::stoi(m[2]), 0);
    EXPECT_EQ(std::stoi(m[1]), std::stoi(m[2]) - 1);
    // Past the wall's west face (x 9): walkable only once the wall was broken and the field recalculated.
    ASSERT_TRUE(std::regex_search(run.strOutput, m, std::regex(R"(tutorial: through the opened wall at x ([0-9.]+))"))) << run.strOutput;
    EXPECT_GT(std::stod(m[1]), 9.0);
    ExpectNoContentErrors(run);
}

TEST_F(MainJob, AParticipantLeavesTheBattleAndTheScriptsBattleActionReachesThePeer) {
    constexpr int kFightMs = 4000;
    ASSERT_TRUE(StartPeers("", kFightMs)) << m_strPeerError;
    PeerFight peer;
    const ProgramRun run = PlayLobbyBattle(peer);
    EXPECT_EQ(run.nStatus, 0) << run.strOutput;
    EXPECT_EQ(peer.nLeft, 12) << m_battle->Describe("the battle peer");
    // The leave happens on the first step past 2.5 s of fight: its figure is that step's.
    bool bLeft = false;
    for (const std::string& str : m_battle->History()) bLeft = bLeft || str.rfind("PARTICIPANT LEFT 12 camp 1 at-ms 25", 0) == 0;
    EXPECT_TRUE(bLeft) << m_battle->Describe("the battle peer");
    // Battle.lua tells the server once that our player (7) has started: action 15, no data.
    EXPECT_TRUE(PeerSaid(*m_battle, "ACTION 1010 user 7 action 15 data 0 0")) << m_battle->Describe("the battle peer");
    EXPECT_EQ(CountOf(run, "battle: told the server our player has started"), 1) << run.strOutput;
    // The client's simulation heard the leaver stop, drop its path and have every other mover's
    // attack on it paused (five players, the monster and the clone), then removed it.
    EXPECT_EQ(EventCount(run, "simulation pause"), 1) << run.strOutput;
    EXPECT_EQ(EventCount(run, "simulation path"), 1) << run.strOutput;
    EXPECT_EQ(EventCount(run, "simulation pause attack"), 7) << run.strOutput;
    EXPECT_EQ(EventCount(run, "simulation remove object"), 1) << run.strOutput;
    ExpectNoContentErrors(run);
}

TEST_F(MainJob, AGemLeadThatIsLostCancelsItsCountdown) {
    // Four one-life players: at the first clash one of camp 2's driven players takes camp 1's two
    // (a lead of 2, the countdown starts) and camp 1's full-life player answers by taking camp 2's
    // two (2 all, the lead is lost and the countdown cancelled) before camp 1 pulls ahead. The
    // countdown follows each gem, so a lead lost within the same step still starts and cancels it.
    // The monster outlasts the fight, so our player's gems cannot come in between.
    constexpr int kFightMs = 6000;
    ASSERT_TRUE(StartPeers("", kFightMs, 101,
                           {"--life", "8:1", "--life", "10:1", "--life", "11:1", "--life", "12:1", "--life", "30:100000",
                            "--rebirth-ms", "1000"}))
        << m_strPeerError;
    PeerFight peer;
    const ProgramRun run = PlayLobbyBattle(peer);
    EXPECT_EQ(run.nStatus, 0) << run.strOutput;
    ASSERT_GE(peer.nGemCancels, 1) << m_battle->Describe("the battle peer");
    EXPECT_GE(peer.nGemStarts, peer.nGemCancels);
    // The client applied every start and cancel, and the cancels reached the interface.
    EXPECT_EQ(AppliedOf(run)[10154], peer.nGemStarts + peer.nGemCancels) << run.strOutput;
    EXPECT_EQ(EventCount(run, "gem countdown cancelled"), peer.nGemCancels) << run.strOutput;
    const std::regex cancelled(R"(battle: gem win countdown of camp \d+ cancelled)");
    EXPECT_EQ(std::distance(std::sregex_iterator(run.strOutput.begin(), run.strOutput.end(), cancelled), std::sregex_iterator()),
              peer.nGemCancels)
        << run.strOutput;
    ExpectInOrder(run, {"battle: gem win countdown of camp 2 starts, 8000 ms", "battle: gem win countdown of camp 2 cancelled"});
}

}  // namespace
