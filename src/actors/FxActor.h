#pragma once
#include <cstdint>

#include "actors/GameActor.h"
#include "core/TimerManager.h"
#include "platform/engine/Color.h"

namespace Config { class ConfigSkilleffectsUnit; }
namespace Platform { class Material; }

namespace Engine {

class Pawn;

// A visual effect placed in the world: skill and state effects, projectiles, beams, hit sparks,
// shadows, indicators. Taken from the world's pool, set up (start delay, lifetime, scale, locked
// rotation), possibly attached to a pawn's bone, and always ended through EndFX, which hands it
// back to the pool. The kinds (moving, link, indicator) override the start, tick and end.
// Main thread only.
class FxActor : public GameActor {
public:
    FxActor();

    ActorRoot RootKind() const override { return ActorRoot::Effect; }
    int ModelLoadType() const override { return 3; }  // MODEL_LOAD_TYPE_EFFECT
    void Destroyed() override;
    void Tick(float fDeltaSeconds) override;
    void SetSceneObject(Platform::SceneObject* pObject) override;

    // -- virtual, in this order --
    // Seconds and a scale factor. A positive delay hides the effect and ticks it until the delay
    // is over; a positive lifetime ends it that long after now (game time).
    virtual void Init(float fDelay, float fLifetime, float fSize, bool bAttchLockRot);
    virtual void InitByConfig(const Config::ConfigSkilleffectsUnit* pSkillEffectType);  // null: nothing
    virtual void CheckTick();   // every frame while delayed or locked, else none
    virtual void PlayEffect();  // shows the effect
    virtual void EndFX();       // cancels the lifetime and hands the effect back to the pool

    // -- colour (applied when the material exists, else kept for the scene object) --
    void SetColor(int nNameID, const Platform::Color& color);
    void SetOnlyColor(const Platform::Color& color);  // "_Color"
    void SetTintColor(const Platform::Color& color);  // "_TintColor"

    // -- the pawn that shows and hides us with itself --
    void AttachToPawn(Pawn* pPawn);  // null: ignored
    void UnAttachToPawn();
    Pawn* AttachedPawn() const;      // null when none (or it was recycled since)

    float DelayTime() const { return delayTime; }
    bool IsLockRot() const { return bLockRot; }
    const Platform::Quaternion& LockRotation() const { return qLockRot; }
    bool HasEndTimer() const { return m_nEndTimer != 0; }

protected:
    // The game-time lifetime: armed on the world's token (dropped with the world) and cancelled
    // by id whenever the effect ends, so that it can never end the next life of a pooled effect.
    void ArmEndTimer(float fLifetime);
    void ClearEndTimer();
    Platform::Material* CachedMaterial();
    // A moving effect's farewell: its end effect at the current place and its end sound (heard
    // only in view), each at most once, since both ids are cleared before use.
    void PlayEndFxAndSound(int& nEndFx, int& nEndSound);

    float delayTime = 0;                 // seconds left before the start
    Platform::Material* material = nullptr;  // first renderer's own material; the scene object owns it
    // The scene object was searched and has no renderer: colours are asked for every frame, and
    // an effect without one would otherwise search its whole tree each time.
    bool m_bNoRenderer = false;
    bool bInitColor = false;             // a colour waits for the scene object
    Platform::Color colorInit;
    int nameIDInit = 0;                  // shader property of the waiting colour
    bool bLockRot = false;
    Platform::Quaternion qLockRot = Platform::Quaternion::identity;
    ActorHandle attachToPawn;            // the pawn that records us as attached (not owned)

private:
    TimerManager::TimerId m_nEndTimer = 0;  // pending EndFX on the world's timer manager, 0 when none
};

}  // namespace Engine
