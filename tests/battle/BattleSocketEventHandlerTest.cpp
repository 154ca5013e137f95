/*
 * Exercises the battle event handler from both ends. The gate tests give ready-made receivers to
 * ProcessMsg, report frames through OnFrame and compare the order in which the receivers logged
 * their tags. The fixture tests push bytes through OnRead on a handler made by a connection, then
 * look at the queue, the recorded simulation packets and the log. Link events reach the queue and
 * the timers once ApplyPosted runs, so state is checked before and after that call.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/TimerManager.h"
#include "messages/MsgUserToken.h"
#include "net/BattleConnection.h"
#include "battle/BattleNetClasses.h"
#include "battle/BattleSocketEventHandler.h"
#include "platform/bs/RtsPlugins.h"
#include "support/LogCapture.h"
#include "ui/UIClient.h"
#include "support/LuaUI.h"
#include "world/World.h"

using namespace NetDriver;

namespace {

// A receiver stamped with a frame that records the order it was processed in.
class StampedReceiver : public IReceiver {
public:
    StampedReceiver(int nFrame, std::vector<int>* pLog, int nTag, bool bThrow = false)
        : m_nFrame(nFrame), m_pLog(pLog), m_nTag(nTag), m_bThrow(bThrow) {}
    int MsgID() const override { return 10008; }
    void Process() override {
        // The tag is written before the throw, so a receiver that fails still shows up in the
        // order.
        m_pLog->push_back(m_nTag);
        if (m_bThrow) throw std::runtime_error("boom");
    }
    bool Read(BaseStructRecv&) override { return true; }
    // The gate reads this value: a stamp above 0 waits until the reported frame is greater, while
    // 0 is processed at once.
    int GetFrame() const override { return m_nFrame; }

private:
    int m_nFrame;
    std::vector<int>* m_pLog;
    int m_nTag;
    bool m_bThrow;
};

struct GateStep {
    enum Kind { Msg, Frame } kind;
    int nValue;  // frame stamp of the message, or the frame reported
    int nTag;    // the message's tag
};

struct GateCase {
    const char* szName;
    std::vector<GateStep> steps;
    std::vector<int> processed;  // tags in processing order
};

}  // namespace

TEST(BattleFrameGate, HoldsStampedMessagesUntilTheirFrameHasPassed) {
    // A message passes once the frame is greater than its stamp: at frame 11 stamp 10 is released
    // and stamp 11 stays. Release also keeps arrival order. With 15 then 12, frame 13 is already
    // past 12, but that message stays behind the waiting 15; letting it through would give 2, 1
    // instead of 1, 2.
    const GateCase kCases[] = {
        {"stamp 10 waits at frame 10, passes at 11; stamp 11 waits for 12",
         {{GateStep::Frame, 10, 0}, {GateStep::Msg, 10, 1}, {GateStep::Msg, 11, 2}, {GateStep::Frame, 11, 0}},
         {1}},
        {"stamp 11 passes at 12",
         {{GateStep::Frame, 10, 0}, {GateStep::Msg, 11, 2}, {GateStep::Frame, 11, 0}, {GateStep::Frame, 12, 0}},
         {2}},
        {"15 then 12: 13 releases neither, 16 both in arrival order",
         {{GateStep::Msg, 15, 1}, {GateStep::Msg, 12, 2}, {GateStep::Frame, 13, 0}, {GateStep::Frame, 16, 0}},
         {1, 2}},
        {"frame 0 passes while others wait",
         {{GateStep::Msg, 5, 1}, {GateStep::Msg, 0, 2}},
         {2}},
        {"before the first report every stamped message waits",
         {{GateStep::Msg, 1, 1}, {GateStep::Msg, 2, 2}},
         {}},
        {"a stamp below the frame passes at once",
         {{GateStep::Frame, 20, 0}, {GateStep::Msg, 19, 1}},
         {1}},
    };
    for (const GateCase& c : kCases) {
        SCOPED_TRACE(c.szName);
        BattleSocketEventHandler handler;
        std::vector<int> log;
        for (const GateStep& s : c.steps) {
            if (s.kind == GateStep::Msg) {
                handler.ProcessMsg(std::make_shared<StampedReceiver>(s.nValue, &log, s.nTag));
            } else {
                handler.OnFrame(static_cast<uint32_t>(s.nValue));
            }
        }
        EXPECT_EQ(log, c.processed);
    }
}

TEST(BattleFrameGate, AnErrorInOneMessageDoesNotStopTheOthers) {
    BattleSocketEventHandler handler;
    std::vector<int> log;
    TestSupport::LogCapture capture;
    // Both stamps are below 10, so the single OnFrame call releases them together, and the second
    // must run after the first has thrown.
    handler.ProcessMsg(std::make_shared<StampedReceiver>(3, &log, 1, true));
    handler.ProcessMsg(std::make_shared<StampedReceiver>(4, &log, 2));
    handler.OnFrame(10);
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
    EXPECT_TRUE(capture.Contains("[Battle] OnFrame boom"));
    // Stamp 0 does not wait, so this throw happens during ProcessMsg itself and is logged under
    // that name.
    handler.ProcessMsg(std::make_shared<StampedReceiver>(0, &log, 3, true));
    EXPECT_TRUE(capture.Contains("[Battle] ProcessMsg boom"));
}

TEST(BattleFrameGate, WaitingRingIsCapped) {
    BattleSocketEventHandler handler;
    std::vector<int> log;
    TestSupport::LogCapture capture;
    for (int i = 0; i < BattleSocketEventHandler::kMaxWaiting + 3; ++i) {
        // No frame is reported here, so nothing drains. The three messages past the cap are
        // neither kept nor processed; they leave only the log line.
        handler.ProcessMsg(std::make_shared<StampedReceiver>(2000000000, &log, i));
    }
    EXPECT_EQ(handler.WaitingCount(), BattleSocketEventHandler::kMaxWaiting);
    EXPECT_TRUE(capture.Contains("frame gate full"));
    EXPECT_TRUE(log.empty());
    handler.Clear();
    EXPECT_EQ(handler.WaitingCount(), 0);
}

namespace {

// A battle connection built from the registered classes, without a transport started: the
// routing, the posting and the opening request are looked at directly.
class BattleHandlerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterBattleNetClasses();
        // Set before the connection is built, so that its start and its opening request are
        // scheduled on m_timers, which a test can count and tick by hand.
        BattleConnection::SetTimerManagerForTest(&m_timers);
        Morvane::Test::LuaUI::Instance().ResetForTest();
        m_conn = std::make_unique<BattleConnection>(nullptr);
        m_conn->Init("RakNetUDP", "BattleSocketEventHandler", "GameBattleSocketReceiverFactory", "GameBattleSocketSenderFactory", "");
        m_conn->ConnectClient();  // makes the event handler
        m_pHandler = NetDriver::BattleSocketEventHandler::Of(m_conn.get());
        ASSERT_NE(m_pHandler, nullptr);
        Rts_RecordPackets(true);
        // Takes and discards what the setup itself recorded, so a test sees only its own packets.
        Rts_TakeRecord();
    }
    void TearDown() override {
        // The connection is disposed and destroyed while the timer manager is still set; only then
        // is the pointer to m_timers withdrawn.
        m_conn->Dispose();
        m_conn.reset();
        BattleConnection::SetTimerManagerForTest(nullptr);
    }
    void Feed(const std::vector<uint8_t>& packet) {
        // Bytes 2 and 3 hold the message id, low byte first. A packet under four bytes has no
        // complete id, so it goes in as type 0 and OnRead reports the length.
        const uint16_t type = packet.size() >= 4 ? static_cast<uint16_t>(packet[2] | (packet[3] << 8)) : 0;
        m_pHandler->OnRead(packet.data(), static_cast<int>(packet.size()), type);
    }

    Engine::TimerManager m_timers;
    std::unique_ptr<BattleConnection> m_conn;
    BattleSocketEventHandler* m_pHandler = nullptr;
};

// Puts the total length, header included, in the low 16 bits and the id in the high 16 bits, low
// byte first. Packet(11000, {0x08, 0x01}) has length 6 and id 0x2AF8, so it becomes 06 00 F8 2A 08
// 01.
std::vector<uint8_t> Packet(int id, std::vector<uint8_t> body) {
    const uint32_t w = static_cast<uint32_t>(body.size() + 4) | (static_cast<uint32_t>(id) << 16);
    // Built in one go: g++ 12 reads a range insert after the header as copying past it (-Warray-bounds).
    std::vector<uint8_t> out(4 + body.size());
    out[0] = uint8_t(w);
    out[1] = uint8_t(w >> 8);
    out[2] = uint8_t(w >> 16);
    out[3] = uint8_t(w >> 24);
    std::copy(body.begin(), body.end(), out.begin() + 4);
    return out;
}

}  // namespace

TEST_F(BattleHandlerFixture, RoutesSimulationPacketsRawAndOthersThroughReceivers) {
    Feed(Packet(10040, {1, 2, 3}));
    RtsRecord rec = Rts_TakeRecord();
    ASSERT_EQ(rec.packets.size(), 1u);
    EXPECT_EQ(rec.packets[0], Packet(10040, {1, 2, 3}));
    EXPECT_EQ(m_pHandler->QueuedCount(), 0);

    // The body is field 1 as a varint: 0xAC 0x02 is 44 + 2 * 128 = 300. It decodes, so it ends up
    // in the queue.
    Feed(Packet(11000, {0x08, 0xAC, 0x02}));
    EXPECT_EQ(m_pHandler->QueuedCount(), 1);

    TestSupport::LogCapture capture;
    Feed(Packet(10021, {0x08, 0x01}));  // client-to-server id: dropped without a word
    Feed(Packet(20003, {}));
    EXPECT_EQ(m_pHandler->QueuedCount(), 1);
    EXPECT_EQ(capture.Count(), 0u);
}

TEST_F(BattleHandlerFixture, MalformedPacketsAreDroppedWithALogLine) {
    TestSupport::LogCapture capture;
    struct Case { const char* szName; std::vector<uint8_t> packet; const char* szLog; };
    std::vector<uint8_t> mismatched = Packet(11000, {0x08, 0x01});
    mismatched[0] = 9;
    std::vector<uint8_t> longBody = Packet(23048, std::vector<uint8_t>(1025, 0x00));
    // The mismatched packet is 6 bytes long while its header says 9. In the last row 0x12 0x09
    // opens field 2 with a length of 9, yet only one byte follows.
    const Case kCases[] = {
        {"short", {0x02, 0x00}, "shorter than its header"},
        {"header length differs", mismatched, "header says"},
        {"body past the limit", longBody, "past the limit"},
        {"body that does not decode", Packet(11000, {0x00}), "Read Error:___Invalid field id: 0"},
        {"truncated nested entry", Packet(20002, {0x12, 0x09, 0x08}), "Read Error:___"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        capture.Clear();
        Feed(c.packet);
        EXPECT_TRUE(capture.Contains(c.szLog));
        EXPECT_EQ(m_pHandler->QueuedCount(), 0);
    }
    EXPECT_TRUE(Rts_TakeRecord().packets.empty());
}

TEST_F(BattleHandlerFixture, LinkEventsFromTheModuleThreadArePostedToTheMainThread) {
    // Moves the count away from 0, so that the later check for frame 0 shows a real restart.
    m_pHandler->OnFrame(100);
    Feed(Packet(11000, {0x08, 0x01}));
    m_pHandler->OnConnectFail(SocketErrorType::ConnectionUnknow);
    // Nothing of the main thread's was touched yet; the connection only asked to reconnect.
    EXPECT_EQ(m_pHandler->QueuedCount(), 1);
    EXPECT_EQ(m_conn->GetState(), ConnectionState::Reconnect);
    // Running the posted failure also empties the queue of the message that arrived before it.
    m_pHandler->ApplyPosted();
    EXPECT_EQ(m_pHandler->QueuedCount(), 0);

    // A connect arms the opening request on the main thread; it goes out 0.01 s later and the
    // frame count starts over with the simulation.
    m_pHandler->OnConnected();
    EXPECT_EQ(m_timers.Count(), 1u);  // only the local start of the fixture is pending
    m_pHandler->ApplyPosted();
    EXPECT_EQ(m_timers.Count(), 2u);
    TestSupport::LogCapture capture;
    // One tick of 0.02 s is past the 0.01 s delay, so the request fires here.
    m_timers.Tick(0.02f);
    EXPECT_EQ(m_pHandler->CurrentFrame(), 0);
    EXPECT_GE(Rts_TakeRecord().nResetCount, 1);
    // No socket: the token request of a normal battle fails as every send on a link that is down.
    EXPECT_TRUE(capture.Contains("Send msg error id = 20004, battle connection not connected"));
}
