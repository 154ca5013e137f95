#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/WorldContext.h"
#include "net/Connection.h"
#include "net/LobbyConnection.h"
#include "net/LobbySocketEventHandler.h"
#include "net/NetClasses.h"
#include "net/NetJson.h"
#include "net/NetSystem.h"
#include "net/PackageProtocol.h"
#include "support/FakeSocket.h"
#include "ui/UIClient.h"
#include "support/LuaUI.h"
#include "world/World.h"

namespace NetTest {

// Both overloads dereference the result of encode, so they need a type and a body that encode
// accepts.
inline std::vector<uint8_t> Pkg(NetDriver::PackageType type, const std::string& body) {
    return *NetDriver::PackageProtocol::encode(type, std::vector<uint8_t>(body.begin(), body.end()));
}

inline std::vector<uint8_t> Pkg(NetDriver::PackageType type, const std::vector<uint8_t>& body) {
    return *NetDriver::PackageProtocol::encode(type, body);
}

// The socket, handler and factories are picked by name, which is why SetUp registers the classes
// before it builds a world from this context.
inline Engine::WorldContext LobbyContext(const std::string& strSocket = TestSupport::FakeSocket::kName) {
    Engine::WorldContext ctx;
    ctx.worldType = Engine::WorldType::Lobby;
    ctx.URL.host = "127.0.0.1";
    ctx.URL.port = 4000;
    ctx.settings.lobbySocketType = strSocket;
    ctx.settings.lobbyEventHandlerType = "LobbySocketEventHandler";
    ctx.settings.lobbySocketReceiverType = "GameLobbySocketReceiverFactory";
    ctx.settings.lobbySocketSenderType = "GameLobbySocketSenderFactory";
    return ctx;
}

// A current lobby world whose net system holds a lobby connection on a fake socket, and an
// interface stand-in with a clean call record.
class LobbyWorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestSupport::FakeSocket::Register();
        TestSupport::FakeSocket::ResetCounters();
        NetDriver::RegisterNetClasses();
        Morvane::Test::LuaUI::Instance().ResetForTest();
        MakeWorld(LobbyContext());
    }
    // Cleanup runs while the world still exists. After the reset m_conn must not be used until
    // MakeWorld sets it again.
    void TearDown() override {
        if (m_world) m_world->Cleanup();
        m_world.reset();
        Morvane::Test::LuaUI::Instance().ResetForTest();
    }

    void MakeWorld(const Engine::WorldContext& ctx) {
        m_world = std::make_unique<Engine::World>(ctx);
        m_world->InitWorld();  // makes the world's net system and its lobby connection
        ASSERT_NE(m_world->GetNetSystem(), nullptr);
        m_conn = m_world->GetNetSystem()->GetLobbyConnection();
        ASSERT_NE(m_conn, nullptr);
    }

    TestSupport::FakeSocket* Fake() const { return TestSupport::FakeSocket::Last(); }
    // Gives null if the connection's handler is of another type.
    NetDriver::LobbySocketEventHandler* Handler() const {
        return dynamic_cast<NetDriver::LobbySocketEventHandler*>(m_conn->EventHandler());
    }
    std::vector<Morvane::Test::LuaCall> Commands(const std::string& strCmd) const {
        return Morvane::Test::LuaUI::Instance().CommandsNamed(strCmd);
    }
    std::vector<Morvane::Test::LuaCall> LuaCalls(const std::string& strFunction) const {
        std::vector<Morvane::Test::LuaCall> out;
        for (const auto& c : Morvane::Test::LuaUI::Instance().Calls())
            if (c.strFunction == strFunction) out.push_back(c);
        return out;
    }

    // Connect, complete the TCP connect (the handler sends its handshake), one frame.
    void ConnectUp() {
        ASSERT_TRUE(m_conn->Connect());
        ASSERT_NE(Fake(), nullptr);
        Fake()->CompleteConnect();
        m_conn->Tick(0.016f);
        ASSERT_EQ(m_conn->GetState(), NetDriver::ConnectionState::Connected);
    }
    // ConnectUp and an accepted handshake with the given reply.
    void HandshakeUp(const std::string& strReply = R"({"code":200,"sys":{"dictVersion":"d","heartbeat":1},"user":{"lv":3}})") {
        ConnectUp();
        // The answer has to be in place before the reply arrives, because handling the reply asks
        // Lua whether it accepts the version.
        Morvane::Test::LuaUI::Instance().SetLuaResult("UIManager.GetLobbyVersion", Morvane::UI::LuaArg(true));
        Fake()->Deliver(Pkg(NetDriver::PackageType::PKG_HANDSHAKE, strReply));
        m_conn->Tick(0.016f);
    }

    std::unique_ptr<Engine::World> m_world;
    // Borrowed from the net system of m_world and not owned here.
    NetDriver::LobbyConnection* m_conn = nullptr;
};

}  // namespace NetTest
