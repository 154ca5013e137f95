/*
 * Fills the class registries through which connections, sockets, event handlers, factories and
 * heart beats are made by name. Each entry ties a concrete class to a string under its base type,
 * so the string must match the one later asked for.
 */
#include "net/NetClasses.h"

#include "net/BattleConnection.h"
#include "net/GameLobbySocketReceiverFactory.h"
#include "net/GameLobbySocketSenderFactory.h"
#include "net/HeartBeatBase.h"
#include "net/LobbyHeartBeat.h"
#include "net/LobbySocketEventHandler.h"
#include "net/RakNetUDP.h"
#include "net/Socket.h"
#include "net/SocketEventHandler.h"
#include "net/SystemTCP.h"
#include "util/ClassRegistry.h"

namespace NetDriver {

void RegisterNetClasses() {
    using Engine::ClassRegistry;
    ClassRegistry<Socket>::Register<SystemTCP>("SystemTCP");
    ClassRegistry<SocketEventHandler>::Register<LobbySocketEventHandler>("LobbySocketEventHandler");
    ClassRegistry<SocketReceiverFactory>::Register<GameLobbySocketReceiverFactory>("GameLobbySocketReceiverFactory");
    ClassRegistry<SocketSenderFactory>::Register<GameLobbySocketSenderFactory>("GameLobbySocketSenderFactory");
    ClassRegistry<HeartBeatBase>::Register<LobbyHeartBeat>("LobbyHeartBeat");
    // The battle link's network side; its game side (event handler, factories, heart beat) is
    // registered by RegisterBattleNetClasses, above the gameplay.
    ClassRegistry<Connection>::Register<BattleConnection>("BattleConnection");
    // Shares the Socket registry with SystemTCP, so only the name decides which transport a lookup
    // under that base yields.
    ClassRegistry<Socket>::Register<RakNetUDP>("RakNetUDP");
}

}  // namespace NetDriver
