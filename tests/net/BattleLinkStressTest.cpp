#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "core/TimerManager.h"
#include "messages/MsgDamage.h"
#include "messages/ReceiveHandlers.h"
#include "net/BattleConnection.h"
#include "battle/BattleNetClasses.h"
#include "battle/BattleSocketEventHandler.h"
#include "platform/bs/RaknetPlugins.h"
#include "platform/bs/RtsPlugins.h"
#include "battle-peer/BattlePeer.h"
#include "support/LogCapture.h"
#include "ui/UIClient.h"
#include "support/LuaUI.h"

using namespace NetDriver;

namespace {

// The module thread delivering a flood while the main thread drains, gates and tears the link
// down: run under ThreadSanitizer, every hand-over must be a queue or an atomic.
class BattleLinkStress : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterBattleNetClasses();
        Raknet_LoadModule();
        BattleConnection::SetTimerManagerForTest(&m_timers);
        Morvane::Test::LuaUI::Instance().ResetForTest();
        ASSERT_TRUE(m_peer.Start());
        m_conn = std::make_unique<BattleConnection>(nullptr);
        m_conn->Init("RakNetUDP", "BattleSocketEventHandler", "GameBattleSocketReceiverFactory", "GameBattleSocketSenderFactory",
                     "BattleHeartBeat");
        m_conn->PostInit();
        m_conn->ChangeAddr("127.0.0.1", m_peer.Port());
    }
    void TearDown() override {
        m_conn->Dispose();
        m_conn.reset();
        m_peer.Stop();
        BattleConnection::SetTimerManagerForTest(nullptr);
        GameMsg::ReceiveHandlers<GameMsg::MsgDamageRecv>::Reset();
        Rts_TakeRecord();
    }
    void Frame() {
        m_timers.Tick(0.016f);
        m_conn->Tick(0.016f);
    }
    // Frames (each handing the frame gate the next frame number) until `done` holds or the
    // real-time deadline passes: a fixed frame count does not hold in Release or on a loaded machine.
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (done()) return true;
            Frame();
            NetDriver::BattleSocketEventHandler::Of(m_conn.get())->OnFrame(++m_nFrame);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    bool PumpUntilConnected() {
        return PumpUntil([&] { return m_conn->GetState() == ConnectionState::Connected && m_peer.HasClient(); });
    }
    void Flood(int nCount) {
        GameMsg::MsgDamage dmg;
        dmg.TargetInfo.emplace_back().Idtarget = 1;
        for (int i = 0; i < nCount; ++i) {
            dmg.FrameNum = static_cast<uint32_t>(i % 7);
            m_peer.SendMessage(10008, GameMsg::MsgDamage::SerializeToBytes(dmg));
            if (i % 5 == 0) m_peer.SendMessage(10040, {uint8_t(i)});
            if (i % 97 == 0) m_peer.SendRaw({0x09, 0x00, 0x18, 0x27});  // a lying header
        }
    }

    Engine::TimerManager m_timers;
    TestSupport::BattlePeer m_peer;
    std::unique_ptr<BattleConnection> m_conn;
    uint32_t m_nFrame = 0;  // the frame number the gate was last given
};

}  // namespace

TEST_F(BattleLinkStress, FloodDrainedWhileTheLinkDropsAndComesBack) {
    TestSupport::LogCapture quiet;
    constexpr int kFlood = 1500;
    int nProcessed = 0;
    GameMsg::ReceiveHandlers<GameMsg::MsgDamageRecv>::Set([&](GameMsg::MsgDamageRecv&) { ++nProcessed; });
    ASSERT_TRUE(m_conn->Connect());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(PumpUntil([&] { return m_peer.ConnectCount() >= round + 1; })) << "link " << round + 1 << " never came up";
        ASSERT_TRUE(PumpUntilConnected());
        // A reliable link delivers the whole flood, once each, past the frame gate.
        Flood(kFlood);
        EXPECT_TRUE(PumpUntil([&] { return nProcessed >= (round + 1) * kFlood; }))
            << nProcessed << " of " << (round + 1) * kFlood << " damage messages processed";
        EXPECT_EQ(nProcessed, (round + 1) * kFlood);
        m_peer.DropLink();
        ASSERT_TRUE(PumpUntil([&] { return m_conn->GetState() != ConnectionState::Connected; })) << "the drop went unnoticed";
    }
    // A drop in the middle of a flood: what arrived is processed once, the rest is lost with the
    // link, and the link comes back.
    ASSERT_TRUE(PumpUntil([&] { return m_peer.ConnectCount() >= 4; }));
    ASSERT_TRUE(PumpUntilConnected());
    Flood(kFlood);
    for (int i = 0; i < 20; ++i) Frame();
    m_peer.DropLink();
    ASSERT_TRUE(PumpUntil([&] { return m_peer.ConnectCount() >= 5; }));
    EXPECT_TRUE(PumpUntilConnected());
    EXPECT_LE(nProcessed, 4 * kFlood);
    EXPECT_GE(nProcessed, 3 * kFlood);
}

TEST_F(BattleLinkStress, ClosingWhileTheModuleThreadWaitsOnAFullQueue) {
    TestSupport::LogCapture quiet;
    ASSERT_TRUE(m_conn->Connect());
    ASSERT_TRUE(PumpUntilConnected());
    Flood(2000);  // far more than the 512 the queue holds; nobody drains
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto start = std::chrono::steady_clock::now();
    m_conn->ActiveClose();  // joins the module thread, which must let go of its wait
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(Raknet_GetConnectState(), RAKNET_STATE_NONE);
    EXPECT_EQ(m_conn->GetState(), ConnectionState::Idle);
}
