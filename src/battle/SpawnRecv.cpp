// The spawn messages: 10026 (our own hero), 10002 (any player) and 10001 (server-driven units,
// among them summons and clones of a player). The server may send one again for a known id:
// the world then reuses the channel, refills its state and moves and revives its actors.
#include <string>

#include "actors/ActorType.h"
#include "actors/Pawn.h"
#include "actors/Player.h"
#include "util/EngineLogger.h"
#include "core/WorldType.h"
#include "messages/MsgHero.h"
#include "messages/MsgMonster.h"
#include "messages/MsgPlayer.h"
#include "core/Notices.h"
#include "util/Converter.h"
#include "world/BattleGameMode.h"
#include "world/GamePlayerState.h"
#include "world/World.h"

namespace GameMsg {

namespace {

// MsgHero and MsgPlayer have the same fields.
template <class TMsg>
void SpawnPlayer(const TMsg& msg, bool bOwnHero) {
    Engine::World* pWorld = Engine::World::Instance();
    if (pWorld == nullptr) return;
    std::string strName;
    int nPetSkin = 0;
    int nHeroSkin = 0;
    if (pWorld->GetContext().directBattleModel == Engine::DirectBattleType::InsideTest) {
        strName = msg.IduserPs.value_or(std::string());
    } else {
        Engine::Notices().GetRoomerInfo(msg.IduserPs.value_or(std::string()), strName, nPetSkin, nHeroSkin);
    }
    const Platform::Vector3 pos = Util::Converter::Vector3FromServer(msg.PosX, msg.PosY, 0);
    const Platform::Quaternion rot = Util::Converter::QuatFromServer(msg.Dir);
    // The camp goes first: the world picks the enemy variants of other camps by it.
    if (bOwnHero) {
        if (BattleGameMode* pMode = pWorld->GetBattleGameMode()) pMode->heroCamp = static_cast<int>(msg.UsCamp);
    }
    // A negative skin from the interface is no skin at all.
    const uint32_t nPet = nPetSkin > 0 ? static_cast<uint32_t>(nPetSkin) : 0;
    const uint32_t nHero = nHeroSkin > 0 ? static_cast<uint32_t>(nHeroSkin) : 0;
    pWorld->CreatePlayer(msg.Iduser, msg.UsCamp, strName, pos, rot, msg.Petid, nPet, msg.Heroid, nHero, msg.Life, msg.MaxLife,
                         msg.BattleModeNum);
}

// An attribute as an unsigned count: truncated, never the wrapped value of a negative number.
uint32_t Truncated(float fValue) {
    if (!(fValue > 0)) return 0;
    if (fValue >= 4294967295.0f) return 4294967295u;
    return static_cast<uint32_t>(fValue);
}

}  // namespace

void MsgHeroRecv::Process() { SpawnPlayer(msg, true); }

void MsgPlayerRecv::Process() { SpawnPlayer(msg, false); }

void MsgMonsterRecv::Process() {
    Engine::World* pWorld = Engine::World::Instance();
    if (pWorld == nullptr) return;
    const Platform::Vector3 pos = Util::Converter::Vector3FromServer(msg.X, msg.Y, 0);
    const Platform::Quaternion rot = Util::Converter::QuatFromServer(msg.Orientation);
    if (msg.Colone != 0 && msg.Idparent != 0) {
        Engine::ActorChannel* pChannel = pWorld->GetActorChannel(msg.Idparent);
        auto* pParent = dynamic_cast<Engine::Player*>(pChannel);
        if (pChannel != nullptr && pParent == nullptr) {
            MLOG_ERROR_FMT("[Battle] clone {0}: parent {1} is not a player", msg.Idmonster, msg.Idparent);
            return;
        }
        Engine::Pawn* pPawn = pParent != nullptr ? pParent->GetPawn() : nullptr;
        auto* pState = pParent != nullptr ? dynamic_cast<Engine::GamePlayerState*>(pParent->GetPlayerState()) : nullptr;
        if (pPawn != nullptr && pPawn->GetActorType() == Engine::ActorType::MORVANE && pState != nullptr) {
            pWorld->CreatePlayer(msg.Idmonster, msg.Camp, pState->Name(), pos, rot, pState->TypeID() * 100, pState->Skin(),
                                 pState->HeroTypeID * 100, pState->HeroSkin, msg.Health, msg.Maxhealth,
                                 Truncated(pState->GetAttribute(Engine::GamePlayerState::kAttrBattleMode)));
            return;
        }
    }
    pWorld->CreateMonster(msg.Idmonster, msg.Camp, pos, rot, msg.Monstertype, msg.Idparent, msg.Sumskill, msg.Health,
                          msg.Maxhealth, msg.CanBeAttack);
}

}  // namespace GameMsg
