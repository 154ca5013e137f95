#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/TimerManager.h"
#include "core/WorldContext.h"
#include "net/BattleConnection.h"
#include "actors/StateHandler.h"
#include "battle/BattleNetClasses.h"
#include "config/ConfigStates.h"
#include "platform/bs/RaknetPlugins.h"
#include "ui/UIClient.h"
#include "support/BattleWorld.h"
#include "support/LuaUI.h"
#include "world/World.h"

using namespace NetDriver;
using Morvane::UI::LuaArg;
using Morvane::UI::UIClient;

namespace {

// Reconnect attempts driven by hand: the attempt is the connection's own ReconnectInner, so the
// counting, the tips and the give-up dialog can be followed without waiting on time-outs. The
// address has nobody listening; the attempts only start.
class BattleReconnect : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterBattleNetClasses();
        Raknet_LoadModule();
        BattleConnection::SetTimerManagerForTest(&m_timers);
        Morvane::Test::LuaUI::Instance().ResetForTest();
    }
    void TearDown() override {
        Raknet_Dispose();
        BattleConnection::SetTimerManagerForTest(nullptr);
    }
    std::unique_ptr<BattleConnection> Make(Engine::World* pOwner) {
        auto conn = std::make_unique<BattleConnection>(pOwner);
        conn->Init("RakNetUDP", "BattleSocketEventHandler", "GameBattleSocketReceiverFactory", "GameBattleSocketSenderFactory",
                   "BattleHeartBeat");
        conn->PostInit();
        conn->ChangeAddr("127.0.0.1", 9);  // discard port: nobody answers
        return conn;
    }
    static std::vector<std::string> Commands() {
        std::vector<std::string> out;
        for (const auto& c : Morvane::Test::LuaUI::Instance().Calls()) {
            std::string s = c.CommandName();
            for (size_t i = 1; i < c.args.size(); ++i) {
                if (const bool* b = std::get_if<bool>(&c.args[i])) s += *b ? " true" : " false";
                if (const int64_t* n = std::get_if<int64_t>(&c.args[i])) s += " " + std::to_string(*n);
            }
            out.push_back(s);
        }
        return out;
    }
    static std::function<void()> RetryOfLastFail() {
        auto calls = Morvane::Test::LuaUI::Instance().CommandsNamed("CmdReconnectBattleFail");
        if (calls.empty() || calls.back().args.size() < 2) return nullptr;
        const auto* fn = std::get_if<std::function<void()>>(&calls.back().args[1]);
        return fn != nullptr ? *fn : nullptr;
    }

    Engine::TimerManager m_timers;
};

}  // namespace

TEST_F(BattleReconnect, FourAttemptsThenTheFailureDialog) {
    Engine::WorldContext context;
    context.directBattleModel = Engine::DirectBattleType::Normal;
    Engine::World world(context);
    auto conn = Make(&world);
    for (int i = 0; i < 5; ++i) conn->ReconnectInner();
    const std::vector<std::string> expected = {
        "CmdReconnectBattleTip true 1 4", "CmdReconnectBattleTip true 2 4", "CmdReconnectBattleTip true 3 4",
        "CmdReconnectBattleTip true 4 4", "CmdReconnectBattleTip false 4 4", "CmdReconnectBattleFail",
    };
    EXPECT_EQ(Commands(), expected);
    EXPECT_EQ(conn->GetState(), ConnectionState::Disconnect);
    EXPECT_EQ(conn->socket(), nullptr);
    EXPECT_NE(RetryOfLastFail(), nullptr);
    conn->Dispose();
}

TEST_F(BattleReconnect, TestBattleGivesUpAtOnceAndItsRetryOutlivesNothing) {
    Engine::WorldContext context;
    context.directBattleModel = Engine::DirectBattleType::InsideTest;
    Engine::World world(context);
    auto conn = Make(&world);
    conn->ReconnectInner();
    EXPECT_EQ(Commands(), (std::vector<std::string>{"CmdReconnectBattleTip false 0 4", "CmdReconnectBattleFail"}));
    std::function<void()> fnRetry = RetryOfLastFail();
    ASSERT_NE(fnRetry, nullptr);

    // The dialog's retry is this connection's RetryConnect: count back to 0, reconnect asked.
    fnRetry();
    EXPECT_EQ(conn->GetState(), ConnectionState::Reconnect);
    EXPECT_EQ(conn->ReconnectCount(), 0);

    // A dialog that outlives the connection must not reach it.
    conn->Dispose();
    conn.reset();
    fnRetry();
}

namespace {

// The same link in a battle world the game instance made, lost from the server's side.
class BattleReconnectInWorld : public BattleTest::BattleWorld {};

}  // namespace

// An attempt pauses the battle: what was playing (timed states, skills, effects) stops, since
// the server sends the battle afresh once the link is back. The test battle makes no attempt.
TEST_F(BattleReconnectInWorld, EachAttemptPausesTheWorldButTheTestBattleMakesNone) {
    Config::ConfigStatesUnit state;
    state.Id = 40;
    PutTable<Config::ConfigStates>("ConfigStates", std::vector<Config::ConfigStatesUnit>{state});
    struct Case { const char* szName; Engine::DirectBattleType eMode; const char* szAwaited; bool bPaused; };
    const Case kCases[] = {
        {"arranged battle", Engine::DirectBattleType::Normal, "CmdReconnectBattleTip", true},
        {"test battle", Engine::DirectBattleType::InsideTest, "CmdReconnectBattleFail", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        Engine::WorldContext ctx = Engine::GameInstance::DefaultWorldContext();
        ctx.worldType = Engine::WorldType::Battle;
        ctx.netMode = Engine::NetMode::NM_SERVER;
        ctx.directBattleModel = c.eMode;
        ctx.URL = Engine::FURL{"127.0.0.1", 5000, "BattleGameMode", kMapID, false, 0};
        ASSERT_NE(EnterContext(ctx), nullptr);
        TestSupport::FakeSocket* pSocket = ConnectBattle();
        ASSERT_NE(pSocket, nullptr);
        ASSERT_NE(MakePlayer(7, 1), nullptr);
        Engine::PlayerController* pController = ControllerOf(7);
        ASSERT_NE(pController, nullptr);
        pController->AddState(1, 40, 0, 30.f, Platform::Vector3::zero, Platform::Quaternion::identity);
        ASSERT_EQ(pController->GetStateHandle()->Count(), 1u);
        Told();

        pSocket->RemoteClose();
        auto Awaited = [&] {
            for (const auto& call : Commands(c.szAwaited)) {
                if (c.bPaused && !std::get<bool>(call.args.at(1))) continue;  // the attempt's tip, not the hiding one
                return true;
            }
            return false;
        };
        ASSERT_TRUE(FramesUntil(Awaited, 300)) << "no " << c.szAwaited;
        EXPECT_EQ(pController->GetStateHandle()->Count(), c.bPaused ? 0u : 1u);
        Engine::GameInstance::ResetForTest();
        Morvane::Test::LuaUI::Instance().ResetForTest();
    }
}
