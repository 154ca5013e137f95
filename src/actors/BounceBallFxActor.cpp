#include "actors/BounceBallFxActor.h"

#include <algorithm>

#include "config/ConfigSkilleffects.h"
#include "core/RunReport.h"
#include "util/ConstDefine.h"
#include "resources/SoundManager.h"
#include "world/World.h"

namespace Engine {

void BounceBallFxActor::Init(const Platform::Vector3& point, const Config::ConfigSkilleffectsUnit* pCfg) {
    if (pCfg == nullptr) return;
    FxActor::Init(static_cast<float>(pCfg->Delay) * ConstDefine::CONFIG_PLACE_TIME, 0,
                  static_cast<float>(pCfg->Size) * ConstDefine::CONFIG_PLACE, false);
    bDelayed = delayTime > 0;
    endFx = pCfg->Endfx;
    m_GroundedFxId = pCfg->GroundedFx;
    endSound = pCfg->Endsound;
    m_SpeedCutter = pCfg->Speed >= 1 ? static_cast<float>(pCfg->Speed) : 0.6f;
    m_BounceBackTimes = BOUNCE_BACK_TIMES_LIMIT;
    const float t = static_cast<float>(pCfg->Time) * ConstDefine::CONFIG_PLACE_TIME;
    const Platform::Vector3 h(point.x - m_position.x, 0, point.z - m_position.z);
    const float fDist = h.magnitude();
    m_BounceBackCounter = 0;
    if (t > 0 && fDist > 0) {
        horSpeed = fDist / t;
        m_NormalDir = h / fDist;
        m_StartVerticalSpeed = t * static_cast<float>(ConstDefine::GRAVITY) * 0.5f;
    } else {
        // No flight time or no throw: there is no hop to compute (it would divide by zero), and
        // a ball has no lifetime to end it otherwise, so it lands for the last time at once.
        horSpeed = 0;
        m_NormalDir = Platform::Vector3::zero;
        m_StartVerticalSpeed = 0;
        m_BounceBackCounter = m_BounceBackTimes;
    }
    verSpeed = m_StartVerticalSpeed;
    if (m_NormalDir.sqrMagnitude() > 0) SetRotation(Platform::Quaternion::LookRotation(m_NormalDir));
    CreateShadow(pCfg->ShadowPath, static_cast<float>(pCfg->ShadowSize) * ConstDefine::CONFIG_PLACE);
    SetTick(TickType::Tick_EveryFrame);
    RunReport::Instance().Count("bounce ball thrown");
}

void BounceBallFxActor::Tick(float fDeltaSeconds) {
    FxActor::Tick(fDeltaSeconds);
    if (bDelayed && delayTime <= 0) {
        bDelayed = false;
        SetActive(true);
    }
    if (m_BounceBackCounter >= m_BounceBackTimes) {  // a ball that had nowhere to go
        EndFX();
        return;
    }
    const Platform::Vector3 p = m_position + m_NormalDir * (horSpeed * fDeltaSeconds);
    const float y = std::max(0.f, p.y + verSpeed * fDeltaSeconds);
    verSpeed -= static_cast<float>(ConstDefine::GRAVITY) * fDeltaSeconds;
    const bool bLanded = y <= 0;
    if (bLanded) {
        verSpeed = m_StartVerticalSpeed;
        m_BounceBackCounter += 1;
        horSpeed *= m_SpeedCutter;
        RunReport::Instance().Count("bounce ball landed");
    }
    if (m_BounceBackCounter >= m_BounceBackTimes) {
        EndFX();
        return;
    }
    const Platform::Vector3 landing(p.x, y, p.z);
    if (bLanded && m_GroundedFxId != 0) {
        if (World* pWorld = GetWorld())
            pWorld->SpawnFxActor(m_GroundedFxId, landing, Platform::Quaternion::identity, nullptr, 0, 0);
    }
    SetLocation(landing);
    if (m_NormalDir.sqrMagnitude() > 0) SetRotation(Platform::Quaternion::LookRotation(m_NormalDir));
}

void BounceBallFxActor::EndFX() {
    PlayEndFxAndSound(endFx, endSound);
    FxActor::EndFX();
}

void BounceBallFxActor::Destroyed() {
    horSpeed = 0;
    verSpeed = 0;
    endFx = 0;
    endSound = 0;
    m_GroundedFxId = 0;
    bDelayed = false;
    FxActor::Destroyed();
}

}  // namespace Engine
