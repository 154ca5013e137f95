#include "actors/FxActor.h"

#include "core/GameTimers.h"
#include "platform/engine/SceneObject.h"
#include "world/World.h"

namespace Engine {

void FxActor::Init(float fDelay, float fLifeTime, float fSize, bool bAttchLockRot) {
    delayTime = fDelay;
    m_fLifeTime = fLifeTime;
    bLockRot = bAttchLockRot;
    qLockRot = m_rotation;
    SetScale(Platform::Vector3(fSize, fSize, fSize));
    if (delayTime > 0) {
        SetActive(false);
        CheckTick();
    } else {
        PlayEffect();
    }
    if (fLifeTime > 0) {
        if (TimerManager* pTimers = GameTimers()) {
            // Armed on this life's token: a recycled effect never sees the previous life's end.
            m_nEndTimer = pTimers->SetTimer(fLifeTime, Act<>::Bind(this, &FxActor::EndFX), TimerToken());
        }
    }
}

void FxActor::CheckTick() {
    const uint8_t nWanted = (delayTime > 0 || bLockRot) ? TickType::Tick_EveryFrame : TickType::Tick_None;
    if (tickFunction.TickType != nWanted) SetTick(nWanted);
}

void FxActor::PlayEffect() {
    SetActive(true);
    CheckTick();
}

void FxActor::EndFX() {
    if (m_nEndTimer != 0) {
        if (TimerManager* pTimers = GameTimers()) pTimers->ClearTimer(m_nEndTimer);
        m_nEndTimer = 0;
    }
    if (World* pWorld = GetWorld()) pWorld->DestroyActor(this);
}

void FxActor::Destroyed() {
    if (m_nEndTimer != 0) {
        if (TimerManager* pTimers = GameTimers()) pTimers->ClearTimer(m_nEndTimer);
        m_nEndTimer = 0;
    }
    delayTime = 0;
    bLockRot = false;
    GameActor::Destroyed();
}

void FxActor::Tick(float fDeltaSeconds) {
    if (bLockRot) SetRotation(qLockRot);
    if (delayTime > 0) {
        delayTime -= fDeltaSeconds;
        if (delayTime <= 0) PlayEffect();
    }
}

void FxActor::SetSceneObject(Platform::SceneObject* pObject) {
    GameActor::SetSceneObject(pObject);
    if (pObject == nullptr) return;
    pObject->transform()->SetLocalScale(m_scale);
    if (delayTime > 0) SetActive(false);
}

}  // namespace Engine
