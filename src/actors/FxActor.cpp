/*
 * Runs the life of a pooled visual effect: set-up, optional delay, display, timed end and return
 * to the pool. Init stores the delay, size and rotation lock, then either hides the effect and
 * ticks it or goes straight to PlayEffect; EndFX hands it to the world, and Destroyed wipes what
 * the next life must not inherit. The scene object may come after set-up, so scale, hiding and a
 * waiting colour are applied again in SetSceneObject. CheckTick derives the tick kind from the
 * delay and the lock, and has to run after either changes.
 */
#include "actors/FxActor.h"

#include "actors/Pawn.h"
#include "config/ConfigSkilleffects.h"
#include "core/RunReport.h"
#include "util/ConstDefine.h"
#include "platform/engine/Mathf.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Shader.h"
#include "platform/engine/Transform.h"
#include "resources/SoundManager.h"
#include "world/World.h"

namespace Engine {

FxActor::FxActor() = default;

void FxActor::Init(float fDelay, float fLifetime, float fSize, bool bAttchLockRot) {
    delayTime = fDelay;
    if (!Platform::Mathf::Approximately(fSize, 1.f)) SetScale(Platform::Vector3(fSize, fSize, fSize));
    bLockRot = bAttchLockRot;
    if (bLockRot) qLockRot = m_rotation;
    if (delayTime > 0) {
        SetActive(false);
        CheckTick();
    } else {
        PlayEffect();
    }
    // The lifetime counts from this call, not from the end of the delay: a delay of 1 s with a
    // lifetime of 3 s shows the effect for 2 s.
    if (fLifetime > 0) ArmEndTimer(fLifetime);
}

void FxActor::InitByConfig(const Config::ConfigSkilleffectsUnit* pCfg) {
    if (pCfg == nullptr) return;
    // A size of 100 in the row gives a scale of 1, so 150 gives 1.5.
    Init(static_cast<float>(pCfg->Delay) * ConstDefine::CONFIG_PLACE_TIME,
         static_cast<float>(pCfg->Time) * ConstDefine::CONFIG_PLACE_TIME,
         static_cast<float>(pCfg->Size) * ConstDefine::CONFIG_PLACE, pCfg->AttchLockRot != 0);
}

void FxActor::CheckTick() {
    if (delayTime > 0 || bLockRot) {
        if (tickFunction.TickType != TickType::Tick_EveryFrame) SetTick(TickType::Tick_EveryFrame);
    } else if (tickFunction.TickType != TickType::Tick_None) {
        SetTick(TickType::Tick_None);
    }
}

void FxActor::Tick(float fDeltaSeconds) {
    // Set again in each tick, which undoes any turn made since the last one.
    if (bLockRot) SetRotation(qLockRot);
    if (delayTime > 0) {
        delayTime -= fDeltaSeconds;
        // With a delay of 0.05 s and frames of 0.02 s the third tick reaches -0.01 and starts the
        // effect. The outer test then fails, so it starts once.
        if (delayTime <= 0) PlayEffect();
    }
}

void FxActor::PlayEffect() {
    SetActive(true);
    CheckTick();
}

void FxActor::PlayEndFxAndSound(int& nEndFx, int& nEndSound) {
    World* pWorld = GetWorld();
    if (nEndFx != 0 && pWorld != nullptr) {
        const int nFx = nEndFx;
        nEndFx = 0;
        pWorld->SpawnFxActor(nFx, m_position, Platform::Quaternion::identity, nullptr, 0, 0);
    }
    if (nEndSound != 0) {
        const int nSound = nEndSound;
        nEndSound = 0;
        // The id is already spent here: out of view the sound is dropped, not kept for later.
        if (IsInCameraView()) {
            if (SoundManager* pSound = SoundManager::Instance()) pSound->PlayEffect(nSound, true);
        }
    }
}

void FxActor::EndFX() {
    ClearEndTimer();
    if (World* pWorld = GetWorld()) pWorld->DestroyActor(this);
}

void FxActor::Destroyed() {
    // The handle is needed to reach the pawn, so the record goes before the handle is cleared.
    if (Pawn* pPawn = AttachedPawn()) pPawn->UnRecordAttachFxActor(this);
    attachToPawn = ActorHandle();
    ClearEndTimer();
    // A pooled effect starts its next life plain: no delay, lock, scale or waiting colour of this one,
    // and the tick kind its next set-up chooses.
    delayTime = 0;
    bLockRot = false;
    bInitColor = false;
    // Init sets a scale only for sizes away from 1: the next life of a row of size 100 must not
    // keep this one's.
    SetScale(Platform::Vector3::one);
    GameActor::Destroyed();
    tickFunction.TickType = TickType::Tick_None;
}

void FxActor::ArmEndTimer(float fLifetime) {
    // At most one lifetime is pending: arming again replaces the earlier one.
    ClearEndTimer();
    World* pWorld = GetWorld();
    TimerManager* pTimers = pWorld ? pWorld->GetTimerManager() : nullptr;
    if (pTimers == nullptr) {
        MLOG_ERROR_FMT("FxActor {0}: no timer manager for its lifetime", GetName());
        return;
    }
    // A lambda holding only this fits the callback's inline storage (a bound method pointer does
    // not): arming and firing lifetimes allocates nothing.
    constexpr uint64_t kEndFxKey = 0x456e644658;  // "EndFX": the identity of every lifetime timer
    m_nEndTimer = pTimers->SetTimer(fLifetime, Act<>::Keyed(this, kEndFxKey, [this] { EndFX(); }), pWorld->TimerToken());
}

void FxActor::ClearEndTimer() {
    if (m_nEndTimer == 0) return;
    World* pWorld = GetWorld();
    if (TimerManager* pTimers = pWorld ? pWorld->GetTimerManager() : nullptr) pTimers->ClearTimer(m_nEndTimer);
    // The id is dropped even when the world or its timers are gone, so HasEndTimer stays truthful.
    m_nEndTimer = 0;
}

void FxActor::SetSceneObject(Platform::SceneObject* pObject) {
    material = nullptr;  // belonged to the previous object
    m_bNoRenderer = false;
    GameActor::SetSceneObject(pObject);
    if (pObject == nullptr || Recycled()) return;
    pObject->transform()->SetLocalScale(m_scale);
    if (delayTime > 0) SetActive(false);
    if (bInitColor) {
        // Cleared before the call, because SetColor raises it again if this object has no material
        // either, and the colour goes on waiting.
        bInitColor = false;
        SetColor(nameIDInit, colorInit);
    }
}

Platform::Material* FxActor::CachedMaterial() {
    Platform::SceneObject* pObject = gameObj();
    if (pObject == nullptr) return nullptr;
    if (material == nullptr && !m_bNoRenderer) {
        if (auto* pRenderer = pObject->GetComponentInChildren<Platform::Renderer>(true)) {
            material = pRenderer->material();
        } else {
            m_bNoRenderer = true;
        }
    }
    return material;
}

void FxActor::SetColor(int nNameID, const Platform::Color& color) {
    Platform::Material* pMaterial = CachedMaterial();
    if (pMaterial == nullptr) {
        // One colour can wait: a later call replaces it, even for another property.
        colorInit = color;
        nameIDInit = nNameID;
        bInitColor = true;
        return;
    }
    if (pMaterial->GetColor(nNameID) != color) {
        pMaterial->SetColor(nNameID, color);
        RunReport::Instance().Count("effect colour changed");
    }
}

void FxActor::SetOnlyColor(const Platform::Color& color) { SetColor(ConstDefine::COLOR_ID, color); }
void FxActor::SetTintColor(const Platform::Color& color) { SetColor(ConstDefine::TINT_COLOR_ID, color); }

void FxActor::AttachToPawn(Pawn* pPawn) {
    if (pPawn == nullptr) return;
    pPawn->RecordAttachFxActor(this);
    attachToPawn = ActorHandle(pPawn);
}

void FxActor::UnAttachToPawn() {
    if (Pawn* pPawn = AttachedPawn()) pPawn->UnRecordAttachFxActor(this);
}

Pawn* FxActor::AttachedPawn() const { return attachToPawn.GetAs<Pawn>(); }

}  // namespace Engine
