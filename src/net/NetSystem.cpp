/*
 * Owns at most one lobby and one battle connection and drives both through their life: creation
 * for a world, connecting, ticking, and disposal or hand-over. Either pointer may be null, and the
 * calls skip an absent one. Each connection has an owner world, which decides whether CleanUp and
 * Leave touch it.
 */
#include "net/NetSystem.h"

#include "util/EngineLogger.h"
#include "net/BattleConnection.h"
#include "net/Connection.h"
#include "net/LobbyConnection.h"
#include "net/NetClasses.h"
#include "util/ClassRegistry.h"
#include "core/WorldContext.h"
#include "net/INetWorld.h"

namespace NetDriver {

// Registration comes first because CreateConnection looks the battle connection class up by name.
NetSystem::NetSystem() { RegisterNetClasses(); }

NetSystem::~NetSystem() {
    if (m_battleConn) {
        m_battleConn->Dispose();
        m_battleConn.reset();
    }
    if (m_lobbyConn) {
        m_lobbyConn->Dispose();
        m_lobbyConn.reset();
    }
}

// Expects a non-null world and no lobby connection in place, both checked by CreateConnection. The
// member is set only after PostInit, so a throw during setup leaves it untouched.
void NetSystem::CreateLobby(INetWorld* world) {
    const Engine::WorldSettings& settings = world->GetContext().settings;
    auto conn = std::make_unique<LobbyConnection>(world);
    conn->Init(settings.lobbySocketType, settings.lobbyEventHandlerType, settings.lobbySocketReceiverType,
               settings.lobbySocketSenderType, kLobbyHeartBeat);
    conn->PostInit();
    m_lobbyConn = std::move(conn);
}

void NetSystem::CreateConnection(INetWorld* world) {
    if (world == nullptr) {
        return;
    }
    const Engine::WorldContext& context = world->GetContext();
    if (context.worldType == Engine::WorldType::Battle) {
        // A battle world gets a lobby connection too, unless one survives from an earlier world.
        if (!m_lobbyConn) {
            CreateLobby(world);
        }
        if (!m_battleConn) {
            std::unique_ptr<Connection> conn = Engine::ClassRegistry<Connection>::Create(kBattleConnection);
            if (!conn) {
                MLOG_ERROR_FMT("NetSystem: no connection class {0}", kBattleConnection);
                return;
            }
            // Owner and address are set before Init, so they are already in place while the socket
            // and handlers are set up.
            conn->SetOwner(world);
            conn->ChangeAddr(context.URL.host, context.URL.port);
            const Engine::WorldSettings& settings = context.settings;
            conn->Init(settings.battleSocketType, settings.battleEventHandlerType, settings.battleSocketReceiverType,
                       settings.battleSocketSenderType, kBattleHeartBeat);
            conn->PostInit();
            m_battleConn = std::move(conn);
        }
    } else if (!m_lobbyConn) {
        CreateLobby(world);
    }
}

void NetSystem::Connect() {
    if (m_lobbyConn) {
        m_lobbyConn->Connect();
    }
    if (m_battleConn) {
        m_battleConn->Connect();
    }
}

// Differs from Connect only on the battle link; the lobby connects the same way in both.
void NetSystem::ConnectClient() {
    if (m_lobbyConn) {
        m_lobbyConn->Connect();
    }
    if (m_battleConn) {
        m_battleConn->ConnectClient();
    }
}

void NetSystem::Tick(float deltaSeconds) {
    if (m_lobbyConn) {
        m_lobbyConn->Tick(deltaSeconds);
    }
    if (m_battleConn) {
        m_battleConn->Tick(deltaSeconds);
    }
}

void NetSystem::CleanUp(INetWorld* world) {
    if (m_lobbyConn && m_lobbyConn->GetOwner() == world) {
        m_lobbyConn->Dispose();
        m_lobbyConn.reset();
    }
    if (m_battleConn && m_battleConn->GetOwner() == world) {
        m_battleConn->Dispose();
        m_battleConn.reset();
    }
}

// Passes ownership of the world's connections to the caller instead of disposing them. Moving out
// leaves the members null, so later ticks skip them and CreateConnection can build new ones.
std::vector<std::unique_ptr<Connection>> NetSystem::Leave(INetWorld* world) {
    std::vector<std::unique_ptr<Connection>> lst;
    for (std::unique_ptr<Connection>* pConn : {&m_lobbyConn, &m_battleConn}) {
        if (*pConn && (*pConn)->GetOwner() == world) {
            (*pConn)->Leave();
            lst.push_back(std::move(*pConn));
        }
    }
    return lst;
}

// Only the lobby connection changes owner, so a later CleanUp of the previous world spares it
// while still disposing that world's battle connection.
void NetSystem::SetWorld(INetWorld* world) {
    if (m_lobbyConn) {
        m_lobbyConn->SetOwner(world);
    }
}

LobbyConnection* NetSystem::GetLobbyConnection() const { return dynamic_cast<LobbyConnection*>(m_lobbyConn.get()); }

BattleConnection* NetSystem::GetBattleConnection() const {
    return m_battleConn ? m_battleConn->AsBattleConnection() : nullptr;
}

// Disposes the connection being replaced; passing null just clears the slot.
void NetSystem::SetLobbyConnectionForTest(std::unique_ptr<Connection> conn) {
    if (m_lobbyConn) {
        m_lobbyConn->Dispose();
    }
    m_lobbyConn = std::move(conn);
}

void NetSystem::SetBattleConnectionForTest(std::unique_ptr<Connection> conn) {
    if (m_battleConn) {
        m_battleConn->Dispose();
    }
    m_battleConn = std::move(conn);
}

}  // namespace NetDriver
