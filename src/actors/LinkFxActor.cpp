/*
 * Keeps beam effects stretched between two points that may move. PlayEffect switches to ticking
 * every frame; a tick first runs down the start delay in StepDelay, then works out both ends and
 * hands them to Stretch, which sets the object's transform and texture tiling. Actors at the ends
 * are held as handles and read anew in the tick, so when a required one is gone the beam keeps its
 * last shape. Init has to supply the ends before a tick can place the beam.
 */
#include "actors/LinkFxActor.h"

#include "actors/FxBehaviours.h"
#include "actors/Pawn.h"
#include "config/ConfigSkilleffects.h"
#include "core/RunReport.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"

namespace Engine {

// -- LinkFxBase --

void LinkFxBase::SetSceneObject(Platform::SceneObject* pObject) {
    FxActor::SetSceneObject(pObject);
    uvAnimComp.reset();
    if (pObject == nullptr) return;
    if (auto* pUV = pObject->GetComponentInChildren<UVAnimation>(true)) uvAnimComp = pUV->Weak();
}

UVAnimation* LinkFxBase::UVAnim() const {
    auto p = uvAnimComp.lock();
    // The cast needs no check: SetSceneObject fills the pointer from a UVAnimation and nothing
    // else fills it.
    return (p && !p->IsDestroyed()) ? static_cast<UVAnimation*>(p.get()) : nullptr;
}

void LinkFxBase::PlayEffect() {
    if (tickFunction.TickType != TickType::Tick_EveryFrame) SetTick(TickType::Tick_EveryFrame);
}

bool LinkFxBase::StepDelay(float fDeltaSeconds) {
    if (delayTime <= 0) return true;
    // With a delay of 0.1 and frames of 0.04 the value goes 0.06, 0.02, -0.02: the third tick
    // shows the beam and, by returning true, lets the caller stretch it in that same frame.
    delayTime -= fDeltaSeconds;
    if (delayTime > 0) return false;
    SetActive(true);
    return true;
}

void LinkFxBase::Stretch(const Platform::Vector3& s, const Platform::Vector3& e) {
    Platform::SceneObject* pObject = gameObj();
    if (pObject == nullptr) return;
    const Platform::Vector3 v = e - s;
    const float fLength = v.magnitude();
    const Platform::Vector3 scale = pObject->transform()->localScale();
    pObject->transform()->SetLocalScale(Platform::Vector3(scale.x, scale.y, fLength));
    if (UVAnimation* pUV = UVAnim()) pUV->SetTiling(Platform::Vector2(fLength, 1));
    // From (0,0,0) to (3,0,4) the depth scale and the tiling are 5. When both ends coincide there
    // is no direction to look in, so the old rotation stays.
    SetTransform(s, v.sqrMagnitude() > 0 ? Platform::Quaternion::LookRotation(v) : m_rotation);
}

void LinkFxBase::Destroyed() {
    uvAnimComp.reset();
    FxActor::Destroyed();
}

// -- LinkFxActor --

void LinkFxActor::Init(Actor* pTarget, const Platform::Vector3& srcLoc, float fDelay, float fLifeTime, float fSize) {
    target = ActorHandle(pTarget);
    source = ActorHandle();
    sourceLoc = srcLoc;
    FxActor::Init(fDelay, fLifeTime, fSize, false);  // a delay ticks us already: our tick counts it
    RunReport::Instance().Count("link effect to its owner");
}

void LinkFxActor::Tick(float fDeltaSeconds) {
    if (!StepDelay(fDeltaSeconds)) return;
    Actor* pSource = source.Get();
    // Init leaves source empty, so the start falls back to the stored point.
    const Platform::Vector3 s = pSource != nullptr ? pSource->Position() : sourceLoc;
    Actor* pTarget = target.Get();
    if (gameObj() == nullptr || pTarget == nullptr) return;
    Platform::Vector3 e = pTarget->Position();
    if (auto* pPawn = dynamic_cast<Pawn*>(pTarget)) e = pPawn->DummyPos("dummy_middle_0");
    Stretch(s, e);
}

void LinkFxActor::Destroyed() {
    target = ActorHandle();
    source = ActorHandle();
    LinkFxBase::Destroyed();
}

// -- LinkTargetFxActor --

void LinkTargetFxActor::Init(const Config::ConfigSkilleffectsUnit* pCfg, Pawn* pOwner, Pawn* pTarget) {
    if (pCfg == nullptr) return;
    FxActor::InitByConfig(pCfg);
    source = ActorHandle(pOwner);
    target = ActorHandle(pTarget);
    RunReport::Instance().Count(pTarget != nullptr ? "link effect to a target" : "link effect without a target");
    bone = pCfg->Bone;
    targetBone = pCfg->TargetBone;
    useTargetY = pCfg->Type == 4;
}

void LinkTargetFxActor::Tick(float fDeltaSeconds) {
    if (!StepDelay(fDeltaSeconds)) return;
    auto* pSource = source.GetAs<Pawn>();
    auto* pTarget = target.GetAs<Pawn>();
    if (pSource == nullptr || pTarget == nullptr || gameObj() == nullptr) return;
    Platform::Vector3 s = bone.empty() ? pSource->Position() : pSource->DummyPos(bone);
    const Platform::Vector3 e = targetBone.empty() ? pTarget->Position() : pTarget->DummyPos(targetBone);
    // A source at height 2 and a target at height 1 give a start at height 1, so the beam lies
    // level.
    if (useTargetY) s.y = e.y;
    Stretch(s, e);
}

void LinkTargetFxActor::Destroyed() {
    source = ActorHandle();
    target = ActorHandle();
    bone.clear();
    targetBone.clear();
    useTargetY = false;
    LinkFxBase::Destroyed();
}

}  // namespace Engine
