/*
 * Plays skills phase by phase for one controller. A cast point fills the hero or mount slot with
 * what must be undone later: looping effects, a looping sound, the animation trigger and the
 * facing lock. Finish, failure, a new cast in the same slot or a Reset all go through EndCurSkill,
 * which undoes these and empties the slot. Track and finish effects are spawned without being
 * recorded, so ending a skill does not touch them. The pawn and the world are fetched through the
 * controller, which must outlive the calls.
 */
#include "actors/SkillHandler.h"

#include <algorithm>

#include "actors/ActorChannel.h"
#include "actors/AnimatorComponent.h"
#include "actors/Controller.h"
#include "actors/FxActor.h"
#include "actors/Pawn.h"
#include "actors/Player.h"
#include "actors/PlayerController.h"
#include "config/ConfigDataGroup.h"
#include "config/ConfigSkills.h"
#include "config/ConfigUtils.h"
#include "util/EngineLogger.h"
#include "resources/SoundManager.h"
#include "world/World.h"

namespace Engine {

namespace {
constexpr int kMaxCameraShakeKey = 10000000;  // keys above it name a field-of-view curve

uint32_t OwnerNetID(const Controller* pOwner) {
    return (pOwner != nullptr && pOwner->GetPlayer() != nullptr) ? pOwner->GetPlayer()->UniqueNetID() : 0;
}

PlayerController* LocalPlayerControllerOf(Controller* pOwner) {
    auto* pPC = dynamic_cast<PlayerController*>(pOwner);
    return (pPC != nullptr && pPC->IsLocalPlayerController()) ? pPC : nullptr;
}

void StopSound(SoundEffectHandle& sound) {
    if (sound) {
        if (SoundManager* pSound = SoundManager::Instance()) pSound->StopEffect(sound);
    }
    // The handle is dropped even when there is no sound manager to stop it.
    sound.Reset();
}
}  // namespace

// -- SkillInfo --

void SkillInfo::Reset() {
    // -1 matches no real skill id, so a late finish or failure finds nothing to end;
    // SkillHandler::Reset also skips a slot holding it.
    key = -1;
    anim = Util::FName();
    lstFx.clear();
    bLoopSound = false;
    bInCastSkilling = false;
    bLockRot = false;
    StopSound(sound);
}

void SkillInfo::ReserveFx(size_t nCount) { lstFx.reserve(nCount); }

// A null effect is recorded too; its handle reads as null and EndCurSkill passes over it.
void SkillInfo::AddFx(FxActor* pFx, bool bLoopEffect) { lstFx.push_back(SkillInfoFx{bLoopEffect, ActorHandle(pFx)}); }

// -- SkillHandler --

// Room for a cast's targets up front: a controller's first targeted cast comes mid-fight.
SkillHandler::SkillHandler(Controller* pOwner) : m_pOwner(pOwner) { m_lstTargetScratch.reserve(kTargetRoom); }
SkillHandler::~SkillHandler() = default;

SkillInfo& SkillHandler::SlotOf(const Config::ConfigSkillsUnit& cfg) {
    return ConfigUtils::IsHeroSkill(static_cast<uint32_t>(cfg.Id)) ? curSkillHero : curSkillMorvane;
}

void SkillHandler::OnCP(const Config::ConfigSkillsUnit* pCfg, const Platform::Vector3& vec, const Targets* pTargets) {
    if (pCfg != nullptr) DoCP(SlotOf(*pCfg), *pCfg, vec, pTargets);
}

void SkillHandler::OnTrack(const Config::ConfigSkillsUnit* pCfg, const Platform::Vector3& vec, const Targets* pTargets) {
    if (pCfg != nullptr) DoTrack(*pCfg, vec, pTargets);
}

void SkillHandler::OnFail(const Config::ConfigSkillsUnit* pCfg, const Platform::Vector3& /*vec*/, const Targets* /*pTargets*/) {
    if (pCfg != nullptr) DoFail(SlotOf(*pCfg), *pCfg);
}

void SkillHandler::OnFinish(const Config::ConfigSkillsUnit* pCfg, const Platform::Vector3& vec, const Targets* pTargets) {
    if (pCfg != nullptr) DoFinish(SlotOf(*pCfg), *pCfg, vec, pTargets);
}

void SkillHandler::DoCP(SkillInfo& slot, const Config::ConfigSkillsUnit& cfg, const Platform::Vector3& vec,
                        const Targets* pTargets) {
    Pawn* pPawn = m_pOwner ? m_pOwner->GetPawn() : nullptr;
    if (pPawn == nullptr || pPawn->gameObj() == nullptr) {
        MLOG_ERROR_FMT("OnCP Pawn is Null id:{0}", OwnerNetID(m_pOwner));
        return;
    }
    // A slot still playing another skill ends it first: a bare reset would forget its looping
    // effects, which then nobody ends until the world is cleaned up.
    if (slot.key > 0) EndCurSkill(slot, nullptr);
    // Still needed when the slot was not playing: it brings a never used slot (key 0) to the same
    // empty state as one just ended.
    slot.Reset();
    slot.key = cfg.Id;
    slot.bInCastSkilling = true;

    pPawn->AnimatorTrigger(cfg.MorvaneAnim, cfg.DriverAnim);
    // Both names are passed to the animator, but the slot remembers one for EndCurSkill to stop:
    // the mount's if there is one, else the driver's.
    if (!cfg.MorvaneAnim.empty()) {
        slot.anim = Util::FName(cfg.MorvaneAnim);
    } else if (!cfg.DriverAnim.empty()) {
        slot.anim = Util::FName(cfg.DriverAnim);
    }

    if (!cfg.FxCp.empty()) slot.ReserveFx(cfg.FxCp.size());
    for (int32_t nFx : cfg.FxCp) {
        if (nFx == 0) continue;
        // Looked up before the spawn and stored with the effect, so that EndCurSkill needs no
        // config row to tell which effects to destroy.
        const bool bLoop = ConfigUtils::IsSkillEffectLoop(nFx);
        FxActor* pFx = PlayEffect(nFx, vec, cfg.Id, pTargets, true);
        slot.AddFx(pFx, bLoop);
        // An effect's set-up runs its behaviours, which may recycle the pawn (pooled, so not
        // freed); the slot keeps what it recorded either way.
    }

    World* pWorld = m_pOwner->GetWorld();
    if (cfg.SoundCp != 0 && pWorld != nullptr && pPawn->IsInCameraView()) {
        SoundEffectHandle sound = pWorld->PlayerSoundEffect(cfg.SoundCp, false, pPawn, static_cast<uint32_t>(cfg.Id), 0);
        // A sound that does not loop is not kept, so ending the skill leaves it to play out.
        if (sound && sound.IsLoop()) {
            slot.sound = sound;
            slot.bLoopSound = true;
        }
    }

    if (cfg.CameraShake != 0) {
        if (PlayerController* pPC = LocalPlayerControllerOf(m_pOwner)) {
            // A key of 10000000 is still a shake; 10000001 is played as a field-of-view curve.
            if (cfg.CameraShake <= kMaxCameraShakeKey) {
                pPC->PlayCameraShake(cfg.CameraShake);
            } else {
                pPC->ChangesFieldOfView(cfg.CameraShake);
            }
        }
    }

    if (cfg.LockRot != 0) {
        if (cfg.Optype == static_cast<int32_t>(SkillOpType::OP_DIR)) {
            const Platform::Vector3 dir(vec.x, 0, vec.z);
            // A vector with no horizontal part, such as (0, 5, 0), names no direction to face, so
            // the pawn is locked at its present rotation.
            pPawn->LockRot(true, dir.sqrMagnitude() > 0 ? Platform::Quaternion::LookRotation(vec) : pPawn->Rotation());
        } else {
            pPawn->LockRot(true);
        }
        // Lets EndCurSkill release the lock when it is called without a row.
        slot.bLockRot = true;
    }
}

void SkillHandler::DoTrack(const Config::ConfigSkillsUnit& cfg, const Platform::Vector3& vec, const Targets* pTargets) {
    if (cfg.FxTrack != 0) PlayEffect(cfg.FxTrack, vec, cfg.Id, pTargets, false);
}

void SkillHandler::DoFinish(SkillInfo& slot, const Config::ConfigSkillsUnit& cfg, const Platform::Vector3& vec,
                            const Targets* pTargets) {
    // This also drops a finish that comes after the skill failed, since the slot's key is -1 by
    // then.
    if (slot.key != cfg.Id) return;  // the finish of a skill that is not the one playing
    Pawn* pPawn = m_pOwner ? m_pOwner->GetPawn() : nullptr;
    // The cast is wound down before the finish effect starts, so its looping effects and sound do
    // not overlap with the finish.
    EndCurSkill(slot, &cfg);
    if (cfg.FxFinish != 0) PlayEffect(cfg.FxFinish, vec, cfg.Id, pTargets, false);
    World* pWorld = m_pOwner ? m_pOwner->GetWorld() : nullptr;
    pPawn = m_pOwner ? m_pOwner->GetPawn() : nullptr;  // re-read: the finish effect may have recycled it
    if (cfg.SoundFinish != 0 && pPawn != nullptr && pWorld != nullptr && pPawn->IsInCameraView())
        pWorld->PlayerSoundEffect(cfg.SoundFinish, true, pPawn, static_cast<uint32_t>(cfg.Id), 0);
    if (cfg.CameraShakeEnd != 0) {
        if (PlayerController* pPC = LocalPlayerControllerOf(m_pOwner)) pPC->PlayCameraShake(cfg.CameraShakeEnd);
    }
}

void SkillHandler::DoFail(SkillInfo& slot, const Config::ConfigSkillsUnit& cfg) {
    // A failure for another skill leaves the one playing in this slot alone.
    if (slot.key == cfg.Id) EndCurSkill(slot, &cfg);
}

void SkillHandler::EndCurSkill(SkillInfo& slot, const Config::ConfigSkillsUnit* pCfg) {
    for (size_t i = 0; i < slot.lstFx.size(); ++i) {
        const SkillInfoFx& entry = slot.lstFx[i];
        if (!entry.bLoopEffect) continue;  // the others end by themselves
        // The handle reads as null if the effect has ended since the cast, so an effect already
        // gone is not destroyed again.
        if (Actor* pFx = entry.fx.Get()) {
            if (World* pWorld = pFx->GetWorld()) pWorld->DestroyActor(pFx);
        }
    }
    slot.lstFx.clear();
    if (slot.bLoopSound) {
        StopSound(slot.sound);
        slot.bLoopSound = false;
    }
    // The trigger name and the lock flag are read here, before the Reset below wipes them. Without
    // a pawn this part is skipped, but the slot is still emptied.
    if (Pawn* pPawn = m_pOwner ? m_pOwner->GetPawn() : nullptr) {
        const std::string strAnim = slot.anim.ToString();
        if (!strAnim.empty()) {
            if (AnimatorComponent* pAnim = pPawn->GetAnimComp()) pAnim->StopTrigger(strAnim);
        }
        // The lock this slot took is released also when no row is at hand (a reset, a new cast).
        if ((pCfg != nullptr && pCfg->LockRot != 0) || slot.bLockRot) pPawn->LockRot(false);
    }
    slot.Reset();
}

FxActor* SkillHandler::PlayEffect(int nSkillEffectID, const Platform::Vector3& vec, int nSkillID, const Targets* pTargets,
                                  bool bUseOwnerCtrlPos) {
    World* pWorld = m_pOwner ? m_pOwner->GetWorld() : nullptr;
    if (pWorld == nullptr) return nullptr;
    m_lstTargetScratch.clear();
    bool bHasList = false;
    // A first target id of 0 makes the whole list count as empty, whatever follows it.
    if (pTargets != nullptr && !pTargets->empty() && pTargets->front().Idtarget != 0) {
        for (const auto& target : *pTargets) {
            ActorChannel* pChannel = pWorld->GetActorChannel(target.Idtarget);
            // Targets without a channel are left out. If none remain, the spawn gets a null list
            // and not an empty one.
            if (pChannel == nullptr) continue;
            m_lstTargetScratch.push_back(pChannel->GetActor());
            bHasList = true;
        }
    }
    // The owner needs no check here, as a world was obtained through it. The list is handed over
    // by pointer and refilled by the next call.
    return pWorld->SpawnFxActor(nSkillEffectID, m_pOwner->Position(), m_pOwner->Rotation(), m_pOwner->GetPawn(), nSkillID, 0,
                                vec, bHasList ? &m_lstTargetScratch : nullptr, bUseOwnerCtrlPos);
}

void SkillHandler::AddSkill(uint32_t nSkillID) {
    if (!m_pSkills) {
        m_pSkills = std::make_unique<std::vector<uint32_t>>();
        m_pSkills->reserve(3);
    }
    // The bound itself is refused: 80000000 is dropped and 80000001 is kept. The list exists from
    // here on even if the id is refused.
    if (nSkillID <= 80000000u) return;
    if (std::find(m_pSkills->begin(), m_pSkills->end(), nSkillID) != m_pSkills->end()) return;
    m_pSkills->push_back(nSkillID);
    // Sorting makes an index depend on the ids and not on the order of adding: after 80000300 and
    // then 80000100, index 0 gives 80000100. Adding a lower id shifts the indices of those above
    // it.
    std::sort(m_pSkills->begin(), m_pSkills->end());
}

int SkillHandler::GetSkillID(uint32_t nIndex) const {
    if (!m_pSkills || nIndex >= m_pSkills->size()) return -1;
    return static_cast<int>((*m_pSkills)[nIndex]);
}

void SkillHandler::Reset() {
    if (m_pSkills) m_pSkills->clear();
    // A slot never used has key 0 and is ended too, which merely brings it to -1; a second Reset
    // then leaves both slots alone.
    if (curSkillHero.key != -1) EndCurSkill(curSkillHero, nullptr);
    if (curSkillMorvane.key != -1) EndCurSkill(curSkillMorvane, nullptr);
}

void SkillHandler::Dispose() {
    Reset();
    // A later AddSkill makes the list anew.
    m_pSkills.reset();
}

}  // namespace Engine
