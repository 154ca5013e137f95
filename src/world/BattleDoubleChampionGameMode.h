#pragma once
#include "world/BattleGameMode.h"
#include "world/SpectatorCamera.h"

namespace Engine { class CameraActor; }

// Double champion (room type 103): small teams; the server counts the teams left. After the
// local player's death the view moves to the nearest living teammate, and back home at the
// local player's revival.
class BattleDoubleChampionGameMode : public BattleGameMode {
public:
    void Tick(float fDeltaSeconds) override;
    int GetRoomType() const override { return static_cast<int>(RoomType::DOUBLE_CHAMPION); }
    void OnPlayerPawnDead(Engine::PlayerPawn* pawn, float timeLeft) override;
    void OnPlayerPawnAlive(Engine::PlayerPawn* pawn) override;
    void Dispose() override;
    void SyncBattleModData(int param1, int param2);  // param2 is not used

    Engine::CameraActor* cameraActor() const { return m_spectator.Camera(); }  // the running move, or null
    int LeftTeamAmount = 0;

private:
    void CheckCameraMove();

    Engine::SpectatorCamera m_spectator;
};
