// The program's main job as a user runs it: no --frames, the interface scripts as the player.
// The networked battle runs against both test peers started here on loopback; the tutorial runs
// on the client alone.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>

#include "ProgramRun.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#ifndef MORVANE_BATTLE_PEER_PATH
#define MORVANE_BATTLE_PEER_PATH ""
#endif
#ifndef MORVANE_BUNDLE_BUILDER
#define MORVANE_BUNDLE_BUILDER ""
#endif

namespace {

using TestApp::Has;
using TestApp::ProgramRun;

// Bounded twice: the program's own --timeout, and `timeout` around it should that fail.
ProgramRun RunMorvane(const std::string& strArgs) { return TestApp::RunMorvane(strArgs, 120); }

// The program started and read line by line while it runs (the test acts on what it says); its
// status comes as the last line.
class LiveRun {
public:
    explicit LiveRun(const std::string& strArgs)
        : m_child({"sh", "-c", std::string("timeout 120 '") + MORVANE_BIN + "' " + strArgs + " 2>&1; echo \"" + kExit + "$?\""}) {}
    // Reads until a line ending in strEnd; false at the deadline or the program's end.
    bool WaitFor(const std::string& strEnd, std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline && !m_bOver) {
            auto line = Next();
            if (line && line->size() >= strEnd.size() && line->compare(line->size() - strEnd.size(), strEnd.size(), strEnd) == 0)
                return true;
        }
        return false;
    }
    // Reads to the end, at most limit; the run so far (status -1 when the program did not end).
    ProgramRun Finish(std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline && !m_bOver) Next();
        return m_run;
    }

private:
    static constexpr const char* kExit = "__morvane_status ";
    std::optional<std::string> Next() {
        auto line = m_child.ReadLine(std::chrono::milliseconds(100));
        if (!line) return line;
        if (line->rfind(kExit, 0) == 0) {
            m_run.nStatus = std::atoi(line->c_str() + std::string(kExit).size());
            m_bOver = true;
            return std::nullopt;
        }
        m_run.strOutput += *line + "\n";
        return line;
    }
    TestSupport::ChildProcess m_child;
    ProgramRun m_run;
    bool m_bOver = false;
};

int CountOf(const ProgramRun& run, const std::string& strPart) {
    int n = 0;
    for (size_t at = run.strOutput.find(strPart); at != std::string::npos; at = run.strOutput.find(strPart, at + 1)) ++n;
    return n;
}

// Each part once, in this order.
void ExpectInOrder(const ProgramRun& run, std::initializer_list<const char*> parts) {
    size_t nAt = 0;
    for (const char* szPart : parts) {
        const size_t n = run.strOutput.find(szPart, nAt);
        ASSERT_NE(n, std::string::npos) << szPart << "\n" << run.strOutput;
        nAt = n;
    }
}

// Reads a peer's stdout until a line starting with strPrefix, or the deadline.
std::optional<std::string> LineFrom(TestSupport::ChildProcess& child, const std::string& strPrefix, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (const std::string& str : child.History()) {
        if (str.rfind(strPrefix, 0) == 0) return str;
    }
    while (std::chrono::steady_clock::now() < deadline) {
        auto line = child.ReadLine(std::chrono::milliseconds(100));
        if (line && line->rfind(strPrefix, 0) == 0) return line;
    }
    return std::nullopt;
}

class MainJob : public ::testing::Test {
protected:
    std::string Args() const { return "--package '" MORVANE_TEST_PACKAGE "' --persistent '" + data.Path().string() + "' --timeout 90"; }
    // Starts the battle peer and a lobby peer whose match push names it; false with a skip or failure.
    // With a battle address given, no battle peer: the push names that address instead.
    bool StartPeers(const std::string& strBattleAddr = "", int nFightMs = 3000) {
        const std::filesystem::path lobby = std::filesystem::path(MORVANE_SOURCE_DIR) / "tools" / "lobby-peer";
        if (std::string(MORVANE_BATTLE_PEER_PATH).empty() || !TestSupport::ChildProcess::OnPath("node") ||
            !std::filesystem::exists(lobby / "node_modules" / "pomelo-protocol")) {
            return false;
        }
        std::string strBattle = strBattleAddr;
        if (strBattle.empty()) {
            m_battle = std::make_unique<TestSupport::ChildProcess>(std::vector<std::string>{
                MORVANE_BATTLE_PEER_PATH, "--battle", std::string(MORVANE_TEST_PACKAGE) + "/assets/mapmask/map_01.mask",
                "--fight-ms", std::to_string(nFightMs), "--timeout-ms", "100000"});
            auto battlePort = LineFrom(*m_battle, "PORT ", std::chrono::seconds(10));
            if (!battlePort) return false;
            strBattle = "127.0.0.1:" + battlePort->substr(5);
        }
        m_strBattleAddr = strBattle;
        m_lobby = std::make_unique<TestSupport::ChildProcess>(std::vector<std::string>{
            "node", (lobby / "lobby-peer.js").string(), "--port", "0", "--scenario", "match", "--battle", strBattle,
            "--timeout", "100000"});
        auto lobbyPort = LineFrom(*m_lobby, "PORT ", std::chrono::seconds(10));
        if (!lobbyPort) return false;
        m_nLobbyPort = std::atoi(lobbyPort->c_str() + 5);
        return m_nLobbyPort > 0;
    }

    TestSupport::TempDir data;
    std::unique_ptr<TestSupport::ChildProcess> m_battle;
    std::unique_ptr<TestSupport::ChildProcess> m_lobby;
    int m_nLobbyPort = 0;
    std::string m_strBattleAddr;  // the battle server the lobby's match push names
};

TEST_F(MainJob, LobbyMatchPlaysTheNetworkedBattleToItsEndAndComesBack) {
    if (!StartPeers()) GTEST_SKIP() << "a test peer is missing (node with tools/lobby-peer/node_modules, or battle-peer)";
    const ProgramRun run = RunMorvane("--lobby 127.0.0.1:" + std::to_string(m_nLobbyPort) + " " + Args());
    EXPECT_EQ(run.nStatus, 0) << run.strOutput;
    ExpectInOrder(run, {"launch step 1 unpack shipped resources", "launch step done", "lobby world reached", "play: sign in",
                        "play: lobby handshake", "play: matchmaking", "play: matched into room room-3", "play: battle entry",
                        "play: battle", "play: back to the lobby",
                        "morvane: battle summary: duration", "morvane: the networked battle is over and the lobby has its result"});
    // The summary: the peer's kill feed names our player as the killer once.
    const std::regex summary(R"(battle summary: duration ([0-9.]+) s, kills 1, deaths 0, damage dealt \d+, skills cast \d+)");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(run.strOutput, m, summary)) << run.strOutput;
    EXPECT_GE(std::stod(m[1]), 2.0) << "the peer fights for 3 s before the kills";

    // The battle peer saw the scripts' stick as move requests and closed the battle cleanly.
    auto done = LineFrom(*m_battle, "BATTLE DONE", std::chrono::seconds(10));
    ASSERT_TRUE(done) << "the battle peer did not see the battle through";
    const std::regex moves(R"(BATTLE DONE moves (\d+) casts (\d+))");
    ASSERT_TRUE(std::regex_search(*done, m, moves)) << *done;
    EXPECT_GT(std::stoi(m[1]), 0) << "the joystick never reached the battle server";
    // The lobby heard the match request and, after the battle, its result.
    auto result = LineFrom(*m_lobby, "EVENT result", std::chrono::seconds(10));
    ASSERT_TRUE(result) << "the lobby got no battle result";
    EXPECT_NE(result->find("\"room\":\"room-3\""), std::string::npos) << *result;
    EXPECT_NE(result->find("\"win\":true"), std::string::npos) << *result;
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
    if (!StartPeers("127.0.0.1:1")) GTEST_SKIP() << "the lobby peer is missing (node with tools/lobby-peer/node_modules)";
    const ProgramRun run = RunMorvane("--lobby 127.0.0.1:" + std::to_string(m_nLobbyPort) + " " + Args());
    EXPECT_EQ(run.nStatus, 1) << run.strOutput;
    ExpectInOrder(run, {"play: matched into room", "play: battle entry", "morvane: the battle server 127.0.0.1:1 cannot be reached"});
    EXPECT_EQ(CountOf(run, "morvane: the "), 1) << "one line says why\n" << run.strOutput;
    EXPECT_FALSE(Has(run, "gave up after")) << "the battle entry's own wait ends it, not the program's deadline";
    EXPECT_FALSE(Has(run, "play: battle\n")) << run.strOutput;
}

// The battle server goes away mid-battle (the peer is killed once the match has started): the
// program ends by itself with one line naming the lost server and a failure.
TEST_F(MainJob, LosingTheBattleServerMidBattleEndsWithOneLineAndAFailure) {
    if (!StartPeers("", 60000)) GTEST_SKIP() << "a test peer is missing (node with tools/lobby-peer/node_modules, or battle-peer)";
    LiveRun live("--lobby 127.0.0.1:" + std::to_string(m_nLobbyPort) + " " + Args());
    const bool bInBattle = live.WaitFor("play: battle", std::chrono::seconds(60));
    m_battle->Kill();
    const ProgramRun run = live.Finish(std::chrono::seconds(100));
    ASSERT_TRUE(bInBattle) << "the battle never started\n" << run.strOutput;
    EXPECT_EQ(run.nStatus, 1) << run.strOutput;
    EXPECT_TRUE(Has(run, "morvane: the battle server " + m_strBattleAddr + " cannot be reached")) << run.strOutput;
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
}

TEST_F(MainJob, TheTutorialPlaysToItsEndWithBothDoneNotices) {
    const ProgramRun run = RunMorvane(Args());
    if (Has(run, "the tutorial simulation is not in this client")) {
        EXPECT_EQ(run.nStatus, 1) << "a tutorial that cannot run must not pass for done";
        GTEST_SKIP() << "the client has no tutorial simulation yet (NewbieGuideCreatePlayer answers 0)";
    }
    EXPECT_EQ(run.nStatus, 0) << run.strOutput;
    // Each step is entered only by the notice before it: the guide target's done notice opens
    // the dummy, the dummy's fall (after a cast-done notice) brings the rider, and the rider's
    // fall (after another) ends the tutorial.
    ExpectInOrder(run, {"launch step done", "lobby world reached", "play: plan tutorial", "play: tutorial entry",
                        "tutorial: walk to the marked point", "tutorial: the marked point is reached", "tutorial: strike the dummy",
                        "tutorial: cast done", "tutorial: meet the rider", "tutorial: beat the rider", "tutorial: cast done",
                        "tutorial: done", "play: leave the tutorial", "morvane: battle summary: duration",
                        "morvane: the tutorial battle is over"});
    // Every one of the three skills came back from the simulation as played.
    for (const char* szSkill : {"81004101", "82003101", "82003301"})
        EXPECT_TRUE(Has(run, std::string("tutorial: cast done ") + szSkill)) << szSkill << "\n" << run.strOutput;
    int nCastDone = 0;
    for (size_t n = run.strOutput.find("tutorial: cast done"); n != std::string::npos;
         n = run.strOutput.find("tutorial: cast done", n + 1))
        ++nCastDone;

    // The figures of the simulation's own hits (the script deals none): both foes fell, so the
    // damage covers their 600 and 900 health, and taking 900 needs at least three hits of at
    // most 400 after the dummy's two.
    const std::regex summary(R"(battle summary: duration ([0-9.]+) s, kills (\d+), deaths (\d+), damage dealt (\d+), skills cast (\d+))");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(run.strOutput, m, summary)) << run.strOutput;
    EXPECT_GT(std::stod(m[1]), 0.0);
    EXPECT_EQ(std::stoi(m[2]), 2) << "the dummy and the rider";
    EXPECT_EQ(std::stoi(m[3]), 0);
    EXPECT_GE(std::stoi(m[4]), 600 + 900);
    EXPECT_GE(std::stoi(m[5]), 5);
    EXPECT_GE(std::stoi(m[5]), nCastDone) << "every played cast was counted";
}

// A script that never returns: the demo package with its tutorial script changed, run as the
// main job. Every call into the scripts is bounded by the run's deadline, so the run ends on time
// with one line naming the script.
TEST_F(MainJob, AScriptThatNeverReturnsIsCutOffAtTheDeadline) {
    if (std::string(MORVANE_BUNDLE_BUILDER).empty()) GTEST_SKIP() << "no bundle-builder";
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
