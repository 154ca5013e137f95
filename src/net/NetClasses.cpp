#include "net/NetClasses.h"

#include "net/BattleNetClasses.h"
#include "net/GameLobbySocketReceiverFactory.h"
#include "net/GameLobbySocketSenderFactory.h"
#include "net/HeartBeatBase.h"
#include "net/LobbyHeartBeat.h"
#include "net/LobbySocketEventHandler.h"
#include "net/Socket.h"
#include "net/SocketEventHandler.h"
#include "net/SystemTCP.h"
#include "world/ClassRegistry.h"

namespace NetDriver {

void RegisterNetClasses() {
    using Engine::ClassRegistry;
    ClassRegistry<Socket>::Register<SystemTCP>("SystemTCP");
    ClassRegistry<SocketEventHandler>::Register<LobbySocketEventHandler>("LobbySocketEventHandler");
    ClassRegistry<SocketReceiverFactory>::Register<GameLobbySocketReceiverFactory>("GameLobbySocketReceiverFactory");
    ClassRegistry<SocketSenderFactory>::Register<GameLobbySocketSenderFactory>("GameLobbySocketSenderFactory");
    ClassRegistry<HeartBeatBase>::Register<LobbyHeartBeat>("LobbyHeartBeat");
    RegisterBattleNetClasses();
}

}  // namespace NetDriver
