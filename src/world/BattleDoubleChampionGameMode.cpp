/*
 * Deaths and revivals both lead to one camera check, which reads the local player's present state
 * and either starts a spectator move or brings the view home. Tick advances a running move after
 * the base tick, and Dispose drops it before the base is torn down.
 */
#include "world/BattleDoubleChampionGameMode.h"

#include "actors/PlayerCameraManager.h"
#include "actors/PlayerController.h"
#include "core/Notices.h"
#include "world/World.h"

void BattleDoubleChampionGameMode::Tick(float fDeltaSeconds) {
    BattleGameMode::Tick(fDeltaSeconds);
    m_spectator.Tick(GetWorld(), fDeltaSeconds);
}

void BattleDoubleChampionGameMode::Dispose() {
    m_spectator.Drop();
    BattleGameMode::Dispose();
}

void BattleDoubleChampionGameMode::OnPlayerPawnDead(Engine::PlayerPawn* /*pawn*/, float /*timeLeft*/) { CheckCameraMove(); }

void BattleDoubleChampionGameMode::OnPlayerPawnAlive(Engine::PlayerPawn* /*pawn*/) { CheckCameraMove(); }

// The hooks fire for every player's pawn, so the pawn they name is ignored. Another player's death
// changes nothing while the local player lives and already holds the view.
void BattleDoubleChampionGameMode::CheckCameraMove() {
    Engine::World* pWorld = GetWorld();
    Engine::PlayerController* pLocal = pWorld ? pWorld->GetLocalPlayerController() : nullptr;
    Engine::PlayerCameraManager* pMgr = pLocal ? pLocal->CameraMgr() : nullptr;
    if (pMgr == nullptr) return;
    if (pLocal->PawnDead()) {
        m_spectator.MoveToNearestAlive(pWorld, pMgr, Engine::SpectatorCamera::Watch::Teammates);
    } else if (pMgr->ViewTarget() != pLocal) {
        m_spectator.Drop();  // a revival cuts a running move
        pMgr->SetViewTarget(pLocal);
    }
}

void BattleDoubleChampionGameMode::SyncBattleModData(int param1, int /*param2*/) {
    LeftTeamAmount = param1;
    Engine::Notices().SyncBattleModData(param1, 0, heroCamp);
}
