#pragma once
#include "actors/GameActor.h"
#include "core/TimerManager.h"

namespace Engine {

// A visual effect placed in the world: a game actor under the effect root whose model is an
// effect asset, with a start delay, a lifetime and a size. The effect factory and the moving and
// linked kinds build on it; this is the base they share.
class FxActor : public GameActor {
public:
    // Set-up in seconds and a scale factor. A delayed effect stays hidden and ticks until its
    // delay has run out; a lifetime above 0 ends it through EndFX.
    virtual void Init(float fDelay, float fLifeTime, float fSize, bool bAttchLockRot);
    virtual void CheckTick();
    virtual void PlayEffect();
    virtual void EndFX();

    void Destroyed() override;
    void Tick(float fDeltaSeconds) override;
    void SetSceneObject(Platform::SceneObject* pObject) override;
    ActorRoot RootKind() const override { return ActorRoot::Effect; }
    int ModelLoadType() const override { return 3; }  // MODEL_LOAD_TYPE_EFFECT

    float DelayTime() const { return delayTime; }
    float LifeTime() const { return m_fLifeTime; }
    bool LockRot() const { return bLockRot; }

protected:
    float delayTime = 0;                 // seconds left before the effect starts
    float m_fLifeTime = 0;               // seconds from Init to EndFX; 0 or less: until ended
    bool bLockRot = false;               // the rotation is held at qLockRot every frame
    Platform::Quaternion qLockRot = Platform::Quaternion::identity;
    TimerManager::TimerId m_nEndTimer = 0;  // the pending EndFX timer, 0 when none
};

}  // namespace Engine
