#pragma once
#include <memory>

#include "actors/PlayerPawn.h"

namespace Platform { class SceneObject; class Transform; }

namespace Engine {

// The mount: a PlayerPawn the player's controller possesses and moves, carrying the hero on its
// seat bone. The hero never outlives its mount. Main thread only.
class Vehicle : public PlayerPawn {
public:
    void Destroyed() override;
    bool ShouldDestroyWhenPaused() const override { return false; }  // a mount survives a pause
    void SetSceneObject(Platform::SceneObject* pObject) override;
    Vehicle* GetVehicle() override { return this; }

    // "dummy_seat01", else "dummy_foot_0", of the current model; found once per model.
    Platform::Transform* GetSeat();
    bool CanEnterVehicle(PlayerPawn* pPawn) const;
    bool TryToDrive(PlayerPawn* pPawn);
    bool DriverEnter(PlayerPawn* pPawn);  // without the checks
    bool DriverLeave();
    PlayerPawn* GetDriver() const;        // null when none (or it was recycled)

private:
    ActorHandle m_driver;                         // the seated hero (not owned)
    Platform::Transform* m_pSeat = nullptr;       // valid while m_wpSeat is
    std::weak_ptr<Platform::SceneObject> m_wpSeat;
};

}  // namespace Engine
