// The echo of the battle heart beat, taken through the battle link's read path in a battle
// world the game instance made: it answers the beat and measures the game instance's ping.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "battle/BattleHeartBeat.h"
#include "messages/MsgPing.h"
#include "net/HeartBeatBase.h"
#include "support/BattleWorld.h"

namespace {

using Engine::NetMode;
using GameMsg::MsgPing;

class PingEcho : public BattleTest::BattleWorld {
protected:
    void SetUp() override {
        BattleWorld::SetUp();
        NetDriver::BattleHeartBeat::SetClockForTest([this] { return m_nNow; });
    }
    void TearDown() override {
        NetDriver::BattleHeartBeat::SetClockForTest(nullptr);
        BattleWorld::TearDown();
    }
    // The stamp of the next beat the link sends, or none within the frames.
    std::optional<uint32_t> NextBeat(TestSupport::FakeSocket* pSocket) {
        pSocket->sends.clear();
        if (!FramesUntil([&] { return !Messages(pSocket, 11000).empty(); }, 200)) return std::nullopt;
        return MsgPing::Deserialize(Messages(pSocket, 11000).front().body).Time;
    }

    int64_t m_nNow = 1765000000000;  // any value: only differences count
};

}  // namespace

TEST_F(PingEcho, AnEchoAnswersTheBeatAndBecomesTheGamesPing) {
    ASSERT_NE(Enter("BattleGameMode", NetMode::NM_SERVER), nullptr);
    TestSupport::FakeSocket* pSocket = ConnectBattle();
    ASSERT_NE(pSocket, nullptr);
    ASSERT_NE(MakePlayer(7, 1), nullptr);
    Mode()->StartMatch();  // the match start starts the beat
    NetDriver::HeartBeatBase* pBeat = Battle()->HeartBeat();
    ASSERT_NE(pBeat, nullptr);
    ASSERT_TRUE(pBeat->IsStarted());
    EXPECT_EQ(Engine::GameInstance::Instance().GetPing(), 0);

    struct Case { int64_t nRoundTrip; };
    for (const Case& c : {Case{42}, Case{730}, Case{15}}) {
        SCOPED_TRACE(c.nRoundTrip);
        const std::optional<uint32_t> stamp = NextBeat(pSocket);
        ASSERT_TRUE(stamp.has_value()) << "no beat went out";
        EXPECT_EQ(pBeat->CurRetryTimes(), 1) << "one beat waits for its answer";
        m_nNow += c.nRoundTrip;
        MsgPing echo;
        echo.Time = *stamp;
        Receive(11000, echo);
        EXPECT_EQ(Engine::GameInstance::Instance().GetPing(), c.nRoundTrip);
        EXPECT_EQ(pBeat->Ping(), c.nRoundTrip);
        EXPECT_EQ(pBeat->CurRetryTimes(), 0) << "the answer resets the retries";
        EXPECT_GT(pBeat->RemainTime(), 0.9f) << "the next beat waits one interval";
    }
}
