#pragma once
#include "actors/Actor.h"

namespace Engine {

class PlayerController;

// The local player's camera: the view target whose view places the battle camera each frame
// (the local controller, or a CameraActor a game mode or the tutorial moves). Owned by the
// local PlayerController from its Possess to its Dispose. Main thread only.
// TODO: the per-frame view update, shakes, field-of-view curves and the map clamp come with the
// camera work; the game modes already switch the view target through this.
class PlayerCameraManager {
public:
    explicit PlayerCameraManager(PlayerController* pc);
    virtual ~PlayerCameraManager() = default;
    PlayerCameraManager(const PlayerCameraManager&) = delete;
    PlayerCameraManager& operator=(const PlayerCameraManager&) = delete;

    Actor* ViewTarget() const { return viewTarget.Get(); }  // null when none, or it was recycled
    void SetViewTarget(Actor* pTarget) { viewTarget = ActorHandle(pTarget); }
    PlayerController* Owner() const { return PCOwner; }
    virtual void Dispose() {}

private:
    PlayerController* PCOwner;  // the owner, which outlives us
    ActorHandle viewTarget;
};

}  // namespace Engine
