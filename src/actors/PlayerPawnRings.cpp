// PlayerPawn: the foot ring (PlayerIndicator) and the skill-readiness ring.
#include <string>

#include "actors/Controller.h"
#include "actors/FxActor.h"
#include "actors/PlayerController.h"
#include "actors/PlayerPawn.h"
#include "actors/SkillFootIndicator.h"
#include "config/ConfigActors.h"
#include "core/RunReport.h"
#include "util/ConstDefine.h"
#include "util/FName.h"
#include "util/Utils.h"
#include "world/World.h"

namespace Engine {

namespace {
// Keeps two markers at a pawn's feet: a camp-coloured ring and a ring showing which skills are
// ready. Both are held through handles and looked up again at each use, so one that has gone is
// simply passed over. Each gets a first colour when it loads, and the pawn's render tick then
// recolours it to match visibility. The foot ring remembers its last colour to skip repeated work,
// whereas the readiness ring is replaced whenever the set of ready skills changes.
const char kIndicatorModel[] = "Character/CharIndicator";
const char kFootBone[] = "dummy_foot_0";
// Combined with OR and cast straight to SkillFootIndicatorType, so they must agree with that
// enum's values: both skills ready gives 1 | 2 = 3.
constexpr int kBitHero = 1, kBitMorvane = 2;
}  // namespace

// Creates the ring if the actor row asks for one; an Indicator of 0 means none. Calling it again
// with a live ring spawns nothing and only re-attaches and recolours it. The overload without
// arguments never creates.
void PlayerPawn::CheckIndicator(const Config::ConfigActorsUnit* pCfgActor) {
    if (pCfgActor == nullptr || pCfgActor->Indicator == 0) return;
    if (GetIndicator() != nullptr) {
        OnIndicatorLoad();
        return;
    }
    World* pWorld = GetWorld();
    if (pWorld == nullptr) return;
    static const std::string strIndicatorModel(kIndicatorModel);  // no name made per ring
    PlayerIndicator* pRing =
        pWorld->SpawnActor<PlayerIndicator>(strIndicatorModel, Platform::Vector3::zero, Platform::Quaternion::identity);
    m_indicator = ActorHandle(pRing);
    // A new ring has no colour yet, so the remembered one must not count, or
    // SetColorWithPlayerIndicator would return early and leave the ring uncoloured.
    m_bRingColorHeld = false;
    if (pRing == nullptr) return;
    pRing->SetColorOwner(this);
    // The ring's callbacks live as long as the ring, which may see this pawn recycled first.
    const ActorHandle self(this);
    pRing->OnLoaded([self]() {
        if (auto* pPawn = self.GetAs<PlayerPawn>()) pPawn->OnIndicatorLoad();
    });
}

void PlayerPawn::CheckIndicator() {
    PlayerIndicator* pRing = GetIndicator();
    if (pRing == nullptr) return;
    pRing->SetActive(true);
    OnIndicatorLoad();
}

// Reached from the load callback and from both CheckIndicator overloads. The held flag is dropped
// first so that the colour is sent even if camp and type are unchanged. NORMAL is a starting value
// that the next render tick corrects.
void PlayerPawn::OnIndicatorLoad() {
    PlayerIndicator* pRing = GetIndicator();
    if (pRing == nullptr) return;
    AttachToDummy(Util::FName(kFootBone), pRing);
    m_bRingColorHeld = false;
    SetColorWithPlayerIndicator(Camp(), RenderType::NORMAL);
}

// The pointer is fetched before the handle is emptied, since GetIndicator() would find nothing
// afterwards. Emptying it before DestroyActor means this pawn no longer refers to a ring that is
// being torn down.
void PlayerPawn::ClearIndicator() {
    PlayerIndicator* pRing = GetIndicator();
    m_indicator = ActorHandle();
    m_bRingColorHeld = false;
    if (pRing != nullptr) {
        if (World* pWorld = pRing->GetWorld()) pWorld->DestroyActor(pRing);
    }
}

void PlayerPawn::SetColorWithPlayerIndicator(PlayerCamp camp, RenderType renderType) {
    // The ring's colour is a function of these two alone, and the ring says when it forgets it
    // (a new model, its recycling). Asked before the handle: a ring gone since would do nothing
    // with the colour either.
    if (m_bRingColorHeld && m_eRingColorCamp == camp && m_eRingColorType == renderType) return;
    // Apart, so that the check above (every pawn, every frame) saves no registers and may inline.
    [this, camp, renderType]() __attribute__((noinline)) {
        PlayerIndicator* pRing = GetIndicator();
        if (pRing == nullptr) return;
        // The ring's answer decides whether the colour counts as held. On false the early return
        // above does not apply, and the next tick tries again with the same values.
        m_bRingColorHeld = pRing->SetColorWithPlayerIndicator(camp, renderType);
        m_eRingColorCamp = camp;
        m_eRingColorType = renderType;
    }();
}

// Showing is refused for a dead pawn, so a throw or jump that ends after its owner died does not
// bring the rings back. Hiding always goes through.
void PlayerPawn::SetActiveWithFootIndicator(bool bValue) {
    if (bValue && IsDead()) return;
    if (PlayerIndicator* pRing = GetIndicator()) pRing->SetActive(bValue);
    if (FxActor* pReady = GetSkillFootIndicator()) pReady->SetActive(bValue);
}

// Builds the set of ready skills from slots 0 and 2 and swaps the effect only when that set
// differs from the stored one. A dead pawn has none ready, so its ring is ended.
void PlayerPawn::CheckSkillFootIndicator() {
    PlayerController* pPC = GetPlayerController();
    if (gameObj() == nullptr || pPC == nullptr) return;
    int nType = 0;
    if (!IsDead()) {
        if (Hooks().fnCanCastSkill(*pPC, 0)) nType |= kBitHero;
        if (Hooks().fnCanCastSkill(*pPC, 2)) nType |= kBitMorvane;
    }
    const auto eType = static_cast<SkillFootIndicatorType>(nType);
    if (eType != m_eSkillFootIndicatorType) {
        // While the old effect is ended and the new one spawned, the type reads as NONE, so
        // IsPatchSkilFootlIndicator matches no slot in the meantime.
        m_eSkillFootIndicatorType = SkillFootIndicatorType::SKILLFOOTINDICATOR_NONE;
        EndFx(m_skillFootIndicator);
        const int nEffectId = Util::Utils::GetSkillEffectIDBySkillFootIndicator(nType);
        if (nEffectId != 0) {
            PawnFxSpawn spawn;
            spawn.nEffectId = nEffectId;
            spawn.position = m_position;
            spawn.pOwner = this;
            spawn.bFootIndicator = true;
            FxActor* pFx = SpawnFx(spawn);
            auto* pRing = dynamic_cast<SkillFootIndicator*>(pFx);
            // A row whose kind makes some other effect gives no ring; nobody would end that effect.
            if (pRing == nullptr && pFx != nullptr) {
                pFx->EndFX();
                static RunReport::Counter s_other("ring row of another effect class ended");
                s_other.Count();
            }
            if (pRing != nullptr) {
                m_skillFootIndicator = ActorHandle(pRing);
                const ActorHandle self(this);
                pRing->OnLoaded([self]() {
                    if (auto* pPawn = self.GetAs<PlayerPawn>()) pPawn->OnSkillFootIndicatorLoad();
                });
            }
        }
        // Recorded even if no ring came of it, because the effect id was 0 or the effect was of
        // another class. Otherwise each call would find a difference and spawn again.
        m_eSkillFootIndicatorType = eType;
    }
    // Covers the unchanged case: a ring hidden at death whose skills are the same at revival is
    // not respawned, just switched back on.
    if (eType != SkillFootIndicatorType::SKILLFOOTINDICATOR_NONE) {
        if (FxActor* pRing = GetSkillFootIndicator()) pRing->SetActive(true);
    }
}

void PlayerPawn::OnSkillFootIndicatorLoad() { SetColorWithSkillFootIndicator(Camp(), RenderType::NORMAL); }

// Resetting the type together with the effect lets the next CheckSkillFootIndicator see a change
// and spawn a new ring if a skill is ready.
void PlayerPawn::ClearSkillFootIndicator() {
    m_eSkillFootIndicatorType = SkillFootIndicatorType::SKILLFOOTINDICATOR_NONE;
    EndFx(m_skillFootIndicator);
}

// Tells whether the current ring stands for the given skill slot. With only the hero skill ready,
// slot 0 matches and slot 2 does not; with both ready, both match. Other slots have no ring.
bool PlayerPawn::IsPatchSkilFootlIndicator(uint32_t nIndex) const {
    const SkillFootIndicatorType t = m_eSkillFootIndicatorType;
    if (nIndex == 0)
        return t == SkillFootIndicatorType::SKILLFOOTINDICATOR_HERO || t == SkillFootIndicatorType::SKILLFOOTINDICATOR_ALL;
    if (nIndex == 2)
        return t == SkillFootIndicatorType::SKILLFOOTINDICATOR_MORVANE || t == SkillFootIndicatorType::SKILLFOOTINDICATOR_ALL;
    return false;
}

// Switches the ring to its move colours, provided it stands for that slot. It recolours at once
// with the stored render type, so the change does not wait for the next tick.
void PlayerPawn::MoveSkilFootlIndicator(uint32_t nIndex) {
    if (GetSkillFootIndicator() == nullptr || !IsPatchSkilFootlIndicator(nIndex)) return;
    m_bInSkillFootIndicatorMove = true;
    SetColorWithSkillFootIndicator(Camp(), m_renderType);
}

void PlayerPawn::EndMoveSkilFootlIndicator(uint32_t nIndex) {
    if (GetSkillFootIndicator() == nullptr || !IsPatchSkilFootlIndicator(nIndex)) return;
    m_bInSkillFootIndicatorMove = false;
    SetColorWithSkillFootIndicator(Camp(), m_renderType);
}

// A moving ring takes the move colour whatever the camp; the enemy colours apply only when it is
// not moving. HIDE is done by colour alone and leaves the active state to
// SetActiveWithFootIndicator.
void PlayerPawn::SetColorWithSkillFootIndicator(PlayerCamp camp, RenderType renderType) {
    FxActor* pRing = GetSkillFootIndicator();
    if (pRing == nullptr) return;
    Platform::Color color;
    if (renderType == RenderType::HIDE) {
        color = ConstDefine::COLOR_HIDE;
    } else if (renderType == RenderType::TRANSPARENT) {
        color = m_bInSkillFootIndicatorMove ? ConstDefine::COLOR_SKILL_FOOT_MOVE_TRANSPARENT
                : camp == PlayerCamp::enemy ? ConstDefine::COLOR_SKILL_FOOT_NORMAL_ENEMY_TRANSPARENT
                                            : ConstDefine::COLOR_SKILL_FOOT_NORMAL_TRANSPARENT;
    } else {
        color = m_bInSkillFootIndicatorMove ? ConstDefine::COLOR_SKILL_FOOT_MOVE
                : camp == PlayerCamp::enemy ? ConstDefine::COLOR_SKILL_FOOT_NORMAL_ENEMY
                                            : ConstDefine::COLOR_SKILL_FOOT_NORMAL;
    }
    // Unlike the foot ring, no colour is remembered: the tint is sent on every call, so a replaced
    // ring needs no flag reset.
    Hooks().fnTintFx(*pRing, color);
}

}  // namespace Engine
