/*
 * Ties a rider to a mount from both sides: m_driver names the rider here, while StartDriving and
 * StopDriving tell the rider. TryToDrive checks and then seats. A new scene object drops the
 * cached seat and seats the rider again, and destruction unseats the rider before destroying it as
 * well.
 */
#include "actors/Vehicle.h"

#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "util/Utils.h"
#include "world/World.h"

namespace Engine {

PlayerPawn* Vehicle::GetDriver() const { return m_driver.GetAs<PlayerPawn>(); }

Platform::Transform* Vehicle::GetSeat() {
    // The weak pointer is tested before m_pSeat is dereferenced, since the raw pointer dangles
    // once its object is freed. An object marked destroyed but still referenced also counts as
    // gone, and the search runs again.
    if (m_pSeat != nullptr && !m_wpSeat.expired() && !m_pSeat->gameObject()->IsDestroyed()) return m_pSeat;
    m_pSeat = nullptr;
    m_wpSeat.reset();
    Platform::SceneObject* pObject = gameObj();
    if (pObject == nullptr) return nullptr;
    Platform::Transform* pSeat = Util::Utils::FindTransform(pObject->transform(), "dummy_seat01");
    if (pSeat == nullptr) pSeat = Util::Utils::FindTransform(pObject->transform(), "dummy_foot_0");
    if (pSeat != nullptr) {
        m_pSeat = pSeat;
        m_wpSeat = pSeat->gameObject()->Weak();
    }
    return m_pSeat;
}

bool Vehicle::CanEnterVehicle(PlayerPawn* pPawn) const {
    if (GetDriver() != nullptr || IsDead() || Recycled()) return false;
    return pPawn != nullptr && pPawn->DrivenVehicle() == nullptr;
}

bool Vehicle::TryToDrive(PlayerPawn* pPawn) {
    if (!CanEnterVehicle(pPawn)) return false;
    return DriverEnter(pPawn);
}

bool Vehicle::DriverEnter(PlayerPawn* pPawn) {
    m_driver = ActorHandle(pPawn);
    if (pPawn != nullptr) pPawn->StartDriving(this);
    return true;
}

bool Vehicle::DriverLeave() {
    if (PlayerPawn* pDriver = GetDriver()) pDriver->StopDriving(this);
    m_driver = ActorHandle();
    return true;
}

void Vehicle::SetSceneObject(Platform::SceneObject* pObject) {
    // The seat of the previous model is not a bone of this one.
    m_pSeat = nullptr;
    m_wpSeat.reset();
    PlayerPawn::SetSceneObject(pObject);
    if (PlayerPawn* pDriver = GetDriver()) pDriver->StartDriving(this);
}

void Vehicle::Destroyed() {
    if (PlayerPawn* pDriver = GetDriver()) {
        pDriver->StopDriving(this);
        // Cleared before DestroyActor, so that whatever the rider's destruction runs finds this
        // mount empty.
        m_driver = ActorHandle();
        if (World* pWorld = pDriver->GetWorld()) pWorld->DestroyActor(pDriver);
    }
    m_driver = ActorHandle();
    PlayerPawn::Destroyed();
}

}  // namespace Engine
