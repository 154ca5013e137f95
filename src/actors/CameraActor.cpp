#include "actors/CameraActor.h"

#include "actors/Pawn.h"
#include "actors/PlayerController.h"
#include "platform/engine/Time.h"

namespace Engine {

PlayerController* CameraActor::ViewTarget() const { return viewTarget.GetAs<PlayerController>(); }

void CameraActor::BeginMoveToActor(const Platform::Vector3& curPos, const Platform::Quaternion& curRot, float time,
                                   uint32_t nTargetCamp, PlayerController* pViewTarget) {
    SetTransform(curPos, curRot);
    fTimeEnd = Platform::Time::unscaledTime() + time;
    targetCamp = nTargetCamp;
    moveType = CAMERA_MOVE_TYPE::TARGET_ACTOR;
    viewTarget = ActorHandle(pViewTarget);
}

void CameraActor::BeginMoveToPos(const Platform::Vector3& curPos, const Platform::Quaternion& curRot, float time,
                                 uint32_t nTargetCamp, const Platform::Vector3& pos) {
    SetTransform(curPos, curRot);
    fTimeEnd = Platform::Time::unscaledTime() + time;
    targetCamp = nTargetCamp;
    moveType = CAMERA_MOVE_TYPE::TARGET_POS;
    targetPos = pos;
}

bool CameraActor::OnMove(float deltaSeconds) {
    Platform::Vector3 target;
    switch (moveType) {
        case CAMERA_MOVE_TYPE::TARGET_ACTOR: {
            PlayerController* pTarget = ViewTarget();
            if (pTarget == nullptr) return false;
            if (Pawn* pPawn = pTarget->GetPawn(); pPawn != nullptr && pPawn->IsDead()) return false;
            target = pTarget->Position();
            break;
        }
        case CAMERA_MOVE_TYPE::TARGET_POS: target = targetPos; break;
        default: return false;
    }
    const float remaining = fTimeEnd - Platform::Time::unscaledTime();
    // The step divides by the time left only while some is left: a move of no time (the
    // target stood where the camera was) arrives at once.
    if (remaining <= 0) {
        SetLocation(target);
    } else {
        SetLocation(m_position + (target - m_position) * (deltaSeconds / remaining));
    }
    return remaining > 0;
}

}  // namespace Engine
