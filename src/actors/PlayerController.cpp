#include "actors/PlayerController.h"

#include "actors/PlayerCameraManager.h"
#include "actors/PlayerPawn.h"
#include "world/World.h"

namespace Engine {

PlayerController::PlayerController() { tickFunction.TickType = TickType::Tick_EveryFrame; }
PlayerController::~PlayerController() = default;

void PlayerController::Dispose() {
    if (m_pCameraMgr) {
        m_pCameraMgr->Dispose();
        m_pCameraMgr.reset();
    }
    Controller::Dispose();
}

void PlayerController::Possess(Pawn* pPawn) {
    Controller::Possess(pPawn);
    // Kept across a later Possess (a new pawn after a recycle): the view a game mode chose stays.
    if (!m_pCameraMgr && IsLocalPlayerController()) {
        m_pCameraMgr = std::make_unique<PlayerCameraManager>(this);
        m_pCameraMgr->SetViewTarget(this);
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

}  // namespace Engine
