#pragma once
#include "actors/Controller.h"

namespace Engine {

class PlayerPawn;

// The controller of a player. Ticks every frame; its tick type never changes (its timed states
// expire in the slow tick every ticking actor gets). The local player's controller also owns
// the camera manager and turns joystick input into aiming and casts, which build on this.
// Main thread only.
class PlayerController : public Controller {
public:
    PlayerController();

    bool ShouldDestroyWhenPaused() const override { return false; }  // reset, not recycled
    bool IsLocalPlayerController() const;
    bool PawnDead() const;                // a possessed pawn that is dead
    PlayerPawn* GetPlayerPawn() const;
    // The dying pawn tells its controller.
    // TODO: hiding the aiming indicator and the camera manager's death view land with aiming
    // and the camera; the pawn may already call these.
    void TakeDead(float /*fTimeLeft*/) {}
    void TakeAlive() {}
};

}  // namespace Engine
