#pragma once
#include <span>
#include <vector>

#include "actors/FxActor.h"
#include "platform/engine/Color.h"

namespace Engine {

class Pawn;
class World;

// The aiming indicator the local player's controller shows while a skill joystick is held: a
// circle, or the base of the arrows, sector and curves. Its logical position and rotation are
// local: the offset from the local pawn (zero for the turning kinds, the aim point for the circle
// kinds) and the aim rotation as the joystick gives it; SetLocation and SetRotation only store
// them and the tick places the scene object around the local pawn, turned by half a turn when the
// local camp sees the map mirrored. Coloured by whether the skill can be cast. Spawned and ended
// by the controller (world pool, no lifetime). Main thread only.
class SkillIndicator : public FxActor {
public:
    void SetLocation(const Platform::Vector3& pos) override;     // stores the local offset only
    void SetRotation(const Platform::Quaternion& rot) override;  // stores the aim only
    void Tick(float fDeltaSeconds) override;
    void PlayEffect() override {}  // shown as soon as it has a scene object
    void EndFX() override;         // back to castable colours, then into the pool
    void SetSceneObject(Platform::SceneObject* pObject) override;  // then recolours

    // -- virtual, in this order --
    virtual bool IsBlockByMapActor() { return BlockByMapActor() != 0; }
    virtual int BlockByMapActor() { return nBlockByMapActor; }  // a BLOCKBYMAPACTOR_LINEMODE value
    virtual void BlockByMapActor(int nValue) { nBlockByMapActor = nValue; }
    virtual void SetParam(std::span<const float> /*lstParam*/) {}

    void SetCanCast(bool bValue);          // recolours only when it changes
    void MoveToCancelRect(bool bValue);    // recolours only when it changes
    bool CanCast() const { return bCanCast; }
    bool InCancelRect() const { return bInCancelRect; }
    // The aim in world terms: what the cast uses, matching what the tick shows.
    Platform::Quaternion GetSkillRot();
    Platform::Vector3 GetSkillPos();

    // -- placement shared with the indicator paths --
    // The local player's pawn, and whether its camp sees the map turned; null without one.
    static Pawn* LocalPawn(World* pWorld, bool& bMirrored);
    // Places the object at pawn position + the local offset (both turned by revertQuat when
    // mirrored), easing 0.618 of the way when closer than sqrt(2), else jumping. Returns the world
    // rotation it was given.
    static Platform::Quaternion PlaceAroundPawn(Platform::SceneObject& object, const Platform::Vector3& pawnPos,
                                                bool bMirrored, const Platform::Vector3& localPos,
                                                const Platform::Quaternion& localRot);
    static constexpr float kFollowFactor = 0.618f;   // share of the way covered per frame when close
    static constexpr float kFollowSqrDistance = 2.f; // closer than this (squared) eases, else jumps

protected:
    void SetSkillColor();
    // The world rotation the last tick gave the scene object (what the masks are built along).
    const Platform::Quaternion& WorldRotation() const { return m_qWorldRot; }

    bool bCanCast = true;
    bool bInCancelRect = false;
    int nBlockByMapActor = 0;  // BLOCKBYMAPACTOR_LINEMODE from the skill row
    Platform::Quaternion m_qWorldRot = Platform::Quaternion::identity;
};

// The indicators' and paths' colour: the effect's "_Color", kept for a scene object that comes later.
void SetIndicatorOnlyColor(FxActor& fx, const Platform::Color& color);

}  // namespace Engine
