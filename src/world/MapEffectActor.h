#pragma once
#include "world/MapActor.h"

namespace Engine {

// One unit of the safe-area smog: hidden for a random moment after its model arrives, so the
// units of a ring pop up scattered, and removed a random moment after the ring moves on. Its
// timers are armed on this life of the actor: they end with its recycling or with the world.
class MapEffectActor : public MapActor {
public:
    void BeginPlay() override;
    bool ShouldDestroyWhenPaused() const override { return false; }
    void SetSceneObject(Platform::SceneObject* pObject) override;
    void CheckInitHide();
    void OnInitHideDone();
    void DelayDestroy();
    void OnDelayDestroy();

    static constexpr float kHideMin = 0.05f, kHideMax = 1.0f;      // seconds hidden after the model arrives
    static constexpr float kDestroyMin = 0.6f, kDestroyMax = 1.2f;  // seconds before a left ring unit goes
};

}  // namespace Engine
