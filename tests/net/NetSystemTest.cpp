/*
 * Checks which connections a world's net system holds and what happens to them when one world
 * replaces another. The lobby connection is handed from world to world and keeps its socket, while
 * the battle connection exists just in the battle world. A switch runs in a fixed order:
 * CopyWorldData into the new world, Cleanup of the old one, then InitWorld on the new one. All
 * sockets are fakes, so a test decides when a connect succeeds.
 */
#include <gtest/gtest.h>

#include <memory>

#include "LobbyFixture.h"
#include "net/BattleConnection.h"
#include "net/HeartBeatBase.h"

namespace {

// Starts from the lobby settings and adds a battle link on a fake socket. Port 5000 differs from
// the lobby's 4000, so a port check shows which address a link took.
Engine::WorldContext BattleContext() {
    Engine::WorldContext ctx = NetTest::LobbyContext();
    ctx.worldType = Engine::WorldType::Battle;
    ctx.netMode = Engine::NetMode::NM_SERVER;
    ctx.URL.port = 5000;
    ctx.settings.battleSocketType = TestSupport::FakeSocket::kName;
    ctx.settings.battleEventHandlerType = "BattleSocketEventHandler";
    ctx.settings.battleSocketReceiverType = "GameBattleSocketReceiverFactory";
    ctx.settings.battleSocketSenderType = "GameBattleSocketSenderFactory";
    return ctx;
}

class NetSystemTest : public NetTest::LobbyWorldTest {};

}  // namespace

TEST_F(NetSystemTest, LobbyWorldHasOnlyTheLobbyLink) {
    NetDriver::NetSystem* pNet = m_world->GetNetSystem();
    EXPECT_NE(pNet->GetLobbyConnection(), nullptr);
    EXPECT_EQ(pNet->GetBattleConnection(), nullptr);
    EXPECT_EQ(m_conn->GetOwner(), m_world.get());
    EXPECT_EQ(m_conn->Host(), "127.0.0.1");
    EXPECT_EQ(m_conn->Port(), 4000);
    ASSERT_NE(m_conn->HeartBeat(), nullptr);
    EXPECT_EQ(m_conn->HeartBeat()->RetryLimit(), 3);
    // A second call must not replace the link: m_conn and whatever else points at it would be left
    // behind.
    pNet->CreateConnection(m_world.get());
    EXPECT_EQ(pNet->GetLobbyConnection(), m_conn) << "existing connections stay";
}

TEST_F(NetSystemTest, SwitchToBattleKeepsTheLobbyLinkAndBackDisposesTheBattleLink) {
    ConnectUp();
    TestSupport::FakeSocket* pLobbySocket = Fake();
    auto battle = std::make_unique<Engine::World>(BattleContext());
    // The copy comes before Cleanup so that the lobby link already belongs to the next world when
    // the old one is torn down.
    m_world->CopyWorldData(battle.get());
    m_world->Cleanup();
    battle->InitWorld();
    NetDriver::NetSystem* pNet = battle->GetNetSystem();
    ASSERT_NE(pNet, nullptr);
    EXPECT_EQ(pNet->GetLobbyConnection(), m_conn);
    EXPECT_EQ(m_conn->GetOwner(), battle.get());
    ASSERT_NE(pNet->GetBattleConnection(), nullptr);
    EXPECT_EQ(pNet->GetBattleConnection()->GetOwner(), battle.get());
    EXPECT_EQ(pNet->GetBattleConnection()->Port(), 5000);
    EXPECT_FALSE(pLobbySocket->bDisposed);

    // And back to a lobby world: the battle link goes with its world, the lobby link lives on.
    auto lobby = std::make_unique<Engine::World>(NetTest::LobbyContext());
    battle->CopyWorldData(lobby.get());
    battle->Cleanup();
    lobby->InitWorld();
    ASSERT_NE(lobby->GetNetSystem(), nullptr);
    EXPECT_EQ(lobby->GetNetSystem()->GetLobbyConnection(), m_conn);
    EXPECT_EQ(lobby->GetNetSystem()->GetBattleConnection(), nullptr);
    EXPECT_TRUE(m_conn->IsConnected()) << "the lobby socket survived both switches";
    lobby->Cleanup();
    // This world was cleaned up at the first switch; the reset leaves the fixture without a world
    // to tear down.
    m_world.reset();
}

TEST_F(NetSystemTest, TickStepsBothLinks) {
    auto battle = std::make_unique<Engine::World>(BattleContext());
    m_world->CopyWorldData(battle.get());
    m_world->Cleanup();
    battle->InitWorld();
    NetDriver::NetSystem* pNet = battle->GetNetSystem();
    // Connect just starts both attempts. The links stay in Connecting until a tick finds their
    // sockets connected.
    pNet->Connect();
    EXPECT_EQ(m_conn->GetState(), NetDriver::ConnectionState::Connecting);
    EXPECT_EQ(pNet->GetBattleConnection()->GetState(), NetDriver::ConnectionState::Connecting);
    for (TestSupport::FakeSocket* p : {dynamic_cast<TestSupport::FakeSocket*>(m_conn->socket()),
                                       dynamic_cast<TestSupport::FakeSocket*>(pNet->GetBattleConnection()->socket())}) {
        // The cast gives null if a link was built on another socket type, so this also guards the
        // call below.
        ASSERT_NE(p, nullptr);
        p->SetConnected(true);
    }
    pNet->Tick(0.016f);
    EXPECT_EQ(m_conn->GetState(), NetDriver::ConnectionState::Connected);
    EXPECT_EQ(pNet->GetBattleConnection()->GetState(), NetDriver::ConnectionState::Connected);
    battle->Cleanup();
    m_world.reset();
}
