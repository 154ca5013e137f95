/*
 * Ties each battle network class to a text name in the registry of its base type, so a lookup by
 * base and name can lead to the battle variant.
 */
#include "battle/BattleNetClasses.h"

#include "net/BattleConnection.h"
#include "battle/BattleHeartBeat.h"
#include "battle/BattleSocketEventHandler.h"
#include "battle/GameBattleSocketReceiverFactory.h"
#include "battle/GameBattleSocketSenderFactory.h"
#include "net/RakNetUDP.h"
#include "util/ClassRegistry.h"

namespace NetDriver {

void RegisterBattleNetClasses() {
    // The text is the lookup key, separate from the class name: if a class is renamed, its key
    // must stay.
    Engine::ClassRegistry<Connection>::Register<BattleConnection>("BattleConnection");
    Engine::ClassRegistry<Socket>::Register<RakNetUDP>("RakNetUDP");
    Engine::ClassRegistry<SocketEventHandler>::Register<BattleSocketEventHandler>("BattleSocketEventHandler");
    Engine::ClassRegistry<SocketReceiverFactory>::Register<GameBattleSocketReceiverFactory>("GameBattleSocketReceiverFactory");
    Engine::ClassRegistry<SocketSenderFactory>::Register<GameBattleSocketSenderFactory>("GameBattleSocketSenderFactory");
    Engine::ClassRegistry<HeartBeatBase>::Register<BattleHeartBeat>("BattleHeartBeat");
}

}  // namespace NetDriver
