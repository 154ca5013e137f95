#pragma once
#include "actors/Actor.h"

namespace Engine {

class CameraActor;
class Controller;
class PlayerCameraManager;
class PlayerController;
class World;

// The champion modes' spectator view: once the local player is dead, the local camera moves to
// the nearest living player (or teammate) and then follows that player; when the watched
// player dies, it moves on from there. The camera stand is a CameraActor of the world, held by
// handle and recycled when the move is dropped. Main thread only.
class SpectatorCamera {
public:
    enum class Watch { AnyPlayer, Teammates };

    ~SpectatorCamera();

    // Steps 2 to 5 of the check, for a dead local player: from the current view target to the
    // nearest living one to watch. Nothing while a move runs or while a living player is watched.
    void MoveToNearestAlive(World* pWorld, PlayerCameraManager* pMgr, Watch eWatch);
    // Advances a running move; once it is over, its target becomes the view target.
    void Tick(World* pWorld, float fDeltaSeconds);
    void Drop();  // a running move stops; the camera stand goes back to the world

    CameraActor* Camera() const;  // the running move, or null
    bool IsWatching(const Controller* pController) const;  // pController is the running move's target

private:
    ActorHandle m_camera;  // a CameraActor (owned by the world)
};

}  // namespace Engine
