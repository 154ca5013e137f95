/*
 * Drives the battle heartbeat with a clock set by hand and a connection that has no link. Echoes
 * go straight into OnHeartBeatRecv and time passes through OnUpdate. The effects are read from
 * Ping, from the recorded tip commands and from the log, where an attempted beat shows up as a
 * failed send of id 11000.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "net/BattleConnection.h"
#include "battle/BattleHeartBeat.h"
#include "battle/BattleNetClasses.h"
#include "support/LogCapture.h"
#include "ui/UIClient.h"
#include "support/LuaUI.h"

using namespace NetDriver;

namespace {

class BattleHeartBeatFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Init below names the factories and the heartbeat by string, so their classes have to be
        // registered first.
        RegisterBattleNetClasses();
        Morvane::Test::LuaUI::Instance().ResetForTest();
        BattleHeartBeat::SetClockForTest([this] { return m_nNow; });
        m_conn = std::make_unique<BattleConnection>(nullptr);
        m_conn->Init("", "", "GameBattleSocketReceiverFactory", "GameBattleSocketSenderFactory", "BattleHeartBeat");
        m_pBeat = dynamic_cast<BattleHeartBeat*>(m_conn->HeartBeat());
        ASSERT_NE(m_pBeat, nullptr);
        m_pBeat->Init(1, 1);
        m_pBeat->Start();
    }
    void TearDown() override {
        // Both hooks are static, and the clock captures this fixture; left in place, it would be
        // called after the fixture is gone.
        BattleHeartBeat::SetClockForTest(nullptr);
        BattleHeartBeat::SetLocalPlayerCheckForTest(nullptr);
        m_conn->Dispose();
    }
    // The stamp our beat would have carried nMsAgo milliseconds ago.
    int StampAgo(int64_t nMsAgo) const { return static_cast<int>(static_cast<uint32_t>(m_nNow - nMsAgo - BattleHeartBeat::M)); }
    // Commands pile up from SetUp on, so the result is the test's whole history and not just the
    // last step.
    std::vector<bool> Tips() const {
        std::vector<bool> out;
        for (const auto& c : Morvane::Test::LuaUI::Instance().CommandsNamed("CmdConnectBattleUnstableTip")) {
            out.push_back(std::get<bool>(c.args.at(1)));
        }
        return out;
    }

    int64_t m_nNow = 1765000000000;  // any value: only differences count
    std::unique_ptr<BattleConnection> m_conn;
    BattleHeartBeat* m_pBeat = nullptr;
};

}  // namespace

// The tip changes only when the 500 ms border is crossed: 501 shows it, 900 adds nothing, 500
// takes it back.
TEST_F(BattleHeartBeatFixture, RoundTripDrivesPingAndTheUnstableTip) {
    struct Step { int64_t nRoundTrip; int nPing; std::vector<bool> tips; };
    const Step kSteps[] = {
        {120, 120, {}},
        {501, 501, {true}},          // slow: shown once
        {900, 900, {true}},          // still slow: not repeated
        {500, 500, {true, false}},   // 500 counts as stable again
        {499, 499, {true, false}},
    };
    for (const Step& s : kSteps) {
        SCOPED_TRACE(s.nRoundTrip);
        m_pBeat->OnHeartBeatRecv(StampAgo(s.nRoundTrip));
        EXPECT_EQ(m_pBeat->Ping(), s.nPing);
        EXPECT_EQ(Tips(), s.tips);
    }
}

TEST_F(BattleHeartBeatFixture, EchoesThatAreNoRoundTripAreIgnored) {
    // A valid ping first, so that ignoring an echo means keeping 80 and not just staying at the
    // initial value.
    m_pBeat->OnHeartBeatRecv(StampAgo(80));
    TestSupport::LogCapture log;
    // Negative values are stamps from the future; the last one exceeds what a signed 32-bit stamp
    // can hold.
    for (int64_t nRoundTrip : {int64_t{-5}, int64_t{-100000}, int64_t{70000}, int64_t{4000000000LL}}) {
        SCOPED_TRACE(nRoundTrip);
        m_pBeat->OnHeartBeatRecv(StampAgo(nRoundTrip));
        EXPECT_EQ(m_pBeat->Ping(), 80);
        EXPECT_TRUE(Tips().empty());
    }
    EXPECT_TRUE(log.Contains("ping echo"));
    // The reply still resets the beat's countdown: it is an answer, just not a measurable one.
    EXPECT_EQ(m_pBeat->CurRetryTimes(), 0);
}

TEST_F(BattleHeartBeatFixture, NoLocalPlayerSendsNothing) {
    TestSupport::LogCapture log;
    m_pBeat->OnUpdate(0.1f);  // due at once after Start
    EXPECT_TRUE(log.Contains("LocalPlayer is null!!"));
    EXPECT_FALSE(log.Contains("Send msg error"));

    BattleHeartBeat::SetLocalPlayerCheckForTest([] { return true; });
    log.Clear();
    m_pBeat->OnUpdate(1.1f);
    // With a local player the beat goes to the connection, which has no link here.
    EXPECT_TRUE(log.Contains("Send msg error id = 11000, battle connection not connected"));
}

// Each step of 1.01 seconds is longer than the one-second interval, so every update finds a beat
// due.
TEST_F(BattleHeartBeatFixture, RetriesFivePlusOneTimesThenPauses) {
    BattleHeartBeat::SetLocalPlayerCheckForTest([] { return true; });
    TestSupport::LogCapture log;
    int nBeats = 0;
    for (int i = 0; i < 7; ++i) {
        // Cleared each round, so a logged beat counts only for the update that caused it.
        log.Clear();
        m_pBeat->OnUpdate(1.01f);
        if (log.Contains("id = 11000")) ++nBeats;
    }
    EXPECT_EQ(nBeats, 6);  // the seventh due time is the pause
    EXPECT_EQ(m_pBeat->CurRetryTimes(), 0);
    EXPECT_FLOAT_EQ(m_pBeat->RemainTime(), 1.0f);
}
