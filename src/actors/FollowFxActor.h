#pragma once
#include <memory>

#include "actors/FxActor.h"

namespace Platform { class Transform; }

namespace Engine {

// An effect that keeps its scene object on a bone of another object (started by an animation
// state). Only the shown object follows; the logical position stays where it was spawned.
// Main thread only.
class FollowFxActor : public FxActor {
public:
    void SetFollow(Platform::Transform* pTarget);  // null: stays put
    void CheckTick() override;
    void PlayEffect() override;
    void Tick(float fDeltaSeconds) override;
    void Destroyed() override;

private:
    Platform::Transform* FollowedTransform() const;  // null once its object is gone
    Platform::Transform* tfTarget = nullptr;         // valid while m_wpTarget is
    Platform::SceneObject* m_pTargetObject = nullptr; // tfTarget's object, valid while m_wpTarget is
    std::weak_ptr<Platform::SceneObject> m_wpTarget; // the followed object's liveness
};

}  // namespace Engine
