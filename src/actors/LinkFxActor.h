#pragma once
#include <memory>
#include <string>

#include "actors/FxActor.h"

namespace Platform { class Component; }

namespace Engine {

class UVAnimation;

// A beam stretched every frame from a start point to an end: placed at the start, turned to
// the end, scaled along its depth to the distance, its texture tiled once per unit.
// Shared by the two link kinds. Main thread only.
class LinkFxBase : public FxActor {
public:
    void SetSceneObject(Platform::SceneObject* pObject) override;
    void PlayEffect() override;  // ticks every frame; the object is shown by the delay's end
    void Destroyed() override;

protected:
    void Stretch(const Platform::Vector3& s, const Platform::Vector3& e);
    // Counts the start delay (the base tick does not run for links) and shows the beam when it
    // is over; false while it runs.
    bool StepDelay(float fDeltaSeconds);
    UVAnimation* UVAnim() const;

private:
    std::weak_ptr<Platform::Component> uvAnimComp;  // the texture scroller of the asset, or none
};

// A beam from a fixed point (where it was spawned) to an actor: Type 3 rows, towards the owner.
class LinkFxActor : public LinkFxBase {
public:
    void Init(Actor* pTarget, const Platform::Vector3& srcLoc, float fDelay, float fLifeTime, float fSize);
    void Tick(float fDeltaSeconds) override;
    void Destroyed() override;
    using FxActor::Init;

private:
    ActorHandle target;          // the end of the beam
    ActorHandle source;          // a moving start, or none for the fixed one
    Platform::Vector3 sourceLoc;
};

// A beam from a bone of the owner to a bone of its target pawn: Type 4 (drawn level at the
// target end's height) and Type 5 rows.
class LinkTargetFxActor : public LinkFxBase {
public:
    void Init(const Config::ConfigSkilleffectsUnit* pCfg, Pawn* pOwner, Pawn* pTarget);
    void Tick(float fDeltaSeconds) override;
    void Destroyed() override;
    using FxActor::Init;

private:
    ActorHandle source;          // the owner pawn
    ActorHandle target;          // the target pawn
    std::string bone;            // of source; empty: its position
    std::string targetBone;      // of target; empty: its position
    bool useTargetY = false;
};

}  // namespace Engine
