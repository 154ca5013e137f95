/*
 * Drives the lobby connection by hand over a fake socket. A test plays the transport's part by
 * completing, refusing or dropping the link, then calls Tick with a chosen time step to let the
 * connection act on it. The results are read from three places: the connection's state, the
 * connects and sends recorded by the fake, and the commands sent to the Lua UI. Time passes only
 * through Tick, so waits of several seconds are checked to within one frame.
 */
#include <gtest/gtest.h>

#include "support/LuaUI.h"

#include <string>
#include <vector>

#include "LobbyFixture.h"
#include "net/HeartBeatBase.h"
#include "net/LobbyMsg.h"
#include "support/LogCapture.h"

using NetDriver::ConnectionState;
using NetDriver::Json;
using NetDriver::PackageType;
using NetTest::Pkg;

namespace {

class LobbyConnectionTest : public NetTest::LobbyWorldTest {};

// Reads the bytes after an offset as text: 4 skips the package header, 8 also skips the four bytes
// in front of a request's JSON. The offset must not be beyond the end.
std::string Text(const std::vector<uint8_t>& bytes, size_t from = 0) { return std::string(bytes.begin() + static_cast<long>(from), bytes.end()); }

}  // namespace

TEST_F(LobbyConnectionTest, ConnectSendsTheHandshakeRequestFromTheSocketSide) {
    EXPECT_EQ(m_conn->ReconnectMax(), 5);
    ASSERT_TRUE(m_conn->Connect());
    EXPECT_EQ(m_conn->GetState(), ConnectionState::Connecting);
    EXPECT_TRUE(m_conn->Connect()) << "a second connect while connecting starts nothing new";
    ASSERT_EQ(Fake()->connects, (std::vector<std::string>{"127.0.0.1:4000"}));
    Fake()->CompleteConnect();
    // No Tick has run yet, so the handshake went out from the socket's connect event and not from
    // the main thread's update.
    ASSERT_EQ(Fake()->sends.size(), 1u);
    const std::vector<uint8_t>& syn = Fake()->sends[0];
    EXPECT_EQ(syn[0], 1) << "handshake package type";
    const Json body = Json::parse(Text(syn, 4));
    EXPECT_EQ(body["sys"]["version"], "0.3.0");
    EXPECT_TRUE(body["sys"]["type"].is_string());
    EXPECT_EQ(body["user"], Json::object());
    // Lookups by key would not notice a changed order, so the raw text is compared; rfind from
    // position 0 matches only at the start.
    EXPECT_EQ(Text(syn, 4).rfind("{\"sys\":{\"version\"", 0), 0u) << "key order of the request";
    m_conn->Tick(0.016f);
    EXPECT_EQ(m_conn->GetState(), ConnectionState::Connected);
    EXPECT_TRUE(m_conn->Connect()) << "connected with a live socket";
    EXPECT_EQ(Fake()->connects.size(), 1u);
}

TEST_F(LobbyConnectionTest, ConnectWithoutAddressStaysIdle) {
    struct Case { const char* strHost; int nPort; };
    // Each case lacks one half of the address, so either gap alone must stop the connect.
    const Case kCases[] = {{"", 4000}, {"127.0.0.1", 0}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strHost);
        m_conn->ChangeAddr(c.strHost, c.nPort);
        EXPECT_FALSE(m_conn->Connect());
        EXPECT_EQ(m_conn->GetState(), ConnectionState::Idle);
        EXPECT_TRUE(Fake()->connects.empty());
    }
}

// A link lost for good: first attempt 1 s after the loss, then 5 s after each failure, five in
// all; 5 s after the fifth failure the dialog shows and the state ends Idle.
TEST_F(LobbyConnectionTest, ReconnectTimelineOfALostLink) {
    ConnectUp();
    const float dt = 0.25f;
    Fake()->RemoteClose();
    ASSERT_EQ(m_conn->GetState(), ConnectionState::Reconnect);
    std::vector<float> attempts;
    float fFailAt = -1;
    float t = 0;
    // The connect made by ConnectUp is already in the list, so only later ones count as attempts.
    size_t nSeenConnects = Fake()->connects.size();
    // With steps of 0.25 s the attempts fall at 1.25, 6.5, 11.75, 17 and 22.25 s and the dialog at
    // 27.5 s, which is frame 110. The limit of 200 frames only ends a run in which the dialog
    // never shows.
    for (int frame = 0; frame < 200 && fFailAt < 0; ++frame) {
        t += dt;
        m_conn->Tick(dt);
        if (Fake() != nullptr && Fake()->connects.size() > nSeenConnects) {
            nSeenConnects = Fake()->connects.size();
            attempts.push_back(t);
            // The refusal comes in the same frame as the attempt, so the gap between two attempts
            // is also the wait after a failure.
            Fake()->FailConnect(NetDriver::SocketErrorType::ConnectionRefused);
        }
        if (!Commands("CmdReconnectLobbyFail").empty()) fFailAt = t;
    }
    ASSERT_EQ(attempts.size(), 5u);
    EXPECT_GT(attempts[0], 1.0f);
    EXPECT_LE(attempts[0], 1.0f + dt);
    for (size_t i = 1; i < attempts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GT(attempts[i] - attempts[i - 1], 5.0f);
        EXPECT_LE(attempts[i] - attempts[i - 1], 5.0f + dt);
    }
    ASSERT_GT(fFailAt, 0);
    EXPECT_GT(fFailAt - attempts.back(), 5.0f);
    EXPECT_LE(fFailAt - attempts.back(), 5.0f + dt);
    m_conn->Tick(dt);
    EXPECT_EQ(m_conn->GetState(), ConnectionState::Idle);
    EXPECT_EQ(m_conn->socket(), nullptr);
    // One tip per attempt, numbered, in the lobby world.
    std::vector<int64_t> tipCounts;
    for (const auto& c : Commands("CmdReconnectLobbyTip")) {
        // The first argument after the command name says whether the tip is shown or hidden; only
        // shown tips carry an attempt number of interest.
        if (std::get<bool>(c.args[1])) tipCounts.push_back(std::get<int64_t>(c.args[2]));
    }
    EXPECT_EQ(tipCounts, (std::vector<int64_t>{1, 2, 3, 4, 5}));
    // The dialog's retry runs the connection again from a zero count.
    const auto fail = Commands("CmdReconnectLobbyFail");
    ASSERT_EQ(fail.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<std::function<void()>>(fail[0].args[1]));
}

TEST_F(LobbyConnectionTest, ReconnectOutsideTheLobbyWorldShowsNoTips) {
    ConnectUp();
    Engine::WorldContext ctx = NetTest::LobbyContext();
    ctx.worldType = Engine::WorldType::Battle;
    ctx.settings = Engine::WorldSettings{};  // this world makes no sockets of its own
    Engine::World battle(ctx);
    // The link has to be handed over before the old world is cleaned up, so that the cleanup does
    // not take it along.
    m_world->CopyWorldData(&battle);  // the lobby link passes to the battle world, as at a switch
    m_world->Cleanup();
    battle.InitWorld();
    ASSERT_EQ(battle.GetNetSystem()->GetLobbyConnection(), m_conn) << "the lobby link survives the switch";
    Morvane::Test::LuaUI::Instance().ClearCalls();
    Fake()->RemoteClose();
    // Two seconds in all: past the 1 s wait before the first attempt, but too short for a second
    // one.
    for (int i = 0; i < 8; ++i) m_conn->Tick(0.25f);
    EXPECT_EQ(Fake()->connects.size(), 2u) << "the attempt itself still happens";
    // A command that hides the tip is still allowed here; only showing one is not.
    for (const auto& c : Commands("CmdReconnectLobbyTip")) EXPECT_FALSE(std::get<bool>(c.args[1]));
    battle.Cleanup();
}

TEST_F(LobbyConnectionTest, SendWhileDownFailsAndAsksForAReconnect) {
    ConnectUp();
    // The fake goes down without reporting a close, so it is the failed send that finds the lost
    // link and asks for the reconnect.
    Fake()->SetConnected(false);
    TestSupport::LogCapture log;
    EXPECT_FALSE(m_conn->SendMessage(1201, Json::object({{"a", 1}})));
    EXPECT_TRUE(log.Contains("Send msg error id = 1201, Lobby NOT connected"));
    EXPECT_EQ(m_conn->GetState(), ConnectionState::Reconnect);
}

TEST_F(LobbyConnectionTest, SendBeforeTheFirstConnectFailsCleanly) {
    TestSupport::LogCapture log;
    EXPECT_FALSE(m_conn->SendMessage(1201, Json::object()));
    EXPECT_EQ(m_conn->GetState(), ConnectionState::Idle) << "no handler yet: nothing to reconnect";
    // This connection never had Init called, unlike the fixture's, which is set up but not yet
    // connected.
    NetDriver::LobbyConnection bare(nullptr);
    EXPECT_FALSE(bare.SendMessage(1201, Json::object())) << "no factories at all";
}

TEST_F(LobbyConnectionTest, ActiveCloseNeverReconnectsByItself) {
    ConnectUp();
    m_conn->ActiveClose();
    EXPECT_EQ(m_conn->GetState(), ConnectionState::Idle);
    EXPECT_EQ(m_conn->socket(), nullptr);
    EXPECT_FALSE(m_conn->SendMessage(1201, Json::object()));
    // After an ActiveClose this request must be ignored; only RetryConnect, further down, starts
    // the link again.
    m_conn->Reconnect();  // what a late transport event would ask
    EXPECT_EQ(m_conn->GetState(), ConnectionState::Idle);
    // Ten seconds, longer than both the 1 s and the 5 s reconnect waits, so a leftover attempt
    // would have made a second socket by now.
    for (int i = 0; i < 40; ++i) m_conn->Tick(0.25f);
    EXPECT_EQ(TestSupport::FakeSocket::CreatedCount(), 1);
    m_conn->RetryConnect();
    EXPECT_EQ(m_conn->GetState(), ConnectionState::Reconnect);
    // 1.25 s, just enough to pass the 1 s wait before the first attempt.
    for (int i = 0; i < 5; ++i) m_conn->Tick(0.25f);
    ASSERT_NE(Fake(), nullptr);
    EXPECT_EQ(Fake()->connects.size(), 1u) << "the retry makes a new socket and connects";
    EXPECT_FALSE(m_conn->EventHandler()->IsClosing()) << "the new socket's messages wait at a full queue again";
}

TEST_F(LobbyConnectionTest, SwitchOnAConnectedLinkReconnectsInTheSameFrame) {
    ConnectUp();
    const int nSockets = TestSupport::FakeSocket::CreatedCount();
    m_conn->Switch("10.1.2.3", 5001);
    EXPECT_EQ(m_conn->GetState(), ConnectionState::Switching);
    // A single short frame is enough: a switch does not sit through the 1 s wait that follows a
    // lost link.
    m_conn->Tick(0.016f);
    ASSERT_EQ(TestSupport::FakeSocket::CreatedCount(), nSockets + 1) << "the old socket went, a new one connects";
    EXPECT_EQ(Fake()->connects, (std::vector<std::string>{"10.1.2.3:5001"}));
    EXPECT_EQ(m_conn->GetState(), ConnectionState::Connecting);
}

TEST_F(LobbyConnectionTest, RefusedSocketSendFailsTheMessage) {
    HandshakeUp();
    Fake()->bRefuseSends = true;
    EXPECT_FALSE(m_conn->SendMessage(1201, Json::object()));
    Fake()->bRefuseSends = false;
    // The next send succeeds without a reconnect, so a refusal fails that one message and leaves
    // the link up.
    EXPECT_TRUE(m_conn->SendMessage(1201, Json::object()));
}

TEST_F(LobbyConnectionTest, LuaMessagesLeaveAsRequestOrBareJson) {
    HandshakeUp();
    // Drops the handshake traffic, so the indexes below count from the first message of this test.
    Fake()->sends.clear();
    ASSERT_TRUE(m_conn->SendMessage(1201, Json::object({{"k", "v"}})));
    ASSERT_TRUE(m_conn->SendMessage(20001, Json::object({{"k", "v"}})));
    ASSERT_EQ(Fake()->sends.size(), 2u);
    const std::vector<uint8_t>& req = Fake()->sends[0];
    EXPECT_EQ(req[0], 4);
    // The last two bytes are the message id, high byte first: 1201 is 0x04B1.
    EXPECT_EQ(std::vector<uint8_t>(req.begin() + 4, req.begin() + 8), (std::vector<uint8_t>{0x01, 0x01, 0x04, 0xB1}));
    EXPECT_EQ(Text(req, 8), "{\"k\":\"v\"}");
    // Id 20001 does not appear in the bytes at all: the package holds nothing but the JSON text.
    EXPECT_EQ(Fake()->sends[1], Pkg(PackageType::PKG_DATA, std::string("{\"k\":\"v\"}")));
    EXPECT_FALSE(m_conn->SendMessage(1201, Json("not an object"))) << "no object: nothing to encode";
    for (auto mode : Fake()->modes) EXPECT_EQ(mode, NetDriver::PacketReliability::RELIABLE_ORDERED);
}

TEST_F(LobbyConnectionTest, ByteCountersResetAndSum) {
    m_conn->SendBytes(10);
    m_conn->ReceiveBytes(5);
    EXPECT_EQ(m_conn->GetTotalBytesTransfered(), 15);
    m_conn->ResetBytesStatistics();
    EXPECT_EQ(m_conn->GetTotalBytesTransfered(), 0);
}

// The main thread's Connecting -> Connected store must not overwrite a Reconnect that the
// transport stored between the connected check and the store.
TEST_F(LobbyConnectionTest, TransportReconnectWinsOverTheMainThreadStore) {
    ASSERT_TRUE(m_conn->Connect());
    // Only the connected flag is set, without the connect event, so the change is left for Tick to
    // find.
    Fake()->SetConnected(true);
    bool bOnce = true;
    // The hook runs inside the connected check itself, which places the Reconnect exactly between
    // that check and the store that follows. It fires once, so later checks do not ask again.
    Fake()->onIsconnected = [&] {
        if (bOnce) {
            bOnce = false;
            m_conn->Reconnect();  // as the socket thread would on a lost link
        }
    };
    m_conn->Tick(0.016f);
    EXPECT_EQ(m_conn->GetState(), ConnectionState::Reconnect);
    // The frame is far shorter than the 1 s reconnect wait, so no attempt can have added a tip of
    // its own.
    EXPECT_TRUE(Commands("CmdReconnectLobbyTip").empty()) << "OnConnected must not have run";
}
