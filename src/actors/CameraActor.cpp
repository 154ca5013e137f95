#include "actors/CameraActor.h"

#include "actors/Pawn.h"
#include "actors/PlayerController.h"
#include "actors/ViewInfo.h"
#include "util/ConstDefine.h"
#include "platform/engine/Time.h"
#include "world/World.h"

namespace Engine {

PlayerController* CameraActor::ViewTarget() const { return viewTarget.GetAs<PlayerController>(); }

void CameraActor::BeginMoveToActor(const Platform::Vector3& curPos, const Platform::Quaternion& curRot, float fTime,
                                   uint32_t nTargetCamp, PlayerController* pViewTarget) {
    SetTransform(curPos, curRot);
    fTimeEnd = Platform::Time::unscaledTime() + fTime;
    targetCamp = nTargetCamp;
    moveType = CAMERA_MOVE_TYPE::TARGET_ACTOR;
    viewTarget = ActorHandle(pViewTarget);
}

void CameraActor::BeginMoveToPos(const Platform::Vector3& curPos, const Platform::Quaternion& curRot, float fTime,
                                 uint32_t nTargetCamp, const Platform::Vector3& pos) {
    SetTransform(curPos, curRot);
    fTimeEnd = Platform::Time::unscaledTime() + fTime;
    targetCamp = nTargetCamp;
    moveType = CAMERA_MOVE_TYPE::TARGET_POS;
    targetPos = pos;
}

bool CameraActor::OnMove(float fDeltaSeconds) {
    Platform::Vector3 target;
    switch (moveType) {
        case CAMERA_MOVE_TYPE::TARGET_ACTOR: {
            PlayerController* pPC = ViewTarget();
            if (pPC == nullptr) return false;
            if (Pawn* pPawn = pPC->GetPawn(); pPawn != nullptr && pPawn->IsDead()) return false;
            target = pPC->Position();
            break;
        }
        case CAMERA_MOVE_TYPE::TARGET_POS: target = targetPos; break;
        default: return false;
    }
    const float fRemaining = fTimeEnd - Platform::Time::unscaledTime();
    if (fRemaining <= 0) {
        SetLocation(target);
    } else {
        SetLocation(m_position + (target - m_position) * (fDeltaSeconds / fRemaining));
    }
    return fRemaining > 0;
}

void CameraActor::CalcCamera(float /*fDeltaSeconds*/, ViewInfo& outView) {
    World* pWorld = GetWorld();
    const bool bTurn = pWorld != nullptr && pWorld->IsActorEyesNeedRot(targetCamp);
    outView.rotation = bTurn ? ConstDefine::rotCampB : ConstDefine::rotCampA;
    outView.location = m_position - outView.rotation * Platform::Vector3::forward * ConstDefine::CamDist;
}

}  // namespace Engine
