#pragma once
#include "world/MapActor.h"

namespace Engine {

// A wall: blocks bullets and wobbles when a character bumps into it. Ticks only during the
// second after a bump.
class MapBlockActor : public MapActor {
public:
    void Tick(float fDeltaSeconds) override;
    void CreateRenderComp(Platform::Renderer* r) override;
    bool CanBlockBullet() const override { return true; }
    void AddPulse(Actor* pInstigator, const Platform::Vector3& force) override;
    void Destroyed() override;
    float HitTime() const { return hitTime; }

private:
    // Seconds since the last bump, counted down from 1; a fresh wall starts at 1, so its very
    // first bump makes no sound.
    float hitTime = 1.f;
};

}  // namespace Engine
