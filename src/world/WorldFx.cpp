// The world's effect factory, camera step and the pawn-side sound entry.
#include <cmath>
#include <string>

#include "actors/BounceBallFxActor.h"
#include "actors/CameraActor.h"
#include "actors/CurveSkillIndicator.h"
#include "actors/FollowFxActor.h"
#include "actors/Controller.h"
#include "actors/FxActor.h"
#include "actors/LineSkillIndicator.h"
#include "actors/LinkFxActor.h"
#include "actors/Pawn.h"
#include "actors/Player.h"
#include "actors/PlayerController.h"
#include "actors/PlayerIndicator.h"
#include "actors/PlayerPawn.h"
#include "actors/PlayerState.h"
#include "actors/ProjectFxActor.h"
#include "actors/SkillFootIndicator.h"
#include "actors/SkillIndicator.h"
#include "actors/SkillIndicatorPath.h"
#include "actors/SkillIndicatorSector.h"
#include "actors/Vehicle.h"
#include "config/ConfigActorFacade.h"
#include "config/ConfigDataGroup.h"
#include "config/ConfigSkilleffects.h"
#include "config/ConfigUtils.h"
#include "core/RunReport.h"
#include "util/ConstDefine.h"
#include "resources/SoundManager.h"
#include "world/GamePlayerState.h"
#include "world/World.h"
#include "core/GameTimers.h"
#include "world/Terrain.h"

namespace Engine {

// What a battle spawns by class, its build and its first minutes together: the plain effects
// (casts, hits, shadows, ends of projectiles), the heroes, mounts, indicators and foot rings of
// the participants that join or are summoned, the guide's and spectator's cameras and aim
// indicators. The counts are about twice what a full fight was seen to take, as another course
// of the same fight (more deaths and returns, other skills first) takes more: a foot ring is one
// of three kinds, and each pawn may hold one of each, a fading one beside the new. The map's
// pieces are its own (Terrain::LoadMask). A battle beyond that makes the rest as before.
void World::KeepBattleSpareActors() {
    KeepSpareActors<FxActor>(96);
    KeepSpareActors<PlayerPawn>(12);
    KeepSpareActors<Vehicle>(12);
    KeepSpareActors<PlayerIndicator>(12);
    KeepSpareActors<SkillFootIndicator>(36);
    KeepSpareActors<ProjectFxActor>(16);
    KeepSpareActors<BounceBallFxActor>(4);
    KeepSpareActors<LinkFxActor>(4);
    KeepSpareActors<LinkTargetFxActor>(4);
    KeepSpareActors<FollowFxActor>(4);
    KeepSpareActors<SkillIndicator>(4);
    KeepSpareActors<LineSkillIndicator>(4);
    KeepSpareActors<SkillIndicatorSector>(2);
    KeepSpareActors<CurveSkillIndicator>(2);
    KeepSpareActors<SkillIndicatorLinePath>(2);
    KeepSpareActors<CameraActor>(2);
}

namespace {
uint32_t HeroSkinOf(const PlayerState* pStat) {
    const auto* pGame = dynamic_cast<const GamePlayerState*>(pStat);
    return pGame ? pGame->HeroSkin : 0;
}

// Whose skin a variant was shown for: the net id of the owner's participant (0 without one), so
// that a run tells one participant's skin from another's.
void CountSkinVariantOf(const char* szKind, int nId, const Pawn* pOwner) {
    const Controller* pCtrl = pOwner ? pOwner->GetController() : nullptr;
    const Player* pPlayer = pCtrl ? pCtrl->GetPlayer() : nullptr;
    RunReport::Instance().CountJoined({szKind, " skin variant ", nId, " for participant ", pPlayer ? pPlayer->UniqueNetID() : 0});
}

float YawOf(const Platform::Quaternion& q) { return q.eulerAngles().y; }
}  // namespace

TimerManager* World::GetTimerManager() const {
    if (m_pTimerManager != nullptr) return m_pTimerManager;
    return GameTimers();
}

void World::UpdateCameraManager(float fDeltaSeconds) {
    if (PlayerController* pLocal = GetLocalPlayerController()) pLocal->UpdateCameraManager(fDeltaSeconds);
}

bool World::GetMapCorners(Platform::Vector2& lb, Platform::Vector2& rt) const {
    if (const Terrain* pTerrain = GetTerrain()) {
        lb = pTerrain->LeftBottom();
        rt = pTerrain->RightTop();
        return true;
    }
    return false;
}

SoundEffectHandle World::PlayerSoundEffect(int nSoundID, bool bForceNotLoop, const Pawn* pOwner, uint32_t castSkillID,
                                           uint32_t castStateID) {
    const PlayerState* pStat = pOwner ? pOwner->Stat() : nullptr;
    const uint32_t nSkin = pStat ? pStat->Skin() : 0;
    const uint32_t nHeroSkin = HeroSkinOf(pStat);
    if (nSkin != 0 || nHeroSkin != 0) {
        const int nID = SoundManager::GetSkinSoundID(nSoundID, castSkillID, castStateID, nSkin, nHeroSkin);
        if (nID != nSoundID) CountSkinVariantOf("sound", nID, pOwner);
    }
    return PlayerSoundEffect(nSoundID, bForceNotLoop, nSkin, nHeroSkin, castSkillID, castStateID);
}

int World::SubstituteEffectID(int effectId, bool bEnemy, uint32_t castSkillID, uint32_t castStateID, uint32_t nSkin,
                              uint32_t nHeroSkin) {
    int nId = effectId;
    if (bEnemy) {
        if (auto pFacade = ConfigDataGroup<Config::ConfigActorFacadeUnit>::Instance()->Get(nId)) nId = pFacade->EnemyId;
    }
    const uint32_t uId = static_cast<uint32_t>(nId);
    if (castSkillID != 0) {
        if (ConfigUtils::IsMorvaneSkill(castSkillID)) {
            if (nSkin != 0) nId = ConfigUtils::GetEffectFacadeID(uId, nSkin);
        } else if (ConfigUtils::IsHeroSkill(castSkillID) && nHeroSkin != 0) {
            nId = ConfigUtils::GetEffectFacadeID(uId, nHeroSkin);
        }
    } else if (castStateID != 0) {
        if (ConfigUtils::IsMorvaneState(castStateID)) {
            if (nSkin != 0) nId = ConfigUtils::GetEffectFacadeID(uId, nSkin);
        } else if (ConfigUtils::IsHeroState(castStateID) && nHeroSkin != 0) {
            nId = ConfigUtils::GetEffectFacadeID(uId, nHeroSkin);
        }
    }
    // Which skin variants a run showed (the enemy step alone is not a skin).
    if (nId != static_cast<int>(uId)) RunReport::Instance().CountJoined({"effect skin variant ", nId});
    return nId;
}

FxActor* World::SpawnFxActor(int effectId, const Platform::Vector3& position, const Platform::Quaternion& rotation, Pawn* pOwner,
                             int castSkillID, int castStateID) {
    return SpawnFxActor(effectId, position, rotation, pOwner, castSkillID, castStateID, Platform::Vector3::zero, nullptr, false);
}

FxActor* World::SpawnFxActor(int effectId, const Platform::Vector3& positionIn, const Platform::Quaternion& rotation, Pawn* pOwner,
                             int castSkillID, int castStateID, const Platform::Vector3& targetVec,
                             const std::vector<Actor*>* pTargets, bool bUseOwnerCtrlPos, FxActorClass customType) {
    if (effectId == 0 || m_bLeft) return nullptr;
    int nId = effectId;
    const PlayerState* pStat = pOwner ? pOwner->Stat() : nullptr;
    if (pStat != nullptr) {
        const bool bEnemy = GetBattleGameMode() != nullptr && static_cast<int>(pStat->Camp()) != GetHeroCamp();
        nId = SubstituteEffectID(nId, bEnemy, static_cast<uint32_t>(castSkillID), static_cast<uint32_t>(castStateID),
                                 pStat->Skin(), HeroSkinOf(pStat));
        if ((pStat->Skin() != 0 || HeroSkinOf(pStat) != 0) && nId != SubstituteEffectID(effectId, bEnemy, 0, 0, 0, 0))
            CountSkinVariantOf("effect", nId, pOwner);
    }
    auto pRow = ConfigDataGroup<Config::ConfigSkilleffectsUnit>::Instance()->Get(nId);
    if (!pRow) return nullptr;
    const Config::ConfigSkilleffectsUnit& row = *pRow;

    Platform::Vector3 position = positionIn;
    bool bHidden = false;
    if (pOwner != nullptr) {
        if (pOwner->GetPawnRenderType() == RenderType::HIDE) {
            if (row.Attach == 0) return nullptr;
            bHidden = true;
        }
        if (!row.Bone.empty() && row.Attach == 0) {
            position = pOwner->DummyPos(row.Bone);
            Controller* pCtrl = bUseOwnerCtrlPos ? pOwner->GetController() : nullptr;
            if (pCtrl != nullptr) {
                // The controller already faces where the skill goes while the pawn may still be
                // turning: turn the bone's offset by what the pawn has yet to turn.
                const Platform::Vector3 offset = position - pOwner->Position();
                const float fYaw = YawOf(pCtrl->Rotation()) - YawOf(pOwner->Rotation());
                position = pOwner->Position() + Platform::Quaternion::AngleAxis(fYaw, Platform::Vector3::up) * offset;
            }
        }
    }
    const Platform::Quaternion ownerRot = pOwner ? pOwner->Rotation() : Platform::Quaternion::identity;

    FxActor* pResult = nullptr;
    switch (row.Type) {
        case 1:
        case 2: {
            bool bAny = false;
            if (pTargets != nullptr) {
                for (Actor* pTarget : *pTargets) {
                    bAny = true;
                    if (pTarget == nullptr) continue;
                    if (auto* pFx = SpawnActor<ProjectFxActor>(row.Path, position, ownerRot)) pFx->Init(pTarget, Platform::Vector3::zero, &row);
                }
            }
            if (!bAny) {
                auto* pFx = SpawnActor<ProjectFxActor>(row.Path, position, ownerRot);
                if (pFx != nullptr) pFx->Init(nullptr, targetVec, &row);
                pResult = pFx;
            }
            break;
        }
        case 3: {
            auto* pFx = SpawnActor<LinkFxActor>(row.Path, position, rotation);
            if (pFx != nullptr)
                pFx->Init(pOwner, position, static_cast<float>(row.Delay) * ConstDefine::CONFIG_PLACE_TIME,
                          static_cast<float>(row.Time) * ConstDefine::CONFIG_PLACE_TIME,
                          static_cast<float>(row.Size) * ConstDefine::CONFIG_PLACE);
            pResult = pFx;
            break;
        }
        case 4:
        case 5: {
            Pawn* pTarget = nullptr;
            if (pTargets != nullptr && !pTargets->empty()) pTarget = dynamic_cast<Pawn*>(pTargets->front());
            auto* pFx = SpawnActor<LinkTargetFxActor>(row.Path, position, rotation);
            if (pFx != nullptr) pFx->Init(&row, pOwner, pTarget);
            pResult = pFx;
            break;
        }
        case 6: {
            auto* pFx = SpawnActor<BounceBallFxActor>(row.Path, position, ownerRot);
            if (pFx != nullptr) pFx->Init(targetVec, &row);
            pResult = pFx;
            break;
        }
        default: {
            FxActor* pFx = customType ? customType(*this, row.Path, position, rotation) : SpawnActor<FxActor>(row.Path, position, rotation);
            if (pFx != nullptr) pFx->InitByConfig(&row);
            pResult = pFx;
            break;
        }
    }
    // The set-up may already have ended the effect (a ball with nowhere to go ends at its first
    // tick, but a zero lifetime or a set-up hook could end it here): hand back only a live one.
    if (pResult != nullptr && pResult->Recycled()) pResult = nullptr;
    if (pResult != nullptr && pOwner != nullptr && !row.Bone.empty() && row.Attach != 0) {
        pOwner->AttachToDummy(Util::FName(row.Bone), pResult);
        pResult->AttachToPawn(pOwner);
    }
    if (pResult != nullptr && bHidden) pResult->SetActive(false);
    return pResult;
}

}  // namespace Engine
