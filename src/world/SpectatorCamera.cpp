#include "world/SpectatorCamera.h"

#include "actors/CameraActor.h"
#include "actors/PlayerCameraManager.h"
#include "actors/PlayerController.h"
#include "util/ConstDefine.h"
#include "core/RunReport.h"
#include "world/World.h"

namespace Engine {

SpectatorCamera::~SpectatorCamera() { Drop(); }

CameraActor* SpectatorCamera::Camera() const { return m_camera.GetAs<CameraActor>(); }

bool SpectatorCamera::IsWatching(const Controller* pController) const {
    CameraActor* pCamera = Camera();
    return pCamera != nullptr && pController != nullptr && pCamera->ViewTarget() == pController;
}

void SpectatorCamera::Drop() {
    if (Actor* pCamera = m_camera.Get()) {
        if (World* pWorld = pCamera->GetWorld()) pWorld->DestroyActor(pCamera);
    }
    m_camera = ActorHandle();
}

void SpectatorCamera::MoveToNearestAlive(World* pWorld, PlayerCameraManager* pMgr, Watch eWatch) {
    if (pWorld == nullptr || pMgr == nullptr) return;
    Actor* pView = pMgr->ViewTarget();
    if (pView == nullptr || Camera() != nullptr) return;
    const Actor* pReference = nullptr;
    if (auto* pWatched = dynamic_cast<PlayerController*>(pView)) {
        if (!pWatched->PawnDead()) return;  // a living player is watched already
        pReference = pWatched;
    }
    PlayerController* pTarget = eWatch == Watch::AnyPlayer ? pWorld->GetClosedToTargetAlivePlayer(pReference)
                                                           : pWorld->GetClosedToTeamateAlivePlayer(pReference);
    if (pTarget == nullptr) return;
    const Platform::Vector3 from = pView->Position();
    const Platform::Quaternion rot = pView->Rotation();
    auto* pCamera = pWorld->SpawnActor<CameraActor>("CameraActor", from, rot);
    if (pCamera == nullptr) return;
    // A target standing where the view is makes a move of no time: it ends at the first step.
    const float fTime = Platform::Vector3::Distance(pTarget->Position(), from) / ConstDefine::CAMERA_MOVE_SPEED;
    pCamera->BeginMoveToActor(from, rot, fTime, static_cast<uint32_t>(pWorld->GetHeroCamp()), pTarget);
    m_camera = ActorHandle(pCamera);
    pMgr->SetViewTarget(pCamera);
    // Counted as the view sets off: a match that ends during the move still showed it.
    RunReport::Instance().Count("spectator view started");
}

void SpectatorCamera::Tick(World* pWorld, float fDeltaSeconds) {
    CameraActor* pCamera = Camera();
    if (pCamera == nullptr) return;
    if (pCamera->OnMove(fDeltaSeconds)) return;
    PlayerController* pLocal = pWorld ? pWorld->GetLocalPlayerController() : nullptr;
    PlayerCameraManager* pMgr = pLocal ? pLocal->CameraMgr() : nullptr;
    if (pMgr != nullptr) {
        // A target that left the battle during the move leaves nobody to follow: the view goes
        // home rather than to nothing, from where no later death could move it again.
        PlayerController* pTarget = pCamera->ViewTarget();
        pMgr->SetViewTarget(pTarget != nullptr ? static_cast<Actor*>(pTarget) : pLocal);
    }
    Drop();
}

}  // namespace Engine
