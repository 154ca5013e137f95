#include "actors/PlayerPawn.h"

#include "actors/AnimatorComponent.h"
#include "actors/PawnRenderComponent.h"
#include "actors/PlayerController.h"
#include "actors/Vehicle.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"

namespace Engine {

PlayerPawn::PlayerPawn() { tickFunction.TickType = TickType::Tick_EveryFrame; }

PlayerController* PlayerPawn::GetPlayerController() const { return dynamic_cast<PlayerController*>(GetController()); }

bool PlayerPawn::IsNeedSyncUI() const {
    const ActorType eType = GetActorType();
    return eType == ActorType::HERO || eType == ActorType::MORVANE || eType == ActorType::MONSTER;
}

Vehicle* PlayerPawn::DrivenVehicle() const { return m_drivenVehicle.GetAs<Vehicle>(); }

void PlayerPawn::Tick(float fDeltaSeconds) {
    // Following, turning and the visibility rule run before this once they land.
    if (m_pRenderComp) m_pRenderComp->Tick(fDeltaSeconds);
}

void PlayerPawn::ResetWhenPaused() {
    if (m_pAnimComp) m_pAnimComp->Reset();
    if (m_pRenderComp) m_pRenderComp->Reset();
}

void PlayerPawn::SetSceneObject(Platform::SceneObject* pObject) {
    Pawn::SetSceneObject(pObject);
    // Either model may arrive last: the one that arrives seats the rider.
    if (Vehicle* pVehicle = DrivenVehicle()) StartDriving(pVehicle);
}

void PlayerPawn::StartDriving(Vehicle* pVehicle) {
    if (IsDead()) return;
    m_drivenVehicle = ActorHandle(pVehicle);
    Platform::SceneObject* pObject = gameObj();
    if (pVehicle == nullptr || pObject == nullptr || pVehicle->gameObj() == nullptr) return;
    Platform::Transform* pSeat = pVehicle->GetSeat();
    // A mount model with neither seat nor foot bone: leave the rider where it stands rather
    // than dropping it at the scene's origin.
    if (pSeat == nullptr) return;
    Platform::Transform* pTransform = pObject->transform();
    pTransform->SetParent(pSeat, false);
    pTransform->SetLocalScale(Platform::Vector3::one);
    pTransform->SetLocalPosition(Platform::Vector3::zero);
    pTransform->SetLocalRotation(Platform::Quaternion::identity);
}

void PlayerPawn::StopDriving(Vehicle* pVehicle) {
    m_drivenVehicle = ActorHandle();
    Platform::SceneObject* pObject = gameObj();
    if (pVehicle == nullptr || pObject == nullptr) return;
    Platform::Transform* pSeat = pVehicle->GetSeat();
    Platform::Transform* pTransform = pObject->transform();
    if (pSeat == nullptr || pTransform->parent() != pSeat) return;
    pTransform->SetParent(nullptr, false);
    pTransform->SetLocalScale(Platform::Vector3::one);
    pTransform->SetLocalPosition(Platform::Vector3::zero);
}

}  // namespace Engine
