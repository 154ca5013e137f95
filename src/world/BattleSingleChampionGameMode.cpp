/*
 * Moves the view to a living player once the local player is dead, and tells whether a given
 * controller is the one being watched. Tick advances the camera move after the base tick, and
 * Dispose drops it before the base goes.
 */
#include "world/BattleSingleChampionGameMode.h"

#include "actors/PlayerCameraManager.h"
#include "actors/PlayerController.h"
#include "core/Notices.h"
#include "world/World.h"

void BattleSingleChampionGameMode::Tick(float fDeltaSeconds) {
    BattleGameMode::Tick(fDeltaSeconds);
    m_spectator.Tick(GetWorld(), fDeltaSeconds);
}

void BattleSingleChampionGameMode::Dispose() {
    m_spectator.Drop();
    BattleGameMode::Dispose();
}

bool BattleSingleChampionGameMode::IsObserveTarget(Engine::Controller* ctrl) {
    if (ctrl == nullptr) return false;
    // The spectator camera is asked first, since during a move the watched player need not be the
    // view target yet; after that the camera manager's view target decides.
    if (m_spectator.IsWatching(ctrl)) return true;
    Engine::World* pWorld = GetWorld();
    Engine::PlayerController* pLocal = pWorld ? pWorld->GetLocalPlayerController() : nullptr;
    Engine::PlayerCameraManager* pMgr = pLocal ? pLocal->CameraMgr() : nullptr;
    return pMgr != nullptr && pMgr->ViewTarget() == ctrl;
}

void BattleSingleChampionGameMode::OnPlayerPawnDead(Engine::PlayerPawn* /*pawn*/, float /*timeLeft*/) { CheckCameraMove(); }

void BattleSingleChampionGameMode::CheckCameraMove() {
    Engine::World* pWorld = GetWorld();
    Engine::PlayerController* pLocal = pWorld ? pWorld->GetLocalPlayerController() : nullptr;
    // Any player's death arrives here. While the local player is dead, each further death asks for
    // the nearest living player again.
    if (pLocal == nullptr || pLocal->CameraMgr() == nullptr || !pLocal->PawnDead()) return;
    m_spectator.MoveToNearestAlive(pWorld, pLocal->CameraMgr(), Engine::SpectatorCamera::Watch::AnyPlayer);
}

void BattleSingleChampionGameMode::SyncBattleModData(int param1, int /*param2*/) {
    LeftPlayerAmount = param1;
    Engine::Notices().SyncBattleModData(param1, 0, heroCamp);
}
