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

    void Dispose() override;                 // the camera manager goes first
    void Possess(Pawn* pPawn) override;      // the local player's controller gets its camera manager
    bool ShouldDestroyWhenPaused() const override { return false; }  // reset, not recycled
    bool IsLocalPlayerController() const;
    bool PawnDead() const;                // a possessed pawn that is dead
    PlayerPawn* GetPlayerPawn() const;
    PlayerCameraManager* CameraMgr() const { return m_pCameraMgr.get(); }  // the local player's only
    // The dying pawn tells its controller.
    // TODO: hiding the aiming indicator and the camera manager's death view land with aiming
    // and the camera; the pawn may already call these.
    void TakeDead(float /*fTimeLeft*/) {}
    void TakeAlive() {}

private:
    std::unique_ptr<PlayerCameraManager> m_pCameraMgr;  // made at the local player's Possess
};

}  // namespace Engine
