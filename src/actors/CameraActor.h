#pragma once
#include <cstdint>

#include "actors/Actor.h"

namespace Engine {

class PlayerController;

enum class CAMERA_MOVE_TYPE { TARGET_POS = 0, TARGET_ACTOR = 1 };

// A camera stand that game modes and the tutorial move to a point or to a player, in a given
// unscaled time, whatever the frame rate; made the camera manager's view target meanwhile.
// Main thread only.
class CameraActor : public Actor {
public:
    PlayerController* ViewTarget() const;  // the controller it moves to; null when none or recycled
    void BeginMoveToActor(const Platform::Vector3& curPos, const Platform::Quaternion& curRot, float fTime, uint32_t nTargetCamp,
                          PlayerController* pViewTarget);
    void BeginMoveToPos(const Platform::Vector3& curPos, const Platform::Quaternion& curRot, float fTime, uint32_t nTargetCamp,
                        const Platform::Vector3& targetPos);
    // One step; false once the time is up (the stand is then at the target) or it cannot move.
    bool OnMove(float fDeltaSeconds);
    void CalcCamera(float fDeltaSeconds, ViewInfo& outView) override;
    uint32_t TargetCamp() const { return targetCamp; }

private:
    float fTimeEnd = 0;                // unscaled seconds
    uint32_t targetCamp = 0;           // absolute camp whose side the view is taken from
    CAMERA_MOVE_TYPE moveType = CAMERA_MOVE_TYPE::TARGET_POS;
    ActorHandle viewTarget;            // a PlayerController
    Platform::Vector3 targetPos;
};

}  // namespace Engine
