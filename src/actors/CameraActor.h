#pragma once
#include <cstdint>

#include "actors/Actor.h"

namespace Engine {

class PlayerController;

enum class CAMERA_MOVE_TYPE : int { TARGET_POS = 0, TARGET_ACTOR = 1 };

// A camera stand that a game mode or the tutorial moves, in a straight line and in a given
// time, to a player's controller or to a point; made the camera manager's view target while it
// moves. Owned by its world (spawned, recycled); main thread only.
class CameraActor : public Actor {
public:
    PlayerController* ViewTarget() const;  // the controller moved to; null when none or gone
    void BeginMoveToActor(const Platform::Vector3& curPos, const Platform::Quaternion& curRot, float time, uint32_t targetCamp,
                          PlayerController* viewTarget);
    void BeginMoveToPos(const Platform::Vector3& curPos, const Platform::Quaternion& curRot, float time, uint32_t targetCamp,
                        const Platform::Vector3& targetPos);
    // One step; call once per tick until it answers false. Arrives when the time is up whatever
    // the frame rate. False without moving when the target controller is gone or its pawn is dead.
    bool OnMove(float deltaSeconds);
    uint32_t TargetCamp() const { return targetCamp; }

private:
    float fTimeEnd = 0;               // unscaled time at which the move ends
    uint32_t targetCamp = 0;          // absolute camp whose viewing side is used
    CAMERA_MOVE_TYPE moveType = CAMERA_MOVE_TYPE::TARGET_POS;
    ActorHandle viewTarget;           // a PlayerController (not owned)
    Platform::Vector3 targetPos;
};

}  // namespace Engine
