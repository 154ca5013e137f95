// The end of a fight and of the match: the kill feed (20101) and the match end (20201).
#include "messages/MsgKillEvent.h"
#include "messages/MsgPvpInsEnd.h"
#include "messages/MsgUserReconnectBaseInfo.h"
#include "core/Notices.h"
#include "world/BattleGameMode.h"
#include "world/World.h"

namespace GameMsg {

void MsgKillEventRecv::Process() {
    Engine::World* pWorld = Engine::World::Instance();
    const int heroCamp = pWorld != nullptr ? pWorld->GetHeroCamp() : 0;
    const uint32_t nLocal = pWorld != nullptr ? pWorld->GetLocalPlayerID() : 0;
    bool bPersonal = true;
    switch (static_cast<int32_t>(msg.EventType)) {
        case MsgKillEvent::eventBaseKillInfo:
        case MsgKillEvent::eventOnceKill:
        case MsgKillEvent::eventKillOtherSpecial:
            Engine::Notices().SyncKillEvent(msg.IdKiller, msg.IdBeKill, heroCamp, 0, 1);
            break;
        case MsgKillEvent::eventKillHeroSpecial:
            Engine::Notices().SyncKillEvent(msg.IdKiller, msg.IdBeKill, heroCamp, static_cast<int32_t>(msg.EventSubType), 1);
            break;
        case MsgKillEvent::eventSerialKill:
            Engine::Notices().SyncKillEvent(msg.IdKiller, msg.IdBeKill, heroCamp, 0, msg.EventSubType);
            break;
        case MsgKillEvent::eventKillHeroNotStatic:
            bPersonal = false;
            break;
        default:  // an unknown kind has no feed line but counts as a kill
            break;
    }
    // No local player (id 0) never matches a killer: a message naming killer 0 is nobody's kill.
    if (bPersonal && nLocal != 0 && msg.IdKiller == nLocal && msg.IdBeKill != nLocal)
        Engine::Notices().SyncHeroKillEvent(msg.EventSubType);
}

void MsgPvpInsEndRecv::Process() {
    Engine::World* pWorld = Engine::World::Instance();
    if (BattleGameMode* pMode = pWorld != nullptr ? pWorld->GetBattleGameMode() : nullptr) pMode->OnPVPMatchEnd(msg.WinCamp, msg.InsEndCode);
}

// A client that comes back into a running battle: the interface is told so. The scores carried
// here are not shown; the entry messages that follow resume the match.
void MsgUserReconnectBaseInfoRecv::Process() { Engine::Notices().MatchReconnect(); }

}  // namespace GameMsg
