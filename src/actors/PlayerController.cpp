#include "actors/PlayerController.h"

#include "actors/PlayerPawn.h"
#include "world/World.h"

namespace Engine {

PlayerController::PlayerController() { tickFunction.TickType = TickType::Tick_EveryFrame; }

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
