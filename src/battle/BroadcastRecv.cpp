// The frame-stamped broadcasts: skill phases (10012), hits (10008), timed states (10009), skill
// cooldowns (10149) and server-driven moves (10155). The frame gate has held each one until the
// battle simulation passed its frame; here it is applied to the participants it names.
//
// A broadcast may name a participant that is gone or not spawned yet: such an id is dropped.
// Actors are reached through their channel on every use, never kept across a call that may
// reach the interface scripts, so a pawn recycled meanwhile is never touched. Watchers registered
// in ReceiveHandlers see each message after the world has applied it.
#include <cstdint>

#include "actors/ActorChannel.h"
#include "actors/Controller.h"
#include "actors/Player.h"
#include "actors/PlayerController.h"
#include "actors/PlayerPawn.h"
#include "actors/PlayerState.h"
#include "util/EngineLogger.h"
#include "util/Formatter.h"
#include "messages/MsgDamage.h"
#include "messages/MsgMapObjMoveShow.h"
#include "messages/MsgMasterAction.h"
#include "messages/MsgSkillCD.h"
#include "messages/MsgState.h"
#include "messages/ReceiveHandlers.h"
#include "util/Converter.h"
#include "world/World.h"

namespace GameMsg {

namespace {

// The Player (or GameAI) channel of a net id; null when the id names none. Any other kind of
// channel under a participant's id is a fault of the sender, logged and skipped.
Engine::Player* FindPlayer(const Engine::World& world, uint32_t nId, const char* szWhat) {
    Engine::ActorChannel* pChannel = world.GetActorChannel(nId);
    if (pChannel == nullptr) return nullptr;
    auto* pPlayer = dynamic_cast<Engine::Player*>(pChannel);
    if (pPlayer == nullptr) MLOG_ERROR_FMT("[Battle] {0}: channel {1} is not a player, skipped", szWhat, nId);
    return pPlayer;
}

Engine::Controller* FindController(const Engine::World& world, uint32_t nId, const char* szWhat) {
    Engine::Player* pPlayer = FindPlayer(world, nId, szWhat);
    return pPlayer != nullptr ? pPlayer->GetController<Engine::Controller>() : nullptr;
}

Engine::PlayerController* FindPlayerController(const Engine::World& world, uint32_t nId, const char* szWhat) {
    Engine::Player* pPlayer = FindPlayer(world, nId, szWhat);
    return pPlayer != nullptr ? pPlayer->GetPlayerController() : nullptr;
}

void ApplyMasterAction(const MsgMasterAction& msg) {
    const Engine::World* pWorld = Engine::World::Instance();
    if (pWorld == nullptr) return;
    Engine::Controller* pController = FindController(*pWorld, msg.PlayerID, "MsgMasterAction");
    if (pController == nullptr) return;
    const Platform::Vector3 vec = Util::Converter::Vector3FromServer(msg.Mousrx, msg.Mousry, msg.Mousrz);
    pWorld->Trace(msg.PlayerID, [&] { return Util::Format("skill {0} phase {1}, {2} targets", msg.Skill, msg.Action, msg.TargetInfo.size()); });
    pController->PlaySkill(static_cast<int>(msg.Skill), vec, msg.Action, &msg.TargetInfo);
}

void ApplyDamage(const MsgDamage& msg) {
    const Engine::World* pWorld = Engine::World::Instance();
    if (pWorld == nullptr) return;
    if (FindPlayer(*pWorld, msg.PlayerID, "MsgDamage") == nullptr) return;
    const bool bDamage = msg.Action != MsgDamage::Action_Effect;
    const size_t n = msg.TargetInfo.size();
    for (size_t i = 0; i < n; ++i) {
        const MsgDamage::Target& entry = msg.TargetInfo[i];
        // The causer is looked up again for each call: the reactions tell the interface, which
        // may remove participants before the next one.
        auto Causer = [&] { return FindPlayerController(*pWorld, msg.PlayerID, "MsgDamage"); };
        auto Victim = [&]() -> Engine::Actor* {
            Engine::Player* pVictim = FindPlayer(*pWorld, entry.Idtarget, "MsgDamage");
            return pVictim != nullptr ? pVictim->GetActor() : nullptr;
        };
        Engine::Actor* pActor = Victim();
        if (pActor == nullptr) continue;
        for (uint32_t nTraced : {msg.PlayerID, entry.Idtarget}) {
            pWorld->Trace(nTraced, [&] {
                return Util::Format("{0} {1} by skill {2} from {3} to {4}, life left {5}", bDamage ? "damage" : "effect", entry.Power,
                                    msg.Skill, msg.PlayerID, entry.Idtarget, entry.Curlife);
            });
        }
        if (bDamage) {
            pActor->TakeDamage(entry.Power, msg.Skill, Causer());
            Engine::Player* pVictim = FindPlayer(*pWorld, entry.Idtarget, "MsgDamage");
            Engine::PlayerState* pState = pVictim != nullptr ? pVictim->GetPlayerState() : nullptr;
            if (pState != nullptr) {
                pState->SetHealth(static_cast<int>(entry.Curlife));
            } else if (pVictim != nullptr) {
                MLOG_ERROR_FMT("[Battle] MsgDamage: target {0} has no player state, life not stored", entry.Idtarget);
            }
            pActor = Victim();
            if (pActor == nullptr) continue;
        }
        pActor->TakeDamageEffect(msg.Skill, Causer());
    }
}

void ApplyState(const MsgState& msg) {
    if (msg.StateContent.empty()) return;
    const Engine::World* pWorld = Engine::World::Instance();
    if (pWorld == nullptr) return;
    // The server's 64-bit id carries a 32-bit net id.
    const auto nCarrier = static_cast<uint32_t>(msg.PlayerID);
    Engine::Player* pCarrier = FindPlayer(*pWorld, nCarrier, "MsgState");
    if (pCarrier == nullptr) return;
    if (pCarrier->GetController<Engine::Controller>() == nullptr) {
        MLOG_ERROR_FMT("[Battle] MsgState: carrier {0} has no controller, {1} states skipped", nCarrier, msg.StateContent.size());
        return;
    }
    const size_t n = msg.StateContent.size();
    for (size_t i = 0; i < n; ++i) {
        const MsgState::State& entry = msg.StateContent[i];
        // Showing a state may reach the interface: the controller is found again each time.
        Engine::Controller* pController = FindController(*pWorld, nCarrier, "MsgState");
        if (pController == nullptr) return;
        pWorld->Trace(nCarrier, [&] {
            return Util::Format("state {0} ({1}) action {2}, {3} ms left", entry.Id, entry.Idstate, static_cast<int>(entry.Action), entry.Timeleft);
        });
        switch (entry.Action) {
            case MsgState::State::acition_del:
                pController->RemoveState(entry.Id);
                break;
            case MsgState::State::acition_add:
            case MsgState::State::acition_reset:
            case MsgState::State::acition_syn:
                pController->AddState(entry.Id, entry.Idstate, entry.Idcreator, static_cast<float>(entry.Timeleft) / 1000.0f,
                                      Util::Converter::Vector3FromServer(entry.X, entry.Y, 0),
                                      Util::Converter::QuatFromServer(entry.Ori));
                break;
            default:
                break;
        }
    }
}

void ApplySkillCD(const MsgSkillCD& msg) {
    if (msg.SkillInfo.empty()) return;
    const Engine::World* pWorld = Engine::World::Instance();
    if (pWorld == nullptr) return;
    const size_t n = msg.SkillInfo.size();
    for (size_t i = 0; i < n; ++i) {
        // The local player's cooldowns reach the interface: the controller is found again each time.
        Engine::PlayerController* pController = FindPlayerController(*pWorld, msg.PlayerID, "MsgSkillCD");
        if (pController == nullptr) return;
        pWorld->Trace(msg.PlayerID, [&] { return Util::Format("skill {0} cooldown {1} ms", msg.SkillInfo[i].SkillId, msg.SkillInfo[i].SkillCd); });
        pController->SyncSkillCD(msg.SkillInfo[i].SkillId, msg.SkillInfo[i].SkillCd);
    }
}

void ApplyMoveShow(const MsgMapObjMoveShow& msg) {
    const Engine::World* pWorld = Engine::World::Instance();
    if (pWorld == nullptr) return;
    Engine::Controller* pController = FindController(*pWorld, msg.ObjID, "MsgMapObjMoveShow");
    auto* pPawn = pController != nullptr ? dynamic_cast<Engine::PlayerPawn*>(pController->GetPawn()) : nullptr;
    if (pPawn == nullptr) return;
    pWorld->Trace(msg.ObjID, [&] {
        return Util::Format("move show {0} to ({1}, {2}) in {3} ms", static_cast<int>(msg.ActType), msg.PosX, msg.PosY, msg.Time);
    });
    switch (msg.ActType) {
        case MsgMapObjMoveShow::ACT_MOVE:
            pPawn->TakeMoveIndependent(FindPlayerController(*pWorld, msg.TargetObjID, "MsgMapObjMoveShow"),
                                       Util::Converter::Vector3FromServer(msg.PosX, msg.PosY, 0),
                                       static_cast<float>(msg.Time) / 1000.0f);
            break;
        case MsgMapObjMoveShow::ACT_CANCEL:
            pPawn->TakeMoveIndependentEnd();
            break;
        default:
            break;
    }
}

}  // namespace

void MsgMasterActionRecv::Process() {
    ApplyMasterAction(msg);
    ReceiveHandlers<MsgMasterActionRecv>::Dispatch(*this);
}

void MsgDamageRecv::Process() {
    ApplyDamage(msg);
    ReceiveHandlers<MsgDamageRecv>::Dispatch(*this);
}

void MsgStateRecv::Process() {
    ApplyState(msg);
    ReceiveHandlers<MsgStateRecv>::Dispatch(*this);
}

void MsgSkillCDRecv::Process() {
    ApplySkillCD(msg);
    ReceiveHandlers<MsgSkillCDRecv>::Dispatch(*this);
}

void MsgMapObjMoveShowRecv::Process() {
    ApplyMoveShow(msg);
    ReceiveHandlers<MsgMapObjMoveShowRecv>::Dispatch(*this);
}

}  // namespace GameMsg
