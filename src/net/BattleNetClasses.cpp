/*
 * Fills the class registries that Connection::Init draws on, so it must run before a battle link
 * is set up. Each entry ties a base type and a string to one concrete class.
 */
#include "net/BattleNetClasses.h"

#include "net/BattleConnection.h"
#include "net/BattleHeartBeat.h"
#include "net/BattleSocketEventHandler.h"
#include "net/GameBattleSocketReceiverFactory.h"
#include "net/GameBattleSocketSenderFactory.h"
#include "net/RakNetUDP.h"
#include "world/ClassRegistry.h"

namespace NetDriver {

// The strings are lookup keys: one that differs from the name given to Init makes Create find
// nothing there.
void RegisterBattleNetClasses() {
    Engine::ClassRegistry<Connection>::Register<BattleConnection>("BattleConnection");
    Engine::ClassRegistry<Socket>::Register<RakNetUDP>("RakNetUDP");
    Engine::ClassRegistry<SocketEventHandler>::Register<BattleSocketEventHandler>("BattleSocketEventHandler");
    Engine::ClassRegistry<SocketReceiverFactory>::Register<GameBattleSocketReceiverFactory>("GameBattleSocketReceiverFactory");
    Engine::ClassRegistry<SocketSenderFactory>::Register<GameBattleSocketSenderFactory>("GameBattleSocketSenderFactory");
    Engine::ClassRegistry<HeartBeatBase>::Register<BattleHeartBeat>("BattleHeartBeat");
}

}  // namespace NetDriver
