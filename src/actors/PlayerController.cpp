#include "actors/PlayerController.h"

#include "actors/PlayerCameraManager.h"
#include "actors/PlayerPawn.h"
#include "actors/ViewInfo.h"
#include "world/World.h"

namespace Engine {

PlayerController::PlayerController() { tickFunction.TickType = TickType::Tick_EveryFrame; }
PlayerController::~PlayerController() = default;

void PlayerController::Possess(Pawn* pPawn) {
    Controller::Possess(pPawn);
    // Kept across a later Possess (a new pawn after a recycle): the view a game mode chose and
    // the loaded shakes stay.
    if (!m_pCameraMgr && IsLocalPlayerController()) {
        m_pCameraMgr = std::make_unique<PlayerCameraManager>(this);
        m_pCameraMgr->SetViewTarget(this);
    } else if (m_pCameraMgr && m_pCameraMgr->ViewTarget() == nullptr) {
        // A recycle ended the handle the kept manager had to this controller (and a guide
        // camera it watched may be gone too): the camera would stand still for the next player.
        m_pCameraMgr->SetViewTarget(this);
    }
}

void PlayerController::Destroyed() {
    ClearSkillIndicator();
    enemyTarget = ActorHandle();
    skillCD.clear();  // unsynchronised again: the next participant waits for its own cooldowns
    bSkillCDSynced = false;
    heroSkillID = 0;
    if (timerHeroSkill) timerHeroSkill->Clear();  // inactive: its end tells the next participant nothing
    Controller::Destroyed();
}

void PlayerController::Dispose() {
    if (m_pCameraMgr) {
        m_pCameraMgr->Dispose();
        m_pCameraMgr.reset();
    }
    Controller::Dispose();
}

void PlayerController::CalcCamera(float /*fDeltaSeconds*/, ViewInfo& outView) {
    if (World* pWorld = GetWorld()) {
        pWorld->GetActorEyesViewPoint(this, outView.location, outView.rotation);
    } else {
        GetActorEyesViewPoint(outView.location, outView.rotation);
    }
}

bool PlayerController::IsLocalPlayerController() const {
    World* pWorld = GetWorld();
    return pWorld != nullptr && pWorld->GetLocalPlayerController() == this;
}

bool PlayerController::PawnDead() const {
    Pawn* pPawn = GetPawn();
    return pPawn != nullptr && pPawn->IsDead();
}

PlayerPawn* PlayerController::GetPlayerPawn() const { return dynamic_cast<PlayerPawn*>(GetPawn()); }

void PlayerController::UpdateCameraManager(float fDeltaSeconds) {
    if (m_pCameraMgr) m_pCameraMgr->UpdateCamera(fDeltaSeconds);
}

void PlayerController::PlayCameraShake(int nId) {
    if (m_pCameraMgr) m_pCameraMgr->PlayCameraShake(nId);
}

void PlayerController::ChangesFieldOfView(int nKey) {
    if (m_pCameraMgr) m_pCameraMgr->ChangesFieldOfView(nKey);
}

void PlayerController::TakeDead(float fTimeLeft) {
    HideSkillIndicator();
    if (m_pCameraMgr) m_pCameraMgr->TakeDead(fTimeLeft);
}

}  // namespace Engine
