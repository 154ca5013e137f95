#pragma once
#include <memory>

#include "actors/Controller.h"

namespace Engine {

class PlayerCameraManager;
class PlayerPawn;

// The controller of a player. Ticks every frame; its tick type never changes (its timed states
// expire in the slow tick every ticking actor gets). The local player's controller also owns
// the camera manager and turns joystick input into aiming and casts, which build on this.
// Main thread only.
class PlayerController : public Controller {
public:
    PlayerController();
    ~PlayerController() override;

    bool ShouldDestroyWhenPaused() const override { return false; }  // reset, not recycled
    void Possess(Pawn* pPawn) override;  // the local player's controller makes its camera manager
    void Dispose() override;
    void CalcCamera(float fDeltaSeconds, ViewInfo& outView) override;
    bool IsLocalPlayerController() const;
    bool PawnDead() const;                // a possessed pawn that is dead
    PlayerPawn* GetPlayerPawn() const;

    // -- camera (each does nothing without a camera manager) --
    PlayerCameraManager* CameraMgr() const { return m_pCameraMgr.get(); }
    void UpdateCameraManager(float fDeltaSeconds);
    void PlayCameraShake(int nId);
    void ChangesFieldOfView(int nKey);

    // The dying pawn tells its controller.
    // TODO: hiding the aiming indicator lands with aiming; the camera's death view is here.
    void TakeDead(float fTimeLeft);
    void TakeAlive() {}

private:
    std::unique_ptr<PlayerCameraManager> m_pCameraMgr;  // local player only, from Possess to Dispose
};

}  // namespace Engine
