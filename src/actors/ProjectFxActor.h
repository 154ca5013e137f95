#pragma once
#include "actors/FxActor.h"

namespace Engine {

// A projectile (effect rows of Type 1, straight, and 2, ballistic): flies at a target actor,
// homing in horizontally, or at a point, and ends on arrival, below ground or at its row's
// lifetime, leaving its end effect and end sound once. Main thread only.
class ProjectFxActor : public FxActor {
public:
    // With a target the point is ignored. The row's Time is also the longest flight.
    void Init(Actor* pTarget, const Platform::Vector3& tarLoc, const Config::ConfigSkilleffectsUnit* pCfg);

    void Destroyed() override;
    void Tick(float fDeltaSeconds) override;
    void PlayEffect() override {}  // the flight starts at Init; a delayed start is shown by Tick
    void EndFX() override;
    using FxActor::Init;

    float GetHSpeed() const { return HSpeed; }
    float GetVSpeed() const { return VSpeed; }
    bool IsParabola() const { return bParabola; }

private:
    ActorHandle target;                 // the actor flown at, null when flying to a point
    Platform::Vector3 tarLoc;           // the point flown at without a target
    Platform::Vector3 tarPosInit;       // the target's position at launch: the goal once it is recycled
    bool bHasTarget = false;            // launched at an actor (which may since have been recycled)
    float HSpeed = 0;                   // units per second
    float VSpeed = 0;                   // units per second, current
    int endfx = 0;                      // effect at the end, 0 none
    int endSound = 0;                   // sound at the end, 0 none
    bool bParabola = false;
    bool bDelayed = false;              // hidden until its start delay is over
    bool bEndAtOnce = false;            // still and without a lifetime: nothing else would end it
};

}  // namespace Engine
