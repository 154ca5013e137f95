#include "messages/MsgPing.h"
#include "net/BattleConnection.h"
#include "net/HeartBeatBase.h"
#include "net/NetSystem.h"
#include "world/World.h"

namespace GameMsg {

// The echo of our own beat: the heart beat of the current world's battle link measures it.
void MsgPingRecv::Process() {
    Engine::World* pWorld = Engine::World::Instance();
    if (pWorld == nullptr || pWorld->GetNetSystem() == nullptr) return;
    NetDriver::Connection* pBattle = pWorld->GetNetSystem()->GetBattleConnectionBase();
    if (pBattle == nullptr || pBattle->HeartBeat() == nullptr) return;
    pBattle->HeartBeat()->OnHeartBeatRecv(static_cast<int>(msg.Time));
}

}  // namespace GameMsg
