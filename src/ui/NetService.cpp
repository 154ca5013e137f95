/*
 * Sends script messages over the current world's lobby or battle connection, which is fetched anew
 * for each send, so no stale pointer is kept here.
 */
#include "ui/NetService.h"

#include <stdexcept>

#include "util/EngineLogger.h"
#include "net/Connection.h"
#include "net/NetSystem.h"
#include "world/World.h"

namespace Morvane::UI {

namespace {
NetDriver::NetSystem& CurrentNetSystem() {
    Engine::World* pWorld = Engine::World::Instance();
    // A missing world or net system throws, so a null from connection() can only mean that the net
    // system has no such connection.
    if (pWorld == nullptr || pWorld->GetNetSystem() == nullptr) throw std::runtime_error("no current world or net system");
    return *pWorld->GetNetSystem();
}
}  // namespace

bool NetService::Send(int id, NetDriver::MsgRef data) {
    NetDriver::Connection* pConn = connection();
    if (pConn == nullptr) {
        Engine::EngineLogger::LogError("connection null exception");
        return false;
    }
    return pConn->SendMessage(id, data);
}

NetDriver::Connection* LobbyNetService::connection() const { return CurrentNetSystem().GetLobbyConnectionBase(); }
NetDriver::Connection* BattleNetService::connection() const { return CurrentNetSystem().GetBattleConnectionBase(); }

}  // namespace Morvane::UI
