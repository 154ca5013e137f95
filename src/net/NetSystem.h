#pragma once
#include <memory>
#include <vector>

#include "net/INetWorld.h"

namespace NetDriver {

class BattleConnection;
class Connection;
class LobbyConnection;

// A world's connections: at most one lobby and one battle connection. Handed from world to
// world, so the lobby link survives world switches while the battle link dies with its battle
// world. Main thread only.
class NetSystem {
public:
    static constexpr const char* kLobbyHeartBeat = "LobbyHeartBeat";
    static constexpr const char* kBattleHeartBeat = "BattleHeartBeat";
    static constexpr const char* kBattleConnection = "BattleConnection";  // ClassRegistry<Connection> name

    NetSystem();
    ~NetSystem();
    NetSystem(const NetSystem&) = delete;
    NetSystem& operator=(const NetSystem&) = delete;

    // Adds what the world's type needs from its context's settings; existing connections stay.
    void CreateConnection(INetWorld* world);
    void Connect();
    void ConnectClient();
    void Tick(float deltaSeconds);
    // Disposes and forgets each connection owned by `world`.
    void CleanUp(INetWorld* world);
    // Hands over each connection owned by `world`, left (it drops its messages); the caller
    // disposes them once nothing runs on the world any more.
    std::vector<std::unique_ptr<Connection>> Leave(INetWorld* world);
    void SetWorld(INetWorld* world);  // the new owner of the lobby connection

    LobbyConnection* GetLobbyConnection() const;
    BattleConnection* GetBattleConnection() const;
    Connection* GetLobbyConnectionBase() const { return m_lobbyConn.get(); }
    Connection* GetBattleConnectionBase() const { return m_battleConn.get(); }

    // -- tests --
    // Adopts a connection built by hand (fake sockets); replaces and disposes any previous one.
    void SetLobbyConnectionForTest(std::unique_ptr<Connection> conn);
    void SetBattleConnectionForTest(std::unique_ptr<Connection> conn);

private:
    void CreateLobby(INetWorld* world);

    std::unique_ptr<Connection> m_lobbyConn;   // a LobbyConnection
    std::unique_ptr<Connection> m_battleConn;  // a BattleConnection
};

}  // namespace NetDriver
