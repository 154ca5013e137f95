#pragma once
#include "world/BattleGameMode.h"
#include "world/SpectatorCamera.h"

namespace Engine { class CameraActor; }

// Single champion (room type 102): every player for themselves; the server counts the players
// left. After the local player's death the view moves to the nearest living player.
class BattleSingleChampionGameMode : public BattleGameMode {
public:
    void Tick(float fDeltaSeconds) override;
    int GetRoomType() const override { return static_cast<int>(RoomType::SINGLE_CHAMPION); }
    bool IsObserveTarget(Engine::Controller* ctrl) override;  // the watched (or moved-to) player
    void OnPlayerPawnDead(Engine::PlayerPawn* pawn, float timeLeft) override;
    void Dispose() override;
    void SyncBattleModData(int param1, int param2);  // param2 is not used

    Engine::CameraActor* cameraActor() const { return m_spectator.Camera(); }  // the running move, or null
    int LeftPlayerAmount = 0;

private:
    void CheckCameraMove();

    Engine::SpectatorCamera m_spectator;
};
