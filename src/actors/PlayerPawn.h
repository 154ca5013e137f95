#pragma once
#include "actors/Pawn.h"

namespace Engine {

class PlayerController;
class Vehicle;

// The body of every battle participant: a hero, the mount it rides (Vehicle) or a monster.
// This is the riding side and the per-frame render step; following, appendants, visibility,
// hit reactions, states, death, revival and the foot rings build on it. Main thread only.
class PlayerPawn : public Pawn {
public:
    PlayerPawn();

    void Tick(float fDeltaSeconds) override;
    bool ShouldDestroyWhenPaused() const override { return DrivenVehicle() == nullptr; }  // a rider stays
    void ResetWhenPaused() override;
    void SetSceneObject(Platform::SceneObject* pObject) override;

    PlayerController* GetPlayerController() const;
    bool IsNeedSyncUI() const;  // heroes, mounts and monsters are shown by the interface
    bool DriverActionMove() const { return m_bDriverActionMove; }
    void SetDriverActionMove(bool bValue) { m_bDriverActionMove = bValue; }
    Vehicle* DrivenVehicle() const;  // null when riding none (or it was recycled)
    float ViewDistance() const { return m_fViewDistance; }

    // -- riding --
    // Seats this pawn on the mount's seat bone once both models exist; nothing while dead.
    void StartDriving(Vehicle* pVehicle);
    void StopDriving(Vehicle* pVehicle);

    // Recomputes the skill-readiness ring under the feet.
    // TODO: the ring itself comes with the player indicator; until then the check has nothing
    // to show, and the callers (anger updates, revival, cooldowns) may already call it.
    void CheckSkillFootIndicator() {}
    // The ring marks the slot the local player aims, and stops when the aim ends.
    // TODO: come with the skill-readiness ring; the aiming controller already calls them.
    void MoveSkilFootlIndicator(uint32_t /*index*/) {}
    void EndMoveSkilFootlIndicator(uint32_t /*index*/) {}

protected:
    float m_fViewDistance = 2;  // fog-of-war reveal radius, world units

private:
    ActorHandle m_drivenVehicle;       // the mount we ride (not owned)
    bool m_bDriverActionMove = false;  // also feed the rider's animator with the movement values
};

}  // namespace Engine
