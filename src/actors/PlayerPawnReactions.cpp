// PlayerPawn: how visible it is, hit reactions, timed-state flags, death, revival and the
// revival tip.
#include "actors/AnimatorComponent.h"
#include "actors/Controller.h"
#include "actors/FxActor.h"
#include "actors/PawnRenderComponent.h"
#include "actors/Player.h"
#include "actors/PlayerController.h"
#include "actors/PlayerPawn.h"
#include "actors/PlayerPawnPosPath.h"
#include "actors/Vehicle.h"
#include "config/ConfigDataGroup.h"
#include "config/ConfigSkills.h"
#include "config/ConfigStates.h"
#include "config/ConfigStatesSkillTip.h"
#include "core/CTimer.h"
#include "core/RunReport.h"
#include "util/ConstDefine.h"
#include "platform/engine/Mathf.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "world/BattleSummary.h"
#include "core/Notices.h"
#include "world/Terrain.h"
#include "world/World.h"

namespace Engine {


namespace {
// Works out how visible the pawn is to this client and carries hits, timed states, death and
// revival to the renderer, the rings, the notices and the battle summary. TakeAddState and
// TakeRemoveState only flip flags; RenderTypeFor turns them, with grass, camp and teammates' view,
// into a render type that SetRenderTypeByTick applies. Death hides the rings and revival brings
// them back. In between, WillAliveTip starts a timer that CheckAliveTipByTick must be ticked to
// advance, growing the foot ring at the birth position.
enum class GrassVerdict { None, Shown, Hidden };
constexpr int kHandleCloak = 3, kHandleExpose = 4, kHandleGhost = 5;
constexpr int kActionDamageWobble = 1, kActionDamageWave = 2;
}  // namespace

// Computes the type afresh without storing or applying it. It does not stamp m_fRenderGrassTime
// either, so the grass grace is judged by what the last SetRenderTypeByTick left there. Without a
// terrain bInGrass is false, which keeps RenderTypeFor away from the null pointer.
RenderType PlayerPawn::GetPawnRenderType() {
    Controller* pController = GetController();
    if (pController == nullptr) return RenderType::NORMAL;
    World* pWorld = GetWorld();
    Terrain* pTerrain = pWorld ? pWorld->GetTerrain() : nullptr;
    return RenderTypeFor(pController, pWorld, pTerrain, pTerrain != nullptr && pTerrain->IsGrassInPosition(m_position));
}

// pController must not be null, and pTerrain may be null only when bInGrass is false. Ghost beats
// hidden, hidden beats transparent, transparent beats normal: a teammate standing in grass is
// Shown and comes out TRANSPARENT, an unseen enemy there comes out HIDE.
RenderType PlayerPawn::RenderTypeFor(Controller* pController, World* pWorld, Terrain* pTerrain, bool bInGrass) {
    const bool bEnemy = pController->GetPlayerCamp() == PlayerCamp::enemy;

    GrassVerdict eGrass = GrassVerdict::None;
    if (bInGrass) {
        // An enemy vanishes only when no teammate has the spot in view, no expose state is on it
        // and the grace since entering the grass has run out. The tick stamps the entry time
        // before asking, so the difference starts at 0 and the pawn stays transparent at first.
        const bool bHidden = bEnemy && !pTerrain->IsInTeamateActorView(m_position) && !m_bExposeState &&
                             Platform::Time::unscaledTime() - m_fRenderGrassTime > ConstDefine::TIME_GRASS_NOTHIDE;
        eGrass = bHidden ? GrassVerdict::Hidden : GrassVerdict::Shown;
    }
    // Cloak hides enemies only, and only while the hook finds no teammate within the cloak
    // distance. A cloaked teammate, or an enemy that has been approached, falls through to
    // TRANSPARENT below.
    bool bCloakHidden = false;
    if (m_bCloakState && bEnemy && pWorld != nullptr)
        bCloakHidden = !Hooks().fnIsClosedToTeamatePlayer(*pWorld, m_position, ConstDefine::SKILL_MORVANE_CLOAK_DIS);

    RenderType eType = RenderType::NORMAL;
    if (eGrass == GrassVerdict::Hidden || bCloakHidden) {
        // The pawn being observed is kept faintly visible, otherwise the observer would be
        // watching an empty spot.
        eType = (pWorld != nullptr && Hooks().fnIsObserveTarget(*pWorld, pController)) ? RenderType::TRANSPARENT
                                                                                       : RenderType::HIDE;
    } else if (eGrass == GrassVerdict::Shown || m_bCloakState) {
        eType = RenderType::TRANSPARENT;
    }
    // Applied last so that it overrides everything above, the observed pawn and teammates
    // included.
    if (m_bGhostState) eType = RenderType::HIDE;
    return eType;
}

// Does nothing for a dead pawn, which keeps its last render type. When IsNeedSyncUI() is false the
// type is not recomputed, but both rings are still coloured from the stored m_renderType.
void PlayerPawn::SetRenderTypeByTick() {
    Controller* pController = GetController();
    World* pWorld = GetWorld();
    Terrain* pTerrain = pWorld ? pWorld->GetTerrain() : nullptr;
    if (pController == nullptr || pTerrain == nullptr || IsDead()) return;
    if (IsNeedSyncUI()) {
        // Asked once: the render type below is of the same place.
        const bool bInGrass = pTerrain->IsGrassInPosition(m_position);
        // Zero means "not in grass". The first tick inside stamps the clock and later ticks leave
        // it alone, so the grace runs from entry: entering at 100 s hides an enemy once the clock
        // passes 100 plus TIME_GRASS_NOTHIDE. Stepping out resets it.
        if (!bInGrass) {
            m_fRenderGrassTime = 0;
        } else if (Platform::Mathf::Approximately(m_fRenderGrassTime, 0)) {
            m_fRenderGrassTime = Platform::Time::unscaledTime();
        }
        const RenderType eOld = m_renderType;
        m_renderType = RenderTypeFor(pController, pWorld, pTerrain, bInGrass);
        SetRenderType(m_renderType);
        if (PawnRenderComponent* pDriverRender = DriverRenderComp()) pDriverRender->SetRenderType(m_renderType);
        // Attached effects are switched only when HIDE is entered or left. NORMAL to TRANSPARENT
        // compares false with false and touches nothing; TRANSPARENT to HIDE turns them off.
        if ((eOld == RenderType::HIDE) != (m_renderType == RenderType::HIDE))
            SetActiveWithAttachFxActor(m_renderType != RenderType::HIDE);
    }
    const PlayerCamp eCamp = pController->GetPlayerCamp();
    SetColorWithPlayerIndicator(eCamp, m_renderType);
    SetColorWithSkillFootIndicator(eCamp, m_renderType);
}

// The visible reaction needs positive damage and a scene object. Zero and negative amounts skip it
// but still reach the summary and the notice. pTf stays null for zero damage or a pawn without an
// object.
void PlayerPawn::TakeDamage(int nDamage, uint32_t nSkillID, PlayerController* pCauser) {
    World* pWorld = GetWorld();
    PlayerController* pLocal = pWorld ? pWorld->GetLocalPlayerController() : nullptr;
    // Hits between two other participants are not shown on this client at all.
    if (pLocal == nullptr || (GetController() != pLocal && pCauser != pLocal)) return;
    const uint32_t nCauserID = (pCauser && pCauser->GetPlayer()) ? pCauser->GetPlayer()->UniqueNetID() : 0;
    Platform::Transform* pTf = nullptr;
    Platform::SceneObject* pObject = gameObj();
    if (nDamage != 0 && pObject != nullptr) {
        pTf = pObject->transform();
        if (nDamage > 0) {
            // The skill row picks the reaction. No row, an ActionDamage of 0 or a pawn that does
            // not accept hit types all lead to the plain hit sequence in the else branch.
            auto pRow = ConfigDataGroup<Config::ConfigSkillsUnit>::Instance()->Get(static_cast<int>(nSkillID));
            if (pRow && pRow->ActionDamage != 0 && m_bAcceptHitType) {
                // Points from the causer to this pawn, so the push goes away from the hit; without
                // a causer the pawn's own forward is used.
                Platform::Vector3 dir = pCauser ? (m_position - pCauser->Position()).normalized()
                                                : m_rotation * Platform::Vector3::forward;
                if (pRow->ActionDamage == kActionDamageWave) {
                    // Path().Begin replaces whatever is running, so a wobble is dropped rather
                    // than cut short a throw, jump or scripted move.
                    RenderShakeEffect(dir);
                } else if (pRow->ActionDamage == kActionDamageWobble && !(m_pPosPath && m_pPosPath->IsRunning())) {
                    // The parameters are scaled to seconds and world units: 200 and 50 give a
                    // wobble of 0.2 s reaching 0.5 units at its midpoint.
                    const float t = static_cast<float>(pRow->ActionDamageParam1) * 0.001f;
                    const float p = static_cast<float>(pRow->ActionDamageParam2) * 0.01f;
                    // For SINMOVE the `end` argument carries a direction, not a point. With t at 0
                    // the path ends on its first tick without moving the pawn, and the red flash
                    // is skipped as well.
                    Path().Begin(this, PlayerPawnPosPathType::SINMOVE, m_position, dir, t, p, nullptr);
                    if (t > 0) {
                        RenderHitRed(t);
                        if (PawnRenderComponent* pDriverRender = DriverRenderComp()) pDriverRender->TriggerHitRed(t);
                    }
                }
            } else {
                RenderHitSequence();
                if (PawnRenderComponent* pDriverRender = DriverRenderComp()) pDriverRender->TriggerHitSequence();
            }
        }
    }
    BattleSummary::Instance().OnDamage(*pWorld, NetID(), nCauserID, nDamage);
    // The local player's hits by skill, the same hits as the summary's damage dealt: which of
    // its kit's skills dealt what, whoever the server is.
    if (pCauser == pLocal && GetController() != pLocal && nDamage > 0)
        RunReport::Instance().CountJoined({"damage dealt by skill ", nSkillID}, nDamage);
    Engine::Notices().PlayerTakeDamage(NetID(), nDamage, nSkillID, false, pTf, nCauserID,
                               nCauserID == pWorld->GetLocalPlayerID(), Platform::Time::time());
}

void PlayerPawn::TakeDamageEffect(uint32_t nSkillID, PlayerController* pCauser) {
    if (Controller* pController = GetController()) pController->TakeDamageEffect(nSkillID, pCauser);
}

// The flags take effect at the next render type computation; nothing is redrawn here. The skill
// tip is handled before the switch because any state may have a tip row, whatever its handle type.
void PlayerPawn::TakeAddState(uint32_t /*nId*/, float fTimeLeft, const Config::ConfigStatesUnit* pConfig) {
    if (pConfig == nullptr) return;
    if (auto pTip = ConfigDataGroup<Config::ConfigStatesSkillTipUnit>::Instance()->Get(pConfig->Id)) {
        PlayerController* pPC = GetPlayerController();
        if (pPC != nullptr && pPC->IsLocalPlayerController()) Engine::Notices().SyncSkillCastTime(pTip->TipSkill, fTimeLeft);
    }
    switch (pConfig->HandleType) {
        case kHandleCloak: m_bCloakState = true; break;
        case kHandleExpose: m_bExposeState = true; break;
        case kHandleGhost: m_bGhostState = true; break;
        default: break;
    }
}

// Mirrors TakeAddState case by case: a handle type that sets a flag there needs its clearing case
// here, or the pawn would keep that look after the state is gone.
void PlayerPawn::TakeRemoveState(uint32_t /*nId*/, const Config::ConfigStatesUnit* pConfig) {
    if (pConfig == nullptr) return;
    if (auto pTip = ConfigDataGroup<Config::ConfigStatesSkillTipUnit>::Instance()->Get(pConfig->Id)) {
        PlayerController* pPC = GetPlayerController();
        if (pPC != nullptr && pPC->IsLocalPlayerController()) Engine::Notices().SyncSkillCastTimeCancel(pTip->TipSkill);
    }
    switch (pConfig->HandleType) {
        case kHandleCloak: m_bCloakState = false; break;
        case kHandleExpose: m_bExposeState = false; break;
        case kHandleGhost: m_bGhostState = false; break;
        default: break;
    }
}

void PlayerPawn::TakeDead(float fTimeLeft) {
    Pawn::TakeDead(fTimeLeft);
    Controller* pController = GetController();
    if (pController != nullptr && pController->GetPlayer() != nullptr && IsNeedSyncUI())
        Engine::Notices().PlayerTakeDead(pController->GetPlayer()->UniqueNetID(), fTimeLeft);
    if (World* pWorld = GetWorld(); pWorld && pController && pController->GetPlayer())
        BattleSummary::Instance().OnDeath(*pWorld, pController->GetPlayer()->UniqueNetID());
    // Hiding passes even on a dead pawn; SetActiveWithFootIndicator refuses only to show.
    SetActiveWithFootIndicator(false);
    if (FxActor* pTip = GetRangeTip()) pTip->SetActive(false);
    if (PlayerController* pPC = GetPlayerController()) pPC->TakeDead(fTimeLeft);
    if (World* pWorld = GetWorld()) Hooks().fnOnPlayerPawnDead(*pWorld, this, fTimeLeft);
}

void PlayerPawn::TakeAlive() {
    Pawn::TakeAlive();
    Controller* pController = GetController();
    if (pController != nullptr && pController->GetPlayer() != nullptr && IsNeedSyncUI())
        Engine::Notices().PlayerTakeAlive(pController->GetPlayer()->UniqueNetID());
    // Puts the ring back on the foot bone, since WillAliveTip may have moved it to the birth
    // position. The readiness ring check that follows counts no skill as ready while IsDead()
    // holds, so both belong after the base class call.
    CheckIndicator();
    CheckSkillFootIndicator();
    if (FxActor* pTip = GetRangeTip()) pTip->SetActive(true);
    if (World* pWorld = GetWorld()) Hooks().fnOnPlayerPawnAlive(*pWorld, this);
}

// Activates the ring directly, because SetActiveWithFootIndicator would refuse while the pawn is
// still dead. Scale zero is the start of the growth.
void PlayerPawn::WillAliveTip(const Platform::Vector3& bornPos) {
    if (!m_pTimerAliveTipChange) m_pTimerAliveTipChange.emplace();
    m_pTimerAliveTipChange->Startup(ConstDefine::ALIVE_TIP_TIME, true);
    if (PlayerIndicator* pRing = GetIndicator()) {
        pRing->SetActive(true);
        pRing->SetLocation(bornPos);
        pRing->SetScale(Platform::Vector3::zero);
    }
    SpawnFx(ConstDefine::ALIVE_TIP_EFFECTID, bornPos, m_rotation, nullptr);
}

void PlayerPawn::CheckAliveTipByTick() {
    if (GetController() == nullptr || !m_pTimerAliveTipChange || !m_pTimerAliveTipChange->IsActive()) return;
    // Clamped so that a late frame still ends at exactly full size; a quarter of the time gives a
    // scale of 0.25.
    const float p = Platform::Mathf::Clamp01(m_pTimerAliveTipChange->GetPassPrecent());
    PlayerIndicator* pRing = GetIndicator();
    if (pRing != nullptr) pRing->SetScale(Platform::Vector3(p, p, p));
    // Clearing the timer makes this run once per tip. A pawn still dead by then loses its ring
    // again, while one already revived keeps it.
    if (p >= 1.f) {
        m_pTimerAliveTipChange->Clear();
        if (IsDead() && pRing != nullptr) pRing->SetActive(false);
    }
}

}  // namespace Engine
