// The program's main job against a lobby server that misbehaves: each run starts its own lobby
// peer on loopback and ends by itself with one line saying what happened.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "battle-peer/BattlePeer.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace {

using TestApp::CountOf;
using TestApp::Has;
using TestApp::ProgramRun;

class MainJobFaults : public ::testing::Test {
protected:
    // Starts the lobby peer with a scenario; its port, or 0 with m_strPeerError saying why (node
    // or the peer's modules missing, or the peer's own output when it did not start).
    int StartLobby(std::vector<std::string> extra) {
        const std::filesystem::path dir = std::filesystem::path(MORVANE_SOURCE_DIR) / "tools" / "lobby-peer";
        if (!TestSupport::ChildProcess::OnPath("node") || !std::filesystem::exists(dir / "node_modules" / "pomelo-protocol")) {
            m_strPeerError = "node or tools/lobby-peer/node_modules is missing (scripts/setup.sh installs both)";
            return 0;
        }
        std::vector<std::string> argv{"node", (dir / "lobby-peer.js").string(), "--port", "0", "--timeout", "100000"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        m_lobby = std::make_unique<TestSupport::ChildProcess>(argv);
        const auto line = m_lobby->WaitForLine("PORT ", std::chrono::seconds(10));
        const int nPort = line ? std::atoi(line->c_str() + 5) : 0;
        if (nPort <= 0) m_strPeerError = "no PORT line within 10 s: " + m_lobby->Describe("the lobby peer");
        return nPort;
    }
    void TearDown() override {
        if (m_lobby) m_lobby->Kill();
    }
    ProgramRun Run(int nPort) {
        TestSupport::TempDir data;
        return TestApp::RunMorvane("--lobby 127.0.0.1:" + std::to_string(nPort) + " --package '" MORVANE_TEST_PACKAGE "' --persistent '" +
                                       data.Path().string() + "' --timeout 60",
                                   120);
    }
    std::unique_ptr<TestSupport::ChildProcess> m_lobby;
    std::string m_strPeerError;  // why StartLobby gave 0
};

// The server kicks right after the handshake, and closes the link at once or keeps it open: a
// readable kick ends the job through the scripts; one they cannot read is logged, shows nothing,
// and the kick itself ends the job at once instead of the matchmaking wait, whether or not the
// socket goes.
TEST_F(MainJobFaults, AKickEndsTheMainJobAtOnceWithOneLine) {
    struct Case {
        const char* szName;
        std::vector<std::string> scenario;
        const char* szLine;
    };
    const Case kCases[] = {
        {"a readable kick", {"--scenario", "kicknow"}, "morvane: the lobby server kicked the player"},
        {"an empty kick", {"--scenario", "kickbad"}, "morvane: the lobby server 127.0.0.1:{port} closed the link"},
        {"a kick of {}", {"--scenario", "kickbad", "--kick-body", "{}"}, "morvane: the lobby server 127.0.0.1:{port} closed the link"},
        {"a kick that is not JSON", {"--scenario", "kickbad", "--kick-body", "not json"},
         "morvane: the lobby server 127.0.0.1:{port} closed the link"},
        {"a readable kick, the socket kept open", {"--scenario", "kickopen", "--kick-body", R"({"reason":"scenario kick"})"},
         "morvane: the lobby server kicked the player"},
        {"an empty kick, the socket kept open", {"--scenario", "kickopen"}, "morvane: the lobby server 127.0.0.1:{port} closed the link"},
        {"a kick of {}, the socket kept open", {"--scenario", "kickopen", "--kick-body", "{}"},
         "morvane: the lobby server 127.0.0.1:{port} closed the link"},
        {"a kick that is not JSON, the socket kept open", {"--scenario", "kickopen", "--kick-body", "not json"},
         "morvane: the lobby server 127.0.0.1:{port} closed the link"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        const int nPort = StartLobby(c.scenario);
        ASSERT_GT(nPort, 0) << m_strPeerError;
        const ProgramRun run = Run(nPort);
        m_lobby->Kill();
        std::string strLine = c.szLine;
        if (const size_t at = strLine.find("{port}"); at != std::string::npos) strLine.replace(at, 6, std::to_string(nPort));
        EXPECT_EQ(run.nStatus, 1) << run.strOutput;
        EXPECT_TRUE(Has(run, "play: matchmaking")) << "the kick follows the handshake\n" << run.strOutput;
        EXPECT_TRUE(Has(run, strLine)) << run.strOutput;
        EXPECT_EQ(CountOf(run, "morvane: the "), 1) << "one line says why\n" << run.strOutput;
        EXPECT_FALSE(Has(run, "sent no match")) << run.strOutput;
        EXPECT_FALSE(Has(run, "gave up after")) << run.strOutput;
    }
}

}  // namespace

// The link is cut in the middle of a package once the match request is in; the client reconnects
// and shakes hands again, and the scripts send the request that was pending once more (this time
// the peer turns it down, which is the line the run ends on).
TEST_F(MainJobFaults, AReconnectSendsThePendingMatchRequestAgain) {
    const int nPort = StartLobby({"--scenario", "halfmatch"});
    ASSERT_GT(nPort, 0) << m_strPeerError;
    const ProgramRun run = Run(nPort);
    // The peer's report of what it saw, read to the last line printed before the run ended.
    while (m_lobby->ReadLine(std::chrono::milliseconds(500))) {
    }
    m_lobby->Kill();
    EXPECT_EQ(run.nStatus, 1) << run.strOutput;
    EXPECT_TRUE(Has(run, "morvane: the lobby refused the match request (no battle server)")) << run.strOutput;
    EXPECT_EQ(CountOf(run, "morvane: the "), 1) << "one line says why\n" << run.strOutput;
    int nRequests = 0;
    int nConnects = 0;
    for (const std::string& str : m_lobby->History()) {
        if (str.rfind("EVENT request ", 0) == 0 && str.find("\"route\":2401") != std::string::npos) ++nRequests;
        if (str.rfind("EVENT connect ", 0) == 0) ++nConnects;
    }
    EXPECT_EQ(nConnects, 2) << "one reconnect";
    EXPECT_EQ(nRequests, 2) << "the match request, then the same once more on the new link";
}

// The lobby matches us onto a battle server that takes the link and then says nothing: the run
// says so (not "cannot be reached"), and prints no summary for a battle that never began.
TEST_F(MainJobFaults, ASilentBattleServerIsNamedAsSuchAndGivesNoSummary) {
    TestSupport::BattlePeer battle;
    ASSERT_TRUE(battle.Start(0)) << battle.Error();
    const std::string strBattle = "127.0.0.1:" + std::to_string(battle.Port());
    const int nPort = StartLobby({"--scenario", "match", "--battle", strBattle});
    ASSERT_GT(nPort, 0) << m_strPeerError;
    const ProgramRun run = Run(nPort);
    m_lobby->Kill();
    battle.Stop();
    EXPECT_EQ(run.nStatus, 1) << run.strOutput;
    EXPECT_TRUE(Has(run, "play: battle entry")) << run.strOutput;
    EXPECT_TRUE(Has(run, "morvane: the battle server " + strBattle + " took the link but sent no battle entry")) << run.strOutput;
    EXPECT_EQ(CountOf(run, "morvane: the "), 1) << "one line says why\n" << run.strOutput;
    EXPECT_FALSE(Has(run, "battle summary")) << "no battle began\n" << run.strOutput;
    EXPECT_FALSE(Has(run, "gave up after")) << run.strOutput;
}
