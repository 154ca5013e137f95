#include <gtest/gtest.h>

#include "support/LuaUI.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "LobbyFixture.h"
#include "net/HeartBeatBase.h"
#include "net/LobbyMsg.h"
#include "support/ChildProcess.h"
#include "support/LogCapture.h"

using NetDriver::ConnectionState;
using NetDriver::Json;
using namespace std::chrono_literals;

namespace {

// The client's lobby link over real TCP against the Node lobby peer, which speaks the wire format
// through its reference implementation.
class LobbyPeerTest : public NetTest::LobbyWorldTest {
protected:
    void SetUp() override {}  // each test starts its own scenario

    void Start(const std::string& strScenario) {
        const std::filesystem::path dir = std::filesystem::path(MORVANE_SOURCE_DIR) / "tools" / "lobby-peer";
        if (!TestSupport::ChildProcess::OnPath("node") || !std::filesystem::exists(dir / "node_modules" / "pomelo-protocol")) {
            FAIL() << "node or tools/lobby-peer/node_modules is missing (scripts/setup.sh installs both)";
        }
        m_peer = std::make_unique<TestSupport::ChildProcess>(
            std::vector<std::string>{"node", (dir / "lobby-peer.js").string(), "--port", "0", "--scenario", strScenario, "--timeout", "30000"});
        ASSERT_TRUE(m_peer->Started());
        auto line = m_peer->WaitForLine("PORT ", 10s);
        ASSERT_TRUE(line) << "no PORT line within 10 s: " << m_peer->Describe("the lobby peer");
        const int nPort = std::stoi(line->substr(5));
        NetDriver::RegisterNetClasses();
        Morvane::Test::LuaUI::Instance().ResetForTest();
        Morvane::Test::LuaUI::Instance().SetLuaResult("UIManager.GetLobbyVersion", Morvane::UI::LuaArg(true));
        Engine::WorldContext ctx = NetTest::LobbyContext("SystemTCP");
        ctx.URL.port = nPort;
        MakeWorld(ctx);
        ASSERT_TRUE(m_conn->Connect());
    }
    void TearDown() override {
        NetTest::LobbyWorldTest::TearDown();
        if (m_peer) m_peer->Kill();
    }

    // Ticks the link at frame pace (game time runs faster than real time) until `done` holds;
    // peer events are collected meanwhile. Bounded by real time.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10000ms) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            m_conn->Tick(0.02f);
            while (auto line = m_peer->ReadLine(0ms)) {
                if (line->rfind("EVENT ", 0) == 0) m_events.push_back(line->substr(6));
            }
            if (done()) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
    int PeerEvents(const std::string& strName) const {
        int n = 0;
        for (const auto& e : m_events) n += e.rfind(strName + " ", 0) == 0 ? 1 : 0;
        return n;
    }
    Json PeerEvent(const std::string& strName, int nIndex = 0) const {
        for (const auto& e : m_events) {
            if (e.rfind(strName + " ", 0) == 0 && nIndex-- == 0) return Json::parse(e.substr(strName.size() + 1));
        }
        return nullptr;
    }
    // The Lua messages of an id, as parsed JSON.
    std::vector<Json> LuaMessages(int64_t nId) const {
        std::vector<Json> out;
        for (const auto& c : LuaCalls("UIManager.OnNetMsg")) {
            if (std::get<int64_t>(c.args[0]) == nId) out.push_back(Json::parse(std::get<std::string>(c.args[1])));
        }
        return out;
    }

    std::unique_ptr<TestSupport::ChildProcess> m_peer;
    std::vector<std::string> m_events;
};

// A fatal failure inside Start() ends only Start(), not the test body that called it.
#define START_PEER(scenario)                            \
    do {                                                \
        Start(scenario);                                \
        if (HasFatalFailure()) return;                  \
    } while (0)

}  // namespace

TEST_F(LobbyPeerTest, HandshakeAckHeartBeatsAndLuaTraffic) {
    START_PEER("normal");
    ASSERT_TRUE(RunUntil([&] { return PeerEvents("heartbeat") >= 2; }));
    const Json syn = PeerEvent("handshake");
    EXPECT_EQ(syn["sys"]["version"], "0.3.0");
    EXPECT_EQ(PeerEvents("ack"), 1);
    EXPECT_EQ(PeerEvent("heartbeat")["body"], "{}");
    EXPECT_EQ(Commands("CmdLoginHandShakeComplete").size(), 1u);

    // A plain request from Lua and its response, as JSON text.
    ASSERT_TRUE(Morvane::UI::UIClient::Instance().LobbyNetSend(1201, R"({"hello":"world"})"));
    ASSERT_TRUE(RunUntil([&] { return !LuaMessages(1201).empty(); }));
    const Json req = PeerEvent("request");
    EXPECT_EQ(req["route"], 1201);
    EXPECT_EQ(req["type"], 0);
    EXPECT_EQ(LuaMessages(1201)[0], Json::parse(R"({"code":200,"echo":{"hello":"world"}})"));

    // An id above 10000 goes out as bare JSON.
    ASSERT_TRUE(Morvane::UI::UIClient::Instance().LobbyNetSend(20001, R"({"k":1})"));
    ASSERT_TRUE(RunUntil([&] { return !LuaMessages(3003).empty(); }));
    EXPECT_EQ(PeerEvent("bare")["json"], Json::parse(R"({"k":1})"));

    // A schema route: the peer decodes our request with the client schema and answers with the server's.
    ASSERT_TRUE(m_conn->SendMessage(1300, Json::parse(R"({"a":2,"b":-5,"text":"t","list":[1,2]})")));
    ASSERT_TRUE(RunUntil([&] { return !LuaMessages(1300).empty() && !LuaMessages(1301).empty(); }));
    const Json schemaReq = PeerEvent("request", 1);
    EXPECT_EQ(schemaReq["body"], Json::parse(R"({"a":2,"b":-5,"text":"t","list":[1,2]})"));
    const Json resp = LuaMessages(1300)[0];
    EXPECT_EQ(resp["code"], 200);
    EXPECT_EQ(resp["sum"], -3);
    EXPECT_EQ(resp["list"], Json::parse("[1,2]"));
    EXPECT_FLOAT_EQ(resp["inner"]["f"].get<float>(), 1.5f);
    EXPECT_DOUBLE_EQ(resp["inner"]["d"].get<double>(), 2.25);
    EXPECT_EQ(LuaMessages(1301)[0], Json::parse(R"({"greeting":"hi","items":[{"n":-1},{"n":300}]})"));

    // A batched push: only the Lua-bound entries get through.
    ASSERT_TRUE(m_conn->SendMessage(1500, Json::object()));
    ASSERT_TRUE(RunUntil([&] { return !LuaMessages(3004).empty(); }));
    EXPECT_EQ(LuaMessages(3001).size(), 1u);
    EXPECT_TRUE(LuaMessages(3002).empty()) << "an element whose data is a JSON string gives no object";
    EXPECT_TRUE(Commands("CmdBeKicked").empty());

    // A large response spans many reads.
    ASSERT_TRUE(m_conn->SendMessage(1400, Json::object({{"size", 100000}})));
    ASSERT_TRUE(RunUntil([&] { return !LuaMessages(1400).empty(); }));
    EXPECT_EQ(LuaMessages(1400)[0]["blob"].get<std::string>().size(), 100000u);
    EXPECT_EQ(m_conn->GetState(), ConnectionState::Connected);
}

TEST_F(LobbyPeerTest, Code500ClosesTheLinkWithTheFailureNotice) {
    TestSupport::LogCapture log;
    START_PEER("code500");
    ASSERT_TRUE(RunUntil([&] { return !Commands("CmdReconnectLobbyFail").empty(); }));
    EXPECT_TRUE(log.Contains("Handshake error! Please check your handshake config."));
    EXPECT_EQ(m_conn->GetState(), ConnectionState::Idle);
    RunUntil([&] { return PeerEvents("close") > 0; }, 2000ms);
    EXPECT_EQ(PeerEvents("ack"), 0);
    EXPECT_EQ(PeerEvents("connect"), 1) << "no reconnect follows";
}

TEST_F(LobbyPeerTest, KickNotifiesAndNothingReconnects) {
    TestSupport::LogCapture log;
    START_PEER("kick");
    ASSERT_TRUE(RunUntil([&] { return !Commands("CmdBeKicked").empty(); }));
    ASSERT_TRUE(RunUntil([&] { return !m_conn->IsConnected(); })) << "the peer ends the link after the kick";
    RunUntil([] { return false; }, 1500ms);  // > 2 s of game time: a reconnect, or a beat, would have gone out
    EXPECT_EQ(PeerEvents("connect"), 1);
    EXPECT_EQ(m_conn->GetState(), ConnectionState::Idle) << "the state agrees with IsConnected()";
    EXPECT_FALSE(m_conn->HeartBeat()->IsStarted());
    EXPECT_FALSE(log.Contains("Lobby NOT connected")) << "no beat is sent into the closed link";
}

// The peer sends its kick and ends the link at once. The main thread is held until the read
// thread has seen both, the order that lost the kick: the close must not clear it unread.
TEST_F(LobbyPeerTest, KickFollowedAtOnceByTheCloseStillReachesTheScripts) {
    START_PEER("kicknow");
    // The tick that sends the ack tells the scripts so; the kick answers the ack, so no tick has
    // seen it yet.
    ASSERT_TRUE(RunUntil([&] { return !Commands("CmdLoginHandShakeComplete").empty(); }));
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (m_conn->IsConnected() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    ASSERT_FALSE(m_conn->IsConnected()) << "the peer did not end the link";
    EXPECT_TRUE(Commands("CmdBeKicked").empty()) << "nothing reaches the scripts before a tick";
    ASSERT_TRUE(RunUntil([&] { return !Commands("CmdBeKicked").empty(); }, 5000ms));
    EXPECT_EQ(Commands("CmdBeKicked").size(), 1u);
    EXPECT_TRUE(m_conn->IsClosedByServer());
    ASSERT_TRUE(RunUntil([&] { return m_conn->GetState() == ConnectionState::Idle; }, 5000ms));
    RunUntil([] { return false; }, 1500ms);  // > 2 s of game time: a reconnect would have gone out
    EXPECT_EQ(PeerEvents("connect"), 1);
}

// A kick the client cannot read is logged and shows nothing, but the link is still over for good.
TEST_F(LobbyPeerTest, UnreadableKickShowsNothingAndLeavesTheLinkClosedByTheServer) {
    START_PEER("kickbad");
    ASSERT_TRUE(RunUntil([&] { return PeerEvents("ack") == 1; }));
    ASSERT_TRUE(RunUntil([&] { return m_conn->GetState() == ConnectionState::Idle; }, 5000ms));
    EXPECT_TRUE(m_conn->IsClosedByServer());
    EXPECT_TRUE(Commands("CmdBeKicked").empty());
    RunUntil([] { return false; }, 1500ms);
    EXPECT_EQ(PeerEvents("connect"), 1) << "no reconnect follows";
}

TEST_F(LobbyPeerTest, PeerThatClosesIsReconnectedAndShakenHandsAgain) {
    START_PEER("close");
    ASSERT_TRUE(RunUntil([&] { return PeerEvents("handshake") >= 2; }));
    EXPECT_EQ(PeerEvents("connect"), 2);
    ASSERT_TRUE(RunUntil([&] { return PeerEvents("ack") >= 2; }));
    EXPECT_EQ(Commands("CmdLoginHandShakeComplete").size(), 2u);
}

TEST_F(LobbyPeerTest, LinkLostInTheMiddleOfAPackageStillLogsInAgain) {
    // The peer cuts the link 10 bytes into a 100-byte package: the next link must start on a clean
    // reader, or its handshake reply is read as the rest of the cut package.
    START_PEER("halfpkg");
    ASSERT_TRUE(RunUntil([&] { return PeerEvents("handshake") >= 2; }));
    ASSERT_TRUE(RunUntil([&] { return PeerEvents("ack") >= 2; }));
    EXPECT_EQ(Commands("CmdLoginHandShakeComplete").size(), 2u);
    EXPECT_EQ(m_conn->GetState(), ConnectionState::Connected);
}

TEST_F(LobbyPeerTest, ZeroHeartBeatNeverBeats) {
    START_PEER("hb0");
    ASSERT_TRUE(RunUntil([&] { return PeerEvents("ack") == 1; }));
    RunUntil([] { return false; }, 1000ms);
    EXPECT_EQ(PeerEvents("heartbeat"), 0);
    EXPECT_FALSE(m_conn->HeartBeat()->IsStarted());
}

TEST_F(LobbyPeerTest, SchemasGivenAsObjectsWork) {
    START_PEER("objprotos");
    ASSERT_TRUE(RunUntil([&] { return PeerEvents("ack") == 1; }));
    ASSERT_TRUE(m_conn->SendMessage(1300, Json::parse(R"({"a":1,"b":1})")));
    ASSERT_TRUE(RunUntil([&] { return !LuaMessages(1300).empty(); }));
    EXPECT_EQ(LuaMessages(1300)[0]["sum"], 2);
}
