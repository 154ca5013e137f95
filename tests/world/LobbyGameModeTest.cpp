/*
 * Checks what the lobby mode shows when its world starts: the lobby if the lobby link is up,
 * otherwise the login with the link left unconnected. The tests switch the shared game instance
 * between worlds over a fake transport and read the outcome from the recorded CmdStartLogin and
 * CmdStartLobby calls. The lobby connection outlives a switch to a battle world and back, which is
 * why a return can find it still up. Instance, frame driver and recorder are shared by the tests,
 * so the fixture resets them before each one.
 */
#include "world/LobbyGameMode.h"

#include <gtest/gtest.h>

#include "app/GameInstance.h"
#include "net/Connection.h"
#include "net/NetSystem.h"
#include "platform/engine/Application.h"
#include "platform/engine/FrameDriver.h"
#include "support/FakeSocket.h"
#include "support/TempDir.h"
#include "ui/UIClient.h"
#include "support/LuaUI.h"
#include "world/World.h"

namespace {

using Engine::GameInstance;
using Engine::WorldType;
using Morvane::UI::UIClient;

class LobbyModeFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Platform::FrameDriver::ResetForTest();
        GameInstance::ResetForTest();
        Platform::Application::SetPersistentDataPath(dir.Path().string());
        // The contexts below ask for the transport by this socket's name, so it has to be
        // registered before the first SwitchWorld.
        TestSupport::FakeSocket::Register();
        Morvane::Test::LuaUI::Instance().ResetForTest();
    }
    void TearDown() override {
        // The instance goes first, so that calls made while its world comes down are wiped from
        // the recorder as well. The temporary directory is a member and still exists at this
        // point.
        GameInstance::ResetForTest();
        Morvane::Test::LuaUI::Instance().ResetForTest();
    }
    // A context whose lobby link runs over the fake transport, so nothing leaves the process.
    static Engine::WorldContext Context(WorldType type, bool bAutoLogin, int nTip) {
        Engine::WorldContext ctx = GameInstance::DefaultWorldContext();
        ctx.worldType = type;
        ctx.netMode = Engine::NetMode::NM_SERVER;
        ctx.settings.lobbySocketType = TestSupport::FakeSocket::kName;
        // The last two URL fields, auto-login and tip, are what the login command is expected to
        // hand on.
        ctx.URL = Engine::FURL{"127.0.0.1", 1, type == WorldType::Lobby ? "LobbyGameMode" : "GameModeBase", 0, bAutoLogin, nTip};
        return ctx;
    }
    static NetDriver::Connection* LobbyConnection() {
        Engine::World* pWorld = GameInstance::Instance().GetWorld();
        // Null when there is no world or no net system yet, so callers check the result before
        // using it.
        return pWorld && pWorld->GetNetSystem() ? pWorld->GetNetSystem()->GetLobbyConnectionBase() : nullptr;
    }
    static std::vector<Morvane::Test::LuaCall> Logins() { return Morvane::Test::LuaUI::Instance().CommandsNamed("CmdStartLogin"); }
    static size_t Lobbies() { return Morvane::Test::LuaUI::Instance().CommandsNamed("CmdStartLobby").size(); }
    TestSupport::TempDir dir;
};

void ExpectLogin(const Morvane::Test::LuaCall& call, bool bAutoLogin, int nTip) {
    // A failed check returns from this helper before the arguments are indexed.
    ASSERT_EQ(call.args.size(), 3u);
    EXPECT_EQ(std::get<bool>(call.args[1]), bAutoLogin);
    EXPECT_EQ(std::get<int64_t>(call.args[2]), nTip);
}

TEST_F(LobbyModeFixture, FirstLobbyClosesTheNewLinkAndShowsLogin) {
    GameInstance::Instance().SwitchWorld(Context(WorldType::Lobby, false, 3));
    auto logins = Logins();
    ASSERT_EQ(logins.size(), 1u);
    ExpectLogin(logins[0], false, 3);
    EXPECT_EQ(Lobbies(), 0u);
    ASSERT_NE(LobbyConnection(), nullptr);
    EXPECT_FALSE(LobbyConnection()->IsConnected());
}

TEST_F(LobbyModeFixture, ReturningWithTheLinkUpShowsTheLobby) {
    GameInstance& gi = GameInstance::Instance();
    gi.SwitchWorld(Context(WorldType::Lobby, true, 0));
    NetDriver::Connection* pConn = LobbyConnection();
    ASSERT_NE(pConn, nullptr);
    pConn->Connect();
    ASSERT_NE(TestSupport::FakeSocket::Last(), nullptr);
    // Connect only begins the attempt; the fake link counts as up once the test completes it.
    TestSupport::FakeSocket::Last()->CompleteConnect();
    ASSERT_TRUE(pConn->IsConnected());
    gi.SwitchWorld(Context(WorldType::Battle, true, 0));
    // Forgets the login shown by the first lobby, so the counts below belong to the return alone.
    Morvane::Test::LuaUI::Instance().ClearCalls();
    gi.SwitchWorld(Context(WorldType::Lobby, false, 5));
    EXPECT_EQ(LobbyConnection(), pConn);
    EXPECT_EQ(Lobbies(), 1u);
    EXPECT_TRUE(Logins().empty());
}

TEST_F(LobbyModeFixture, ReturningWithADroppedLinkClosesItAndShowsLogin) {
    GameInstance& gi = GameInstance::Instance();
    gi.SwitchWorld(Context(WorldType::Lobby, true, 0));
    NetDriver::Connection* pConn = LobbyConnection();
    pConn->Connect();
    ASSERT_NE(TestSupport::FakeSocket::Last(), nullptr);
    TestSupport::FakeSocket::Last()->CompleteConnect();
    gi.SwitchWorld(Context(WorldType::Battle, true, 0));
    // The link drops while the battle world is active, so the lobby mode first meets the loss on
    // the way back.
    TestSupport::FakeSocket::Last()->SetConnected(false);
    Morvane::Test::LuaUI::Instance().ClearCalls();
    gi.SwitchWorld(Context(WorldType::Lobby, false, 9));
    auto logins = Logins();
    ASSERT_EQ(logins.size(), 1u);
    // The login gets the returning context's values, false and 9, not the true and 0 of the first
    // lobby.
    ExpectLogin(logins[0], false, 9);
    EXPECT_EQ(Lobbies(), 0u);
    EXPECT_FALSE(LobbyConnection()->IsConnected());
}

TEST_F(LobbyModeFixture, WithoutAWorldLoginUsesTheDefaults) {
    LobbyGameMode mode;
    mode.StartPlay();
    auto logins = Logins();
    ASSERT_EQ(logins.size(), 1u);
    // With no world there is no URL to read, so auto-login is on and the tip is 0.
    ExpectLogin(logins[0], true, 0);
}

}  // namespace
