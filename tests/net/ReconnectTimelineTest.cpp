/*
 * Measures, in game time, how a battle link behaves after the server drops it: when each reconnect
 * starts and when the failure dialog appears. Run builds the battle world, connects, cuts the link
 * and ticks frame by frame, failing each new attempt, and returns the times as a Timeline. The
 * tests then check the gaps against a one-second wait and inspect the commands sent to the
 * scripts. Nothing depends on real time.
 */
#include <gtest/gtest.h>

#include "support/LuaUI.h"

#include <memory>
#include <string>
#include <vector>

#include "LobbyFixture.h"
#include "battle/BattleNetClasses.h"
#include "net/BattleConnection.h"

using NetDriver::ConnectionState;

namespace {

Engine::WorldContext BattleContext(Engine::DirectBattleType mode) {
    Engine::WorldContext ctx = NetTest::LobbyContext();
    ctx.worldType = Engine::WorldType::Battle;
    ctx.netMode = Engine::NetMode::NM_SERVER;
    ctx.directBattleModel = mode;
    ctx.URL.port = 5000;
    ctx.settings.battleSocketType = TestSupport::FakeSocket::kName;
    ctx.settings.battleEventHandlerType = "BattleSocketEventHandler";
    ctx.settings.battleSocketReceiverType = "GameBattleSocketReceiverFactory";
    ctx.settings.battleSocketSenderType = "GameBattleSocketSenderFactory";
    return ctx;
}

struct Timeline {
    std::vector<float> attempts;  // game time of each connect the link started after the loss
    // Stays at -1 when the dialog never came up, which the tests catch by requiring a value above
    // 0.
    float fFailAt = -1;           // game time the failure dialog was shown
};

// A battle world whose battle link (on a fake socket) is lost at time 0; every attempt fails in
// the frame it starts. Ticked with frame times until the dialog shows.
class BattleTimelineTest : public NetTest::LobbyWorldTest {
protected:
    // Set-up is left to Run, which calls the base SetUp itself; a test should therefore call Run
    // once.
    void SetUp() override {}
    void TearDown() override {
        // The battle world goes before the base fixture is torn down. It is null if Run never got
        // as far as creating it.
        if (m_battle) m_battle->Cleanup();
        m_battle.reset();
        NetTest::LobbyWorldTest::TearDown();
    }

    Timeline Run(Engine::DirectBattleType mode, float dt) {
        NetTest::LobbyWorldTest::SetUp();
        NetDriver::RegisterBattleNetClasses();  // the battle link's game side, as at start-up
        m_battle = std::make_unique<Engine::World>(BattleContext(mode));
        m_world->CopyWorldData(m_battle.get());
        m_world->Cleanup();
        m_battle->InitWorld();
        Morvane::Test::LuaUI::Instance().ClearCalls();
        NetDriver::Connection* pConn = m_battle->GetNetSystem()->GetBattleConnectionBase();
        // Run returns a value, so the ASSERT macros, which return void, cannot be used here; an
        // EXPECT followed by an early return takes their place.
        EXPECT_NE(pConn, nullptr);
        Timeline out;
        if (pConn == nullptr) return out;
        EXPECT_TRUE(pConn->Connect());
        auto* pSocket = dynamic_cast<TestSupport::FakeSocket*>(pConn->socket());
        EXPECT_NE(pSocket, nullptr);
        if (pSocket == nullptr) return out;
        pSocket->CompleteConnect();
        pConn->Tick(dt);
        EXPECT_EQ(pConn->GetState(), ConnectionState::Connected);
        pSocket->RemoteClose();
        // The first, successful connect is already in this count, so it is not taken for a
        // reconnect.
        size_t nSeen = pSocket->connects.size();
        int nCreated = TestSupport::FakeSocket::CreatedCount();
        float t = 0;
        // The limit of 400 frames, 50 s at a step of 0.125, ends the loop if the dialog never
        // shows.
        for (int frame = 0; frame < 400 && out.fFailAt < 0; ++frame) {
            t += dt;
            pConn->Tick(dt);
            auto* pNow = dynamic_cast<TestSupport::FakeSocket*>(pConn->socket());
            // A new socket may sit at the old one's address: the creation count tells them apart.
            if (pNow != pSocket || TestSupport::FakeSocket::CreatedCount() != nCreated) {
                pSocket = pNow;
                nCreated = TestSupport::FakeSocket::CreatedCount();
                // A new socket starts with an empty connect list, so its first connect already
                // counts as an attempt.
                nSeen = 0;
            }
            if (pSocket != nullptr && pSocket->connects.size() > nSeen) {
                nSeen = pSocket->connects.size();
                out.attempts.push_back(t);
                pSocket->FailConnect(NetDriver::SocketErrorType::ConnectionUnknow);
            }
            if (!Commands("CmdReconnectBattleFail").empty()) out.fFailAt = t;
        }
        return out;
    }

    std::unique_ptr<Engine::World> m_battle;
};

}  // namespace

TEST_F(BattleTimelineTest, LostBattleLinkTriesFourTimesOneSecondApart) {
    // 0.125 is exact in binary, so the summed times carry no rounding error and the strict
    // comparisons with 1.0 are reliable.
    const float dt = 0.125f;
    const Timeline tl = Run(Engine::DirectBattleType::Normal, dt);
    ASSERT_EQ(tl.attempts.size(), 4u);
    EXPECT_GT(tl.attempts[0], 1.0f);
    // The wait must run past one second, with two frames of slack: at this step an attempt at
    // 1.125 or 1.25 passes, one at 1.0 or 1.375 does not.
    EXPECT_LE(tl.attempts[0], 1.0f + 2 * dt);
    for (size_t i = 1; i < tl.attempts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GT(tl.attempts[i] - tl.attempts[i - 1], 1.0f);
        EXPECT_LE(tl.attempts[i] - tl.attempts[i - 1], 1.0f + 2 * dt);
    }
    ASSERT_GT(tl.fFailAt, 0);
    // The last failed attempt is followed by one more full wait before the dialog, not by the
    // dialog at once.
    EXPECT_GT(tl.fFailAt - tl.attempts.back(), 1.0f);
    EXPECT_LE(tl.fFailAt - tl.attempts.back(), 1.0f + 2 * dt);
    // Each attempt is announced with its number and the maximum.
    std::vector<std::pair<int64_t, int64_t>> tips;
    for (const auto& c : Commands("CmdReconnectBattleTip")) {
        // Calls whose flag is false carry no announcement and are skipped.
        if (std::get<bool>(c.args[1])) tips.emplace_back(std::get<int64_t>(c.args[2]), std::get<int64_t>(c.args[3]));
    }
    EXPECT_EQ(tips, (std::vector<std::pair<int64_t, int64_t>>{{1, 4}, {2, 4}, {3, 4}, {4, 4}}));
    // The link settles into Idle on the tick after the dialog, not in the same frame.
    m_battle->GetNetSystem()->GetBattleConnectionBase()->Tick(dt);
    EXPECT_EQ(m_battle->GetNetSystem()->GetBattleConnectionBase()->GetState(), ConnectionState::Idle);
}

TEST_F(BattleTimelineTest, InHouseTestBattleShowsTheDialogWithoutAnAttempt) {
    const float dt = 0.125f;
    const Timeline tl = Run(Engine::DirectBattleType::InsideTest, dt);
    EXPECT_TRUE(tl.attempts.empty());
    ASSERT_GT(tl.fFailAt, 0);
    EXPECT_GT(tl.fFailAt, 1.0f);
    EXPECT_LE(tl.fFailAt, 1.0f + 2 * dt);
    for (const auto& c : Commands("CmdReconnectBattleTip")) EXPECT_FALSE(std::get<bool>(c.args[1]));
    // The dialog's retry leads to the same dialog one second later, still without an attempt.
    const auto fail = Commands("CmdReconnectBattleFail");
    ASSERT_EQ(fail.size(), 1u);
    NetDriver::Connection* pConn = m_battle->GetNetSystem()->GetBattleConnectionBase();
    pConn->Tick(dt);
    const int nSockets = TestSupport::FakeSocket::CreatedCount();
    // The dialog command carries its retry action as a callback; calling it stands for the player
    // pressing retry.
    std::get<std::function<void()>>(fail[0].args[1])();
    // Nine ticks make 1.125 s, just past the one-second wait. The count of 2 below includes the
    // first dialog.
    for (int i = 0; i < 9; ++i) pConn->Tick(dt);
    EXPECT_EQ(Commands("CmdReconnectBattleFail").size(), 2u);
    EXPECT_EQ(TestSupport::FakeSocket::CreatedCount(), nSockets) << "no socket was made for an attempt";
    auto* pSocket = dynamic_cast<TestSupport::FakeSocket*>(pConn->socket());
    // Either outcome is fine: the link has no socket, or it has one that was never asked to
    // connect.
    EXPECT_TRUE(pSocket == nullptr || pSocket->connects.empty());
}
