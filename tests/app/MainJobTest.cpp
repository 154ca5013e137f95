// The program's main job as a user runs it: no --frames, the interface scripts as the player.
// The networked battle runs against both test peers started here on loopback; the tutorial runs
// on the client alone.
#include <gtest/gtest.h>

#include "MainJobFixture.h"

namespace {

using namespace MainJobSupport;

TEST_F(MainJob, LobbyMatchPlaysTheNetworkedBattleToItsEndAndComesBack) {
    constexpr int kFightMs = 16000;
    ASSERT_TRUE(StartPeers("", kFightMs)) << m_strPeerError;
    PeerFight peer;
    const ProgramRun run = PlayLobbyBattle(peer);
    EXPECT_EQ(run.nStatus, 0) << run.strOutput;
    ExpectInOrder(run, {"launch step 1 unpack shipped resources", "launch step done", "lobby world reached", "play: sign in",
                        "play: lobby screen", "lobby: previews and icons are up", "lobby: released", "play: lobby handshake",
                        "play: matchmaking", "play: matched into room room-3", "play: battle entry",
                        "play: battle", "play: back to the lobby",
                        "morvane: battle summary: duration", "morvane: the networked battle is over and the lobby has its result"});
    ExpectAFight(run, peer, kFightMs);
    EXPECT_GT(peer.nMoves, 0) << "the joystick never reached the battle server";
    // The fight opens a wall and shrinks the safe area through the shared simulation; the terrain shows both.
    EXPECT_GT(EventCount(run, "wall opened"), 0) << run.strOutput;
    EXPECT_GT(EventCount(run, "safe area set"), 0) << run.strOutput;
    // The battle's frames past its settling were counted; the main thread's share is part of all.
    const auto allocs = FrameAllocationsOf(run);
    ASSERT_TRUE(allocs) << "no allocation line in --stats\n" << run.strOutput;
    EXPECT_GT(allocs->nFrames, 0) << "no frame of the battle was counted";
    EXPECT_GE(allocs->fAll, allocs->fMain);
    EXPECT_GT(allocs->nRun, 0) << "the program's allocations are not counted";
    ExpectNoContentErrors(run);
    ExpectReceiversRan(run);
    ExpectAiming(run);
    ExpectComponentsRan(run, {"render mode changed"});
    // The lobby heard the match request and, after the battle, its result: the side the peer named.
    auto result = m_lobby->WaitForLine("EVENT result", std::chrono::seconds(10));
    ASSERT_TRUE(result) << "the lobby got no battle result";
    EXPECT_NE(result->find("\"room\":\"room-3\""), std::string::npos) << *result;
    // The result travels schema-coded, the outcome as 1 (won) or 0.
    EXPECT_NE(result->find(peer.nWinner == 2 ? "\"win\":1" : "\"win\":0"), std::string::npos) << *result << " winner " << peer.nWinner;
}

TEST_F(MainJob, AFortySecondFightHasDeathsAndRebirthsOnBothSides) {
    constexpr int kFightMs = 40000;
    ASSERT_TRUE(StartPeers("", kFightMs)) << m_strPeerError;
    PeerFight peer;
    const ProgramRun run = PlayLobbyBattle(peer);
    EXPECT_EQ(run.nStatus, 0) << run.strOutput;
    ExpectAFight(run, peer, kFightMs);
    ExpectNoContentErrors(run);
    ExpectReceiversRan(run);
    for (int nCamp : {1, 2}) {
        EXPECT_GE(peer.deathsByCamp[nCamp], 1) << "camp " << nCamp;
        EXPECT_GE(peer.rebirthsByCamp[nCamp], 1) << "camp " << nCamp;
    }
    EXPECT_FALSE(Lines(run, "battle: ").empty());
    EXPECT_GE(Lines(run, "is reborn in 3000 ms").size(), 2u) << "the rebirth countdowns reached the scripts";
}

TEST_F(MainJob, AReconnectMidBattleLetsTheFightGoOn) {
    constexpr int kFightMs = 16000;
    ASSERT_TRUE(StartPeers("", kFightMs, 100, {"--reconnect"})) << m_strPeerError;
    PeerFight peer;
    const ProgramRun run = PlayLobbyBattle(peer);
    EXPECT_EQ(run.nStatus, 0) << run.strOutput;
    ExpectInOrder(run, {"play: battle", "battle: the battle goes on after a reconnect", "play: back to the lobby"});
    // While the link is down the script still presses its buttons; those casts never left.
    ExpectAFight(run, peer, kFightMs, true);
    ExpectNoContentErrors(run);
    ExpectReceiversRan(run, {20006});
    // The readiness ring is kept over the reconnect's world pause: with the ready type unchanged,
    // nothing would make it again.
    EXPECT_GT(EventCount(run, "readiness ring kept over a pause"), 0) << run.strOutput;
}

// Our player falls and comes back several times (little life, a short rebirth): the scripts tell
// of each coming back once, after its fall, and never of the first spawn.
TEST_F(MainJob, OurPlayerIsBackOncePerRebirth) {
    constexpr int kFightMs = 20000;
    ASSERT_TRUE(StartPeers("", kFightMs, 100, {"--local-life", "300", "--rebirth-ms", "1000"})) << m_strPeerError;
    PeerFight peer;
    const ProgramRun run = PlayLobbyBattle(peer);
    EXPECT_EQ(run.nStatus, 0) << run.strOutput;
    ASSERT_GE(peer.nLocalRebirths, 1) << "our player was never reborn\n" << run.strOutput;
    EXPECT_EQ(CountOf(run, "battle: our player is back"), peer.nLocalRebirths) << run.strOutput;
    // Each coming back follows a fall of its own.
    int nFalls = 0, nBacks = 0;
    for (const std::string& str : Lines(run, "battle: our player ")) {
        if (str == "battle: our player fell") ++nFalls;
        if (str == "battle: our player is back") ++nBacks;
        EXPECT_LE(nBacks, nFalls) << "a coming back without a fall before it\n" << run.strOutput;
    }
}

// Each room type's mode, with its own rule shown in the run.
struct RoomCase {
    int nRoomType;
    int nFightMs;
    std::vector<std::string> lstFlags;
};
void PrintTo(const RoomCase& c, std::ostream* os) { *os << "room type " << c.nRoomType << ", " << c.nFightMs << " ms"; }
class MainJobRoom : public MainJob, public ::testing::WithParamInterface<RoomCase> {};

TEST_P(MainJobRoom, PlaysTheModeByItsRule) {
    const RoomCase& c = GetParam();
    ASSERT_TRUE(StartPeers("", c.nFightMs, c.nRoomType, c.lstFlags)) << m_strPeerError;
    PeerFight peer;
    const ProgramRun run = PlayLobbyBattle(peer);
    EXPECT_EQ(run.nStatus, 0) << run.strOutput;
    ExpectNoContentErrors(run);
    const std::vector<std::string> lstModeData = Lines(run, "battle: mode data ");
    ASSERT_FALSE(lstModeData.empty()) << run.strOutput;
    const auto summary = SummaryOf(run);
    ASSERT_TRUE(summary) << run.strOutput;
    if (c.nRoomType != 102) {
        EXPECT_GT(summary->nCasts, 0) << "the player took no part";
    }
    switch (c.nRoomType) {
        case 101: {
            // The two gem counts, and the countdown of the camp ahead.
            ExpectReceiversRan(run, {10154});
            const std::regex re(R"(battle: mode data (\d+) (\d+))");
            int nMost = 0;
            for (const std::string& str : lstModeData) {
                std::smatch m;
                if (std::regex_search(str, m, re)) nMost = std::max(nMost, std::stoi(m[1]) + std::stoi(m[2]));
            }
            EXPECT_GE(nMost, 2) << run.strOutput;
            EXPECT_TRUE(Has(run, "battle: gem win countdown of camp ")) << run.strOutput;
            break;
        }
        case 102: {
            // Six players, fewer as they fall; the local player falls first and the view follows another.
            ExpectReceiversRan(run, {}, true);
            EXPECT_EQ(lstModeData.front(), "battle: mode data 6 0");
            EXPECT_TRUE(Has(run, "battle: our player fell")) << run.strOutput;
            EXPECT_NE(lstModeData.back(), "battle: mode data 6 0") << run.strOutput;
            const std::regex re(R"(stats: event spectator view started (\d+))");
            std::smatch m;
            ASSERT_TRUE(std::regex_search(run.strOutput, m, re)) << "no spectator view\n" << run.strOutput;
            EXPECT_GE(std::stoi(m[1]), 1);
            break;
        }
        case 103:
            // Three teams of two.
            ExpectReceiversRan(run, {}, true);
            EXPECT_EQ(lstModeData.front(), "battle: mode data 3 0");
            break;
        default: FAIL() << c.nRoomType;
    }
}

INSTANTIATE_TEST_SUITE_P(RoomTypes, MainJobRoom,
                         ::testing::Values(RoomCase{101, 30000, {}}, RoomCase{102, 20000, {"--local-life", "200"}},
                                           RoomCase{103, 16000, {}}),
                         [](const ::testing::TestParamInfo<RoomCase>& info) { return "Room" + std::to_string(info.param.nRoomType); });

// The in-house test battle straight on the battle server, from the program's option.
TEST_F(MainJob, TheInHouseTestBattlePlaysFromItsOption) {
    constexpr int kFightMs = 12000;
    ASSERT_FALSE(std::string(MORVANE_BATTLE_PEER_PATH).empty()) << "the battle peer was not built with the tests";
    ASSERT_FALSE(std::string(MORVANE_TEST_BATTLE_TOKEN).empty()) << "the build has no token for the in-house test battle";
    // The test battle's user is the last role id the peer names; its token is the build's.
    m_battle = std::make_unique<TestSupport::ChildProcess>(std::vector<std::string>{
        MORVANE_BATTLE_PEER_PATH, "--battle", std::string(MORVANE_TEST_PACKAGE) + "/assets/mapmask/map_01.mask", "--inside-test",
        "--token", MORVANE_TEST_BATTLE_TOKEN, "--fight-ms", std::to_string(kFightMs), "--timeout-ms", "150000"});
    auto port = m_battle->WaitForLine("PORT ", std::chrono::seconds(10));
    ASSERT_TRUE(port) << "no PORT line within 10 s: " << m_battle->Describe("the battle peer");
    const ProgramRun run = RunMorvane("--inside-test 127.0.0.1:" + port->substr(5) + " --stats " + Args());
    auto done = m_battle->WaitForLine("BATTLE DONE", std::chrono::seconds(10));
    ASSERT_TRUE(done) << m_battle->Describe("the battle peer") << "\n" << run.strOutput;
    const auto peer = PeerFightOf(*done);
    ASSERT_TRUE(peer) << *done;
    EXPECT_EQ(run.nStatus, 0) << run.strOutput;
    ExpectInOrder(run, {"lobby world reached", "play: plan inside-test at 127.0.0.1:", "play: battle entry", "play: battle",
                        "play: leave the battle", "morvane: battle summary: duration", "morvane: the in-house test battle is over"});
    ExpectAFight(run, *peer, kFightMs);
    ExpectNoContentErrors(run);
    ExpectReceiversRan(run, {24001});
    EXPECT_FALSE(Has(run, "the in-house test battle is off")) << run.strOutput;
}

TEST_F(MainJob, TheInHouseTestBattleNeedsAnAddress) {
    for (const char* szAddr : {"", "127.0.0.1", "127.0.0.1:0", "127.0.0.1:70000"}) {
        SCOPED_TRACE(szAddr);
        const ProgramRun run = RunMorvane(std::string("--inside-test '") + szAddr + "' " + Args());
        EXPECT_EQ(run.nStatus, 2) << run.strOutput;
        EXPECT_EQ(run.strOutput, "morvane: --inside-test needs HOST:PORT with a port from 1 to 65535\n");
    }
    const ProgramRun both = RunMorvane("--inside-test 127.0.0.1:5 --lobby 127.0.0.1:6 " + Args());
    EXPECT_EQ(both.nStatus, 2);
    EXPECT_EQ(both.strOutput, "morvane: --lobby and --inside-test cannot be used together\n");
}

TEST_F(MainJob, UnreachableServersEndWithOneLineAndAFailure) {
    // Port 1 on loopback: nothing listens there, so every connect is refused at once.
    const ProgramRun run = RunMorvane("--lobby 127.0.0.1:1 " + Args() + " --log error");
    EXPECT_EQ(run.nStatus, 1) << run.strOutput;
    EXPECT_TRUE(Has(run, "morvane: the lobby server 127.0.0.1:1 cannot be reached")) << run.strOutput;
}

// The lobby matches us into a battle on a server that is not there (port 1 on loopback: nothing
// listens): the battle entry gives up within its own wait, well inside the program's deadline.
TEST_F(MainJob, AnUnreachableBattleServerEndsWithOneLineAndAFailure) {
    ASSERT_TRUE(StartPeers("127.0.0.1:1")) << m_strPeerError;
    const ProgramRun run = RunMorvane("--lobby 127.0.0.1:" + std::to_string(m_nLobbyPort) + " " + Args());
    EXPECT_EQ(run.nStatus, 1) << run.strOutput;
    ExpectInOrder(run, {"play: matched into room", "play: battle entry", "morvane: the battle server 127.0.0.1:1 cannot be reached"});
    EXPECT_EQ(CountOf(run, "morvane: the "), 1) << "one line says why\n" << run.strOutput;
    EXPECT_FALSE(Has(run, "gave up after")) << "the battle entry's own wait ends it, not the program's deadline";
    EXPECT_FALSE(Has(run, "play: battle\n")) << run.strOutput;
}

// The battle server goes away mid-battle (the peer is killed once the match has started): the
// program ends by itself with one line naming the lost server and a failure, after the failure
// notice's retry (pressed once) has failed too. Eight attempts that time out take some 90 s: the
// run gets more time than the others.
TEST_F(MainJob, LosingTheBattleServerMidBattleEndsWithOneLineAndAFailure) {
    ASSERT_TRUE(StartPeers("", 60000)) << m_strPeerError;
    LiveRun live("--lobby 127.0.0.1:" + std::to_string(m_nLobbyPort) + " " + Args() + " --timeout 170", 180);
    const bool bInBattle = live.WaitFor("play: battle", std::chrono::seconds(60));
    m_battle->Kill();
    const ProgramRun run = live.Finish(std::chrono::seconds(175));
    ASSERT_TRUE(bInBattle) << "the battle never started\n" << run.strOutput;
    EXPECT_EQ(run.nStatus, 1) << run.strOutput;
    ExpectInOrder(run, {("play: the battle server " + m_strBattleAddr + " cannot be reached; retrying").c_str(),
                        "battle: the link is lost, attempt 4 of 4",
                        ("morvane: the battle server " + m_strBattleAddr + " cannot be reached").c_str()});
    EXPECT_EQ(CountOf(run, "; retrying"), 1) << "the retry is pressed once\n" << run.strOutput;
    EXPECT_EQ(CountOf(run, "battle: the link is lost, attempt"), 8) << "four attempts, and four after the retry\n" << run.strOutput;
    EXPECT_EQ(CountOf(run, "morvane: the "), 1) << "one line says why\n" << run.strOutput;
    EXPECT_FALSE(Has(run, "gave up after")) << "the loss itself ends the battle, not the program's deadline\n" << run.strOutput;
}

TEST_F(MainJob, BadLobbyAddressesAreRefusedWithOneLine) {
    for (const char* szAddr : {"", "localhost", "127.0.0.1:", "127.0.0.1:0", "127.0.0.1:70000", ":5000", "127.0.0.1:x"}) {
        SCOPED_TRACE(szAddr);
        const ProgramRun run = RunMorvane(std::string("--lobby '") + szAddr + "' " + Args());
        EXPECT_EQ(run.nStatus, 2) << run.strOutput;
        EXPECT_EQ(run.strOutput, "morvane: --lobby needs HOST:PORT with a port from 1 to 65535\n");
    }
    const ProgramRun bogus = RunMorvane("--bogus");
    EXPECT_EQ(bogus.nStatus, 2);
    EXPECT_EQ(bogus.strOutput, "morvane: unknown option --bogus (see --help)\n");
    const ProgramRun help = RunMorvane("--help");
    EXPECT_EQ(help.nStatus, 0);
    EXPECT_TRUE(Has(help, "--lobby HOST:PORT")) << help.strOutput;
    EXPECT_TRUE(Has(help, "--timeout SECONDS")) << help.strOutput;
    EXPECT_TRUE(Has(help, "--inside-test HOST:PORT")) << help.strOutput;
    EXPECT_TRUE(Has(help, "--stats")) << help.strOutput;
}

TEST_F(MainJob, TheTutorialPlaysToItsEndWithBothDoneNotices) {
    const ProgramRun run = RunMorvane("--stats " + Args());
    ASSERT_FALSE(Has(run, "the tutorial simulation is not in this client")) << run.strOutput;
    EXPECT_EQ(run.nStatus, 0) << run.strOutput;
    // Each step is entered only by the notice before it: the guide target's done notice opens
    // the dummy, the dummy's fall (after a cast-done notice) brings the rider, the rider's fall
    // (after another) the second mount, whose steps each wait for their own skill's notice, and
    // the second dummy's fall ends the tutorial.
    ExpectInOrder(run, {"launch step done", "lobby world reached", "play: plan tutorial", "play: tutorial entry",
                        "tutorial: walk to the marked point", "tutorial: the marked point is reached", "tutorial: strike the dummy",
                        "tutorial: cast done", "tutorial: meet the rider", "tutorial: beat the rider", "tutorial: cast done",
                        "tutorial: protect yourself", "tutorial: cast done 81001101", "tutorial: roll at the dummy",
                        "tutorial: cast done 82001101", "tutorial: wait for a charge", "tutorial: a charge is back",
                        "tutorial: place the turret", "tutorial: cast done 82001301", "tutorial: watch the turret",
                        "tutorial: done", "play: leave the tutorial", "morvane: battle summary: duration",
                        "morvane: the tutorial battle is over"});
    // Every one of the six skills came back from the simulation as played.
    for (const char* szSkill : {"81004101", "82003101", "82003301", "81001101", "82001101", "82001301"})
        EXPECT_TRUE(Has(run, std::string("tutorial: cast done ") + szSkill)) << szSkill << "\n" << run.strOutput;
    // The rolling summon, the turret and its shots, the shield and the dash's states all have
    // their rows and assets in the package.
    ExpectNoContentErrors(run);
    const int nCastDone = CountOf(run, "tutorial: cast done");

    // The figures of the simulation's own hits (the script deals none): the four foes fell, so
    // the damage covers their 600, 900, 1500 and 1000 health, and taking 900 needs at least three
    // hits of at most 400 after the dummy's two.
    const auto summary = SummaryOf(run);
    ASSERT_TRUE(summary) << run.strOutput;
    EXPECT_GT(summary->fDuration, 0.0);
    EXPECT_EQ(summary->nKills, 4) << "the dummy, the rider, the second dummy and the third mount's dummy";
    EXPECT_EQ(summary->nDeaths, 0);
    EXPECT_GE(summary->nDamage, 600 + 900 + 1500 + 1000);
    EXPECT_GE(summary->nCasts, 8);
    EXPECT_GE(summary->nCasts, nCastDone) << "every played cast was counted";

    // The damage by skill: together exactly the summary's damage dealt. The second dummy (1500)
    // takes only the summon's one hit (the script's 300) and the turret's shots (200 each), and
    // the turret shoots until it falls.
    std::map<int, long long> byskill;
    const std::regex re(R"(stats: event tutorial damage (\d+) (\d+))");
    for (auto it = std::sregex_iterator(run.strOutput.begin(), run.strOutput.end(), re); it != std::sregex_iterator(); ++it)
        byskill[std::stoi((*it)[1])] += std::stoll((*it)[2]);
    long long nSum = 0;
    for (const auto& [nSkill, nDamage] : byskill) nSum += nDamage;
    EXPECT_EQ(nSum, summary->nDamage) << run.strOutput;
    EXPECT_GT(byskill[81004101], 0) << run.strOutput;
    EXPECT_GT(byskill[82003101], 0) << run.strOutput;
    EXPECT_EQ(byskill[82001101], 300) << "the rolling summon hits the dummy once\n" << run.strOutput;
    EXPECT_GE(byskill[82001301], 1500 - 300) << run.strOutput;
    EXPECT_EQ(byskill[82001301] % 200, 0) << run.strOutput;
    EXPECT_EQ(byskill.count(81001101), 0u) << "the shield deals no damage\n" << run.strOutput;
    // A strike and the dash were aimed (the direction and the area kind), one drag cancelled.
    ExpectAiming(run);
    EXPECT_GE(EventCount(run, "aimed cast"), 2) << run.strOutput;

    // The lobby was up before the tutorial and gone when it began: the hero on the render-texture
    // stage, the mount and the glow in the interface, the icons through loader controls, and the
    // debug entry of its version line; the launch had loaded every common bundle the package lists.
    ExpectInOrder(run, {"play: sign in", "play: lobby screen", "lobby: previews and icons are up", "lobby: released",
                        "play: tutorial entry"});
    for (const char* szEvent : {"preview shown in the interface", "preview shown on the stage", "stage preview rendered",
                                "loader image loaded", "common bundle loaded", "registered command run"})
        EXPECT_GT(EventCount(run, szEvent), 0) << szEvent << "\n" << run.strOutput;
    std::ifstream commonList(std::string(MORVANE_TEST_PACKAGE) + "/assets/android/common.ver");
    int nListed = 0;
    for (std::string strLine; std::getline(commonList, strLine);) nListed += strLine.empty() ? 0 : 1;
    EXPECT_GT(nListed, 0) << "the package lists no common bundle";
    EXPECT_EQ(EventCount(run, "common bundle loaded"), nListed) << "a listed common bundle did not open\n" << run.strOutput;
    const std::regex icons(R"(lobby: previews and icons are up \((\d+) of (\d+) icons shown\))");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(run.strOutput, m, icons)) << run.strOutput;
    EXPECT_GT(std::stoi(m[2]), 0);
    EXPECT_EQ(std::stoi(m[1]), std::stoi(m[2])) << "an icon of the lobby did not load";
    EXPECT_FALSE(Has(run, "preview shows nothing")) << run.strOutput;
    EXPECT_FALSE(Has(run, "LoadTexture Fail")) << run.strOutput;
    ExpectComponentsRan(run, {"hit wave started"});
}

// The log viewer's command field, fed by the options and then by standard input: each line runs
// once the battle world is up, in order. "smog" draws the safe area on the terrain; "debugplayer"
// reaches the scripts, which say so.
TEST_F(MainJob, LogViewerCommandsFromTheOptionsAndStandardInputRunInTheTutorialBattle) {
    const std::filesystem::path input = data.Path() / "typed.txt";
    std::ofstream(input) << "showcircle 50\n";
    const ProgramRun run = RunMorvane("--command 'smog 5,5' --command debugplayer --stats " + Args() + " < '" + input.string() + "'");
    ASSERT_EQ(run.nStatus, 0) << run.strOutput;
    ExpectInOrder(run, {"play: tutorial entry", "LogViewer: command smog 5,5", "LogViewer: command debugplayer",
                        "interface: player debug asked for", "LogViewer: command showcircle 50", "morvane: the tutorial battle is over"});
    EXPECT_EQ(EventCount(run, "log viewer command run"), 3) << run.strOutput;
    EXPECT_GT(EventCount(run, "safe area set"), 0) << "the smog command never reached the terrain\n" << run.strOutput;
}

// A script that never returns: the demo package with its tutorial script changed, run as the
// main job. Every call into the scripts is bounded by the run's deadline, so the run ends on time
// with one line naming the script.
TEST_F(MainJob, AScriptThatNeverReturnsIsCutOffAtTheDeadline) {
    ASSERT_FALSE(std::string(MORVANE_BUNDLE_BUILDER).empty()) << "the bundle builder was not built with the tests";
    namespace fs = std::filesystem;
    struct Case { const char* szName; const char* szPrefix; };
    const Case kCases[] = {
        {"an endless loop at load", "while true do end\n"},
        {"a table grown on each retry", "local t = {} local n = 0 while true do n = n + 1 t[n] = n if n > 4000000 then t = {} n = 0 end end\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        TestSupport::TempDir work;
        fs::copy(MORVANE_TEST_PACKAGE, work.Path() / "package", fs::copy_options::recursive);
        fs::copy(fs::path(MORVANE_SOURCE_DIR) / "content" / "lua", work.Path() / "lua", fs::copy_options::recursive);
        const fs::path script = work.Path() / "lua" / "ui" / "ui" / "Tutorial.lua";
        std::string strText;
        {
            std::ifstream in(script);
            strText.assign(std::istreambuf_iterator<char>(in), {});
        }
        ASSERT_FALSE(strText.empty());
        {
            std::ofstream out(script, std::ios::trunc);
            out << c.szPrefix << strText;
        }
        const std::string strBuild = std::string("'") + MORVANE_BUNDLE_BUILDER + "' '" + (work.Path() / "lua" / "bundles.json").string() +
                                     "' '" + (work.Path() / "package" / "assets").string() + "' > /dev/null";
        ASSERT_EQ(std::system(strBuild.c_str()), 0);
        const auto t0 = std::chrono::steady_clock::now();
        const ProgramRun run = RunMorvane("--package '" + (work.Path() / "package").string() + "' --persistent '" +
                                          (work.Path() / "data").string() + "' --timeout 5");
        const double fSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_EQ(run.nStatus, 1) << run.strOutput;
        EXPECT_TRUE(Has(run, "morvane: gave up after 5 s: the script ui.Tutorial did not return")) << run.strOutput;
        EXPECT_EQ(CountOf(run, "morvane: gave up"), 1) << run.strOutput;
        EXPECT_FALSE(Has(run, "lobby world was never reached")) << "one line says why\n" << run.strOutput;
        EXPECT_LT(fSeconds, 30.0) << "the run ends near its 5 s deadline";
    }
}

}  // namespace
