/*
 * Runs the client's battle connection against a peer on the loopback address. Frame advances game
 * time and the connection together, and the pump helpers repeat it until a condition holds or the
 * frame limit is reached. Outgoing traffic is read from the peer. Incoming packets show up in the
 * simulation's record or in message handlers, and other effects in the connection state, the user
 * interface commands and the log. Several test hooks are shared by the whole process, so SetUp
 * installs them and TearDown or the test itself puts them back.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/TimerManager.h"
#include "messages/MsgDamage.h"
#include "messages/MsgPlayerMoveByDirection.h"
#include "messages/MsgTalk.h"
#include "messages/MsgUserToken.h"
#include "messages/ReceiveHandlers.h"
#include "messages/TestBattleSettings.h"
#include "net/BattleConnection.h"
#include "net/HeartBeatBase.h"
#include "battle/BattleHeartBeat.h"
#include "battle/BattleNetClasses.h"
#include "battle/BattleSocketEventHandler.h"
#include "platform/bs/RaknetPlugins.h"
#include "platform/bs/RtsPlugins.h"
#include "battle-peer/BattlePeer.h"
#include "support/LogCapture.h"
#include "ui/UIClient.h"
#include "support/LuaUI.h"
#include "world/World.h"

using namespace NetDriver;
using TestSupport::BattlePeer;

namespace {

// At this step one second of game time takes 62.5 frames.
constexpr float kFrame = 0.016f;

// A battle connection talking to the loopback battle peer through the real module; each test
// frame ticks the connection and the game-time timers, as the game instance does.
class BattleLink : public ::testing::Test {
protected:
    void SetUp() override {
        // Init below picks the socket, handler, factories and heartbeat by name, so the names must
        // be registered first.
        RegisterBattleNetClasses();
        Raknet_LoadModule();
        // With the fixture's own timers, delays such as the reconnect wait run only when Frame
        // ticks them.
        BattleConnection::SetTimerManagerForTest(&m_timers);
        Morvane::Test::LuaUI::Instance().ResetForTest();
        // These two answers come back as PsUser and Token in the token request.
        Morvane::Test::LuaUI::Instance().SetLuaResult("UIManager.GetRoleID", Morvane::UI::LuaArg(std::string("role-7")));
        Morvane::Test::LuaUI::Instance().SetLuaResult("UIManager.GetRoomID", Morvane::UI::LuaArg(std::string("room-3")));
        // The peer must be running before ChangeAddr, which needs its port.
        ASSERT_TRUE(m_peer.Start());
        m_conn = std::make_unique<BattleConnection>(nullptr);
        m_conn->Init("RakNetUDP", "BattleSocketEventHandler", "GameBattleSocketReceiverFactory", "GameBattleSocketSenderFactory",
                     "BattleHeartBeat");
        m_conn->PostInit();
        m_conn->ChangeAddr("127.0.0.1", m_peer.Port());
        Rts_RecordPackets(true);
        // Throws away whatever was recorded so far, so each test counts from its own start.
        Rts_TakeRecord();
    }
    // The connection goes first, while the peer and timers it uses still exist. It may already be
    // null, because tests with a local World dispose of it themselves. The remaining calls undo
    // process-wide settings, which would otherwise reach the next test.
    void TearDown() override {
        if (m_conn) m_conn->Dispose();
        m_conn.reset();
        m_peer.Stop();
        BattleConnection::SetTimerManagerForTest(nullptr);
        NetDriver::BattleHeartBeat::SetLocalPlayerCheckForTest(nullptr);
        GameMsg::ReceiveHandlers<GameMsg::MsgDamageRecv>::Reset();
    }
    // Each frame adds 16 ms of game time but sleeps about 1 ms of real time. The sleep gives the
    // loopback traffic a chance to move, and game delays pass faster than on the clock.
    void Frame() {
        m_timers.Tick(kFrame);
        m_conn->Tick(kFrame);
        m_fGameTime += kFrame;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The condition is tested before each frame and once more after the last, so a change made by
    // the final frame still counts. The default 1500 frames are 24 s of game time. The condition
    // may run many times, so one that takes data must store it.
    template <class Pred>
    bool PumpUntil(Pred pred, int nMaxFrames = 1500) {
        for (int i = 0; i < nMaxFrames; ++i) {
            if (pred()) return true;
            Frame();
        }
        return pred();
    }
    // The condition keeps the packet it took in got, so it is not lost when pumping stops. An
    // empty result means the frame limit was reached. Tests pass -1 to get whichever packet comes
    // first.
    std::optional<BattlePeer::Packet> PumpForPacket(int nMsgID, int nMaxFrames = 1500) {
        std::optional<BattlePeer::Packet> got;
        PumpUntil([&] { return (got = m_peer.WaitForPacket(nMsgID, 1)).has_value(); }, nMaxFrames);
        return got;
    }
    // Reads the recorded commands anew on each call, in order, so a given index keeps meaning the
    // same tip while the list grows. The first argument is skipped, which leaves the flag, the
    // attempt count and the maximum.
    std::vector<std::vector<Morvane::UI::LuaArg>> Tips() const {
        std::vector<std::vector<Morvane::UI::LuaArg>> out;
        for (const auto& call : Morvane::Test::LuaUI::Instance().CommandsNamed("CmdReconnectBattleTip")) {
            out.emplace_back(call.args.begin() + 1, call.args.end());
        }
        return out;
    }
    static bool TipIs(const std::vector<Morvane::UI::LuaArg>& args, bool bOn, int64_t nCount, int64_t nMax) {
        // The size is compared first, so a tip with fewer arguments gives false before any of them
        // is read.
        return args.size() == 3 && std::get<bool>(args[0]) == bOn && std::get<int64_t>(args[1]) == nCount && std::get<int64_t>(args[2]) == nMax;
    }

    // Members are destroyed in reverse order, so the connection goes before the peer and the
    // timers declared above it.
    Engine::TimerManager m_timers;
    BattlePeer m_peer;
    std::unique_ptr<BattleConnection> m_conn;
    float m_fGameTime = 0;
};

}  // namespace

TEST_F(BattleLink, ConnectSendsTheTokenRequestFirst) {
    ASSERT_TRUE(m_conn->Connect());
    // Taking any packet, not only 20004, is what proves that the token request comes first.
    auto first = PumpForPacket(-1);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->nMsgID, 20004);
    GameMsg::MsgUserToken token = GameMsg::MsgUserToken::Deserialize(std::span<const uint8_t>(first->Body()));
    EXPECT_EQ(token.Action, GameMsg::MsgUserToken::ACTION_REQUEST);
    EXPECT_EQ(token.PsUser, std::string("role-7"));
    EXPECT_EQ(token.Token, std::string("room-3"));
    EXPECT_EQ(m_conn->GetState(), ConnectionState::Connected);
    // Opening the link also resets the simulation.
    EXPECT_GE(Rts_TakeRecord().nResetCount, 1);
}

TEST_F(BattleLink, SimulationPacketsReachTheSimulationWithTheirHeader) {
    ASSERT_TRUE(m_conn->Connect());
    // The token request shows that the link is open at both ends, so the peer can send now.
    ASSERT_TRUE(PumpForPacket(20004).has_value());
    m_peer.SendMessage(10040, {9, 8, 7});
    std::vector<std::vector<uint8_t>> seen;
    ASSERT_TRUE(PumpUntil([&] {
        RtsRecord rec = Rts_TakeRecord();
        // Packets are gathered over successive takes, so none from an earlier frame is lost.
        seen.insert(seen.end(), rec.packets.begin(), rec.packets.end());
        return !seen.empty();
    }));
    // The simulation gets the four header bytes as well as the three bytes of payload.
    EXPECT_EQ(seen[0], BattlePeer::Frame(10040, {9, 8, 7}));
}

TEST_F(BattleLink, StampedMessagesFromThePeerWaitForTheirFrame) {
    std::vector<uint32_t> applied;
    // Handlers are set per message type for the whole process, and this one refers to a local
    // vector. TearDown removes it.
    GameMsg::ReceiveHandlers<GameMsg::MsgDamageRecv>::Set([&](GameMsg::MsgDamageRecv& r) {
        applied.push_back(r.msg.TargetInfo.empty() ? 0 : r.msg.TargetInfo[0].Idtarget);
    });
    ASSERT_TRUE(m_conn->Connect());
    ASSERT_TRUE(PumpForPacket(20004).has_value());
    GameMsg::MsgDamage dmg;
    dmg.FrameNum = 5;
    dmg.TargetInfo.emplace_back().Idtarget = 77;
    m_peer.SendMessage(10008, GameMsg::MsgDamage::SerializeToBytes(dmg));
    BattleSocketEventHandler* pHandler = NetDriver::BattleSocketEventHandler::Of(m_conn.get());
    // Waiting for the queue to hold one message proves that it has arrived. The empty list below
    // therefore means held back, not still on its way.
    ASSERT_TRUE(PumpUntil([&] { return pHandler->WaitingCount() == 1; }));
    EXPECT_TRUE(applied.empty());
    // A message stamped 5 stays queued during frame 5 and is applied when frame 6 begins.
    pHandler->OnFrame(5);
    EXPECT_TRUE(applied.empty());
    pHandler->OnFrame(6);
    EXPECT_EQ(applied, std::vector<uint32_t>{77});
}

TEST_F(BattleLink, SendsFrameTheMessageOrRefuseIt) {
    ASSERT_TRUE(m_conn->Connect());
    ASSERT_TRUE(PumpForPacket(20004).has_value());
    GameMsg::ProtoBuf::MsgPlayerMoveByDirection move;
    move.User = 5;
    move.Dir = 1.57079637f;
    EXPECT_TRUE(m_conn->SendMessage(10028, move));
    auto got = PumpForPacket(10028);
    ASSERT_TRUE(got.has_value());
    // The length 0x0B is 4 header bytes plus 7 of body, and 2C 27 is 10028. In the body, 08 05 is
    // field 1 with the value 5, and 15 opens field 2, a four-byte float holding pi/2.
    EXPECT_EQ(got->bytes, (std::vector<uint8_t>{0x0B, 0x00, 0x2C, 0x27, 0x08, 0x05, 0x15, 0xDB, 0x0F, 0xC9, 0x3F}));

    EXPECT_FALSE(m_conn->SendMessage(20002, move));  // no sender for an id the client only receives
    EXPECT_FALSE(m_conn->SendMessage(99, move));
    EXPECT_FALSE(m_conn->SendMessage(10029, move));  // the hold sender takes only hold requests
    TestSupport::LogCapture log;
    GameMsg::MsgTalk talk;
    // The text alone is over the 1024-byte limit, whatever the other fields add.
    talk.Words = std::string(1200, 'w');
    EXPECT_FALSE(m_conn->SendMessage(23048, talk));
    EXPECT_TRUE(log.Contains("over the 1024-byte payload"));
    // A refused message is no link failure, so the state does not change.
    EXPECT_EQ(m_conn->GetState(), ConnectionState::Connected);
}

TEST_F(BattleLink, LostLinkReconnectsAfterOneSecondAndOpensAgain) {
    ASSERT_TRUE(m_conn->Connect());
    ASSERT_TRUE(PumpForPacket(20004).has_value());
    // Moves the frame counter away from zero, so that the reset checked at the end can be seen.
    NetDriver::BattleSocketEventHandler::Of(m_conn.get())->OnFrame(500);
    ASSERT_EQ(Tips().size(), 1u);
    // The first successful connect already sends a tip with the flag off and count 0, so the tips
    // about the loss start at index 1.
    EXPECT_TRUE(TipIs(Tips()[0], false, 0, 4));

    m_peer.DropLink();
    ASSERT_TRUE(PumpUntil([&] { return m_conn->GetState() == ConnectionState::Reconnect; }));
    // Measured in game time from the frame that noticed the loss. The bounds allow for whole
    // frames: 0.984 s to 1.048 s.
    const float fLost = m_fGameTime;
    ASSERT_TRUE(PumpUntil([&] { return Tips().size() >= 2; }));
    EXPECT_GE(m_fGameTime - fLost, 1.0f - kFrame);  // the first attempt waits one second
    EXPECT_LE(m_fGameTime - fLost, 1.0f + 3 * kFrame);
    EXPECT_TRUE(TipIs(Tips()[1], true, 1, 4));

    // A second token request shows that the reconnected link goes through the full opening again.
    auto again = PumpForPacket(20004);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(m_peer.ConnectCount(), 2);
    ASSERT_TRUE(PumpUntil([&] { return Tips().size() >= 3; }));
    EXPECT_TRUE(TipIs(Tips()[2], false, 0, 4));
    EXPECT_EQ(m_conn->ReconnectCount(), 0);
    // The new simulation counts frames from the start: an old frame number lets nothing through.
    EXPECT_EQ(NetDriver::BattleSocketEventHandler::Of(m_conn.get())->CurrentFrame(), 0);
}

// The match start starts the beat once; a lost link stops it, and the link that comes back
// must beat again by itself, or the rest of the battle goes without ping and unstable tip.
TEST_F(BattleLink, TheHeartBeatResumesOnceTheLinkIsBack) {
    // The connection has no owner world here, so the heartbeat's check for a local player is
    // replaced by one that says yes.
    NetDriver::BattleHeartBeat::SetLocalPlayerCheckForTest([] { return true; });
    ASSERT_TRUE(m_conn->Connect());
    ASSERT_TRUE(PumpForPacket(20004).has_value());
    HeartBeatBase* pBeat = m_conn->HeartBeat();
    ASSERT_NE(pBeat, nullptr);
    pBeat->Init(1, 1);
    pBeat->Start();
    EXPECT_TRUE(PumpForPacket(11000).has_value()) << "no beat before the loss";

    m_peer.DropLink();
    ASSERT_TRUE(PumpUntil([&] { return m_conn->GetState() == ConnectionState::Reconnect; }));
    ASSERT_TRUE(PumpForPacket(20004).has_value()) << "the link did not come back";
    // Both conditions are needed: the state must be Connected and the attempt counter back at zero
    // before the reconnect counts as finished.
    ASSERT_TRUE(PumpUntil([&] { return m_conn->ReconnectCount() == 0 && m_conn->GetState() == ConnectionState::Connected; }));
    // The test called Start only once, before the loss, so this start came from the connection.
    EXPECT_TRUE(pBeat->IsStarted());
    EXPECT_TRUE(PumpForPacket(11000).has_value()) << "no beat after the reconnect";
}

TEST_F(BattleLink, SendWhileDownReportsAndAsksForAReconnect) {
    TestSupport::LogCapture log;
    GameMsg::MsgTalk talk;
    talk.Words = "/hello";
    m_conn->ConnectClient();  // the handler exists, no link
    // No frame runs between the two calls, so the link cannot have come up. The failed send itself
    // moves the state to Reconnect.
    EXPECT_FALSE(m_conn->SendMessage(23048, talk));
    EXPECT_TRUE(log.Contains("Send msg error id = 23048, battle connection not connected"));
    EXPECT_EQ(m_conn->GetState(), ConnectionState::Reconnect);
}

// The peer plays its script on a second thread while this one keeps ticking the client, because
// both sides must make progress at once.
TEST_F(BattleLink, ScriptedPeerPlaysItsStepsAgainstTheClient) {
    using Step = BattlePeer::Step;
    // The malformed packet comes before a good one on the same link, so the test also shows that
    // dropping it does not hold up what follows.
    const std::vector<Step> script = {
        {Step::Expect, 20004, {}, 5000},
        {Step::SendRaw, 0, {0x05, 0x00, 0x40, 0x27}, 0},  // header length 5, four bytes: dropped
        {Step::Send, 10040, {0x01}, 0},
        {Step::Wait, 0, {}, 50},
        {Step::Drop, 0, {}, 0},
        {Step::Expect, 20004, {}, 5000},  // the client came back and opened again
    };
    // Written by the script thread and polled by this one, hence atomic.
    std::atomic<bool> bScriptOk{false};
    std::thread runner([&] { bScriptOk = m_peer.RunScript(script); });
    TestSupport::LogCapture log;
    ASSERT_TRUE(m_conn->Connect());
    std::vector<std::vector<uint8_t>> seen;
    PumpUntil([&] {
        RtsRecord rec = Rts_TakeRecord();
        seen.insert(seen.end(), rec.packets.begin(), rec.packets.end());
        return m_peer.ConnectCount() >= 2 && m_conn->GetState() == ConnectionState::Connected;
    }, 3000);
    // The client needs ticks to send its second token request, so frames go on until the script
    // ends, for at most 200 more. Only then does the join wait for the thread.
    for (int i = 0; i < 200 && !bScriptOk; ++i) Frame();  // until the last expectation is met
    runner.join();
    EXPECT_TRUE(bScriptOk.load()) << m_peer.Error();
    // Exactly one packet: the malformed one never reached the simulation.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], BattlePeer::Frame(10040, {0x01}));
    EXPECT_TRUE(log.Contains("header length differs"));
}

// An owner world in InsideTest mode makes the connection open with message 24000 in place of the
// token request.
TEST_F(BattleLink, TestBattleOpensWithTheInstanceRequest) {
    Engine::WorldContext context;
    context.directBattleModel = Engine::DirectBattleType::InsideTest;
    context.directBattleSettings.nRoomType = 101;
    context.directBattleSettings.nMapID = 3;
    context.directBattleSettings.nRobotNum = 4;
    context.directBattleSettings.nHeroID = 10101;
    context.directBattleSettings.nMorvaneID = 20201;
    Engine::World world(context);
    m_conn->SetOwner(&world);
    GameMsg::TestBattleSettings settings;
    settings.bAllowInsideTest = true;  // off by default: a shipped client sends no test request
    GameMsg::TestBattleSettings::Set(settings);
    ASSERT_TRUE(m_conn->Connect());
    auto first = PumpForPacket(-1);
    // The settings are process-wide, so they are restored before the next assertion can end the
    // test early.
    GameMsg::TestBattleSettings::Set(GameMsg::TestBattleSettings());
    ASSERT_TRUE(first.has_value());
    // Field 1 is the room type, 0x65 = 101, field 3 the map and field 4 the robots. Field 6
    // appears twice: F5 4E is 0x75 + 0x4E * 128 = 10101, and E9 9D 01 is 20201.
    EXPECT_EQ(first->bytes, BattlePeer::Frame(24000, {0x08, 0x65, 0x10, 0x05, 0x18, 0x03, 0x20, 0x04, 0x28, 0x05, 0x30, 0xF5, 0x4E, 0x30,
                                                      0xE9, 0x9D, 0x01}));
    // The connection points to the local world, so it must be gone before the world is destroyed
    // at the end of the test.
    m_conn->Dispose();
    m_conn.reset();
}

// A NewbieGuide battle reaches Connected through timers alone. The 40 frames give 0.64 s of game
// time, enough for both delays, 0.51 s together.
TEST_F(BattleLink, TutorialBattleStartsLocallyAndSendsNothing) {
    Engine::WorldContext context;
    context.directBattleModel = Engine::DirectBattleType::NewbieGuide;
    Engine::World world(context);
    m_conn->SetOwner(&world);
    TestSupport::LogCapture log;
    m_conn->ConnectClient();
    // Up after 0.5 s of game time, the opening step 0.01 s after that.
    for (int i = 0; i < 40; ++i) Frame();
    EXPECT_EQ(m_conn->GetState(), ConnectionState::Connected);
    EXPECT_EQ(Morvane::Test::LuaUI::Instance().CommandsNamed("CmdMatchLoaded").size(), 1u);
    EXPECT_GE(Rts_TakeRecord().nResetCount, 1);
    // No send error in the log and nothing at the peer: the opening messages are not even
    // attempted on the link.
    EXPECT_FALSE(log.Contains("Send msg error"));
    EXPECT_EQ(m_peer.ConnectCount(), 0);
    EXPECT_TRUE(m_peer.TakeReceived().empty());
    m_conn->Dispose();
    m_conn.reset();
}
