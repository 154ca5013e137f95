/*
 * Flies an effect from its current position to an actor or a point. Init turns the config row into
 * a horizontal speed, a starting vertical speed and a facing, and Tick then works out the goal
 * afresh, steps towards it and calls EndFX on arrival or below ground. The position must be set
 * before Init, because the flight time and the climb are computed from it.
 */
#include "actors/ProjectFxActor.h"

#include "config/ConfigSkilleffects.h"
#include "util/ConstDefine.h"
#include "resources/SoundManager.h"
#include "world/World.h"

namespace Engine {

namespace {
Platform::Vector3 Horizontal(const Platform::Vector3& v) { return Platform::Vector3(v.x, 0, v.z); }
}  // namespace

void ProjectFxActor::Init(Actor* pTarget, const Platform::Vector3& tarLocIn, const Config::ConfigSkilleffectsUnit* pCfg) {
    if (pCfg == nullptr) return;
    const float fLifetime = static_cast<float>(pCfg->Time) * ConstDefine::CONFIG_PLACE_TIME;
    FxActor::Init(static_cast<float>(pCfg->Delay) * ConstDefine::CONFIG_PLACE_TIME, fLifetime,
                  static_cast<float>(pCfg->Size) * ConstDefine::CONFIG_PLACE, false);
    // Read after the base Init, which is handed the row's Delay.
    bDelayed = delayTime > 0;
    bEndAtOnce = false;
    target = ActorHandle(pTarget);
    bHasTarget = pTarget != nullptr;
    tarLoc = tarLocIn;
    HSpeed = static_cast<float>(pCfg->Speed) * ConstDefine::CONFIG_PLACE;
    endfx = pCfg->Endfx;
    endSound = pCfg->Endsound;
    bParabola = pCfg->Type == 2;

    const Platform::Vector3 goal = pTarget != nullptr ? pTarget->Position() : tarLoc;
    tarPosInit = goal;
    const Platform::Vector3 d = goal - m_position;
    const Platform::Vector3 h = Horizontal(d);
    if (h.sqrMagnitude() > 0) SetRotation(Platform::Quaternion::LookRotation(h));
    const float fDist = h.magnitude();
    if (HSpeed > 0 && fDist > 0) {
        const float t = fDist / HSpeed;
        VSpeed = d.y / t;
        // Half of gravity times the flight time makes up for the fall, so the arc meets the goal's
        // height. With t = 2, a rise of 4 and a gravity of 10, the speed is 4 / 2 + 10 = 12, and
        // 12 * 2 - 10 * 4 / 2 = 4.
        if (bParabola) VSpeed += t * static_cast<float>(ConstDefine::GRAVITY) * 0.5f;
    } else {
        // No horizontal flight to time the climb by (a still projectile, or one launched at its
        // goal): it stays at its height. A still one waits for its lifetime; without a lifetime
        // it would never end, so it ends at its first tick.
        VSpeed = 0;
        bEndAtOnce = HSpeed <= 0 && fLifetime <= 0;
    }
    CreateShadow(pCfg->ShadowPath, static_cast<float>(pCfg->ShadowSize) * ConstDefine::CONFIG_PLACE);
    SetTick(TickType::Tick_EveryFrame);
}

void ProjectFxActor::Tick(float fDeltaSeconds) {
    FxActor::Tick(fDeltaSeconds);
    if (bDelayed && delayTime <= 0) {
        bDelayed = false;
        SetActive(true);
    }
    if (bEndAtOnce) {
        EndFX();
        return;
    }
    Platform::Vector3 goal = tarLoc;
    if (bHasTarget) {
        Actor* pTarget = target.Get();
        goal = pTarget != nullptr ? pTarget->Position() : tarPosInit;
    }
    const Platform::Vector3 d = goal - m_position;
    const Platform::Vector3 h = Horizontal(d);
    const float m = h.magnitude();
    // Arrival is judged on the horizontal distance alone, so a height difference does not delay
    // the end.
    if (m < ConstDefine::MIN_DISTANCE || m_position.y < 0) {
        if (m_position.y < 0) SetLocation(Platform::Vector3(m_position.x, 0, m_position.z));
        EndFX();
        return;
    }
    // The step is capped at the distance left, so the goal is not overshot: with 0.3 to go, a
    // speed of 12 and a frame of 0.05 s, it moves 0.3 and not 0.6.
    Platform::Vector3 p = m_position + (h / m) * std::min(m, HSpeed * fDeltaSeconds);
    if (bParabola) {
        if (VSpeed != 0) {
            p.y += VSpeed * fDeltaSeconds;
            VSpeed -= static_cast<float>(ConstDefine::GRAVITY) * fDeltaSeconds;
        }
    } else {
        p.y += VSpeed * fDeltaSeconds;
    }
    SetLocation(p);
    // The facing follows the full direction to the goal, height included, as measured before this
    // step.
    if (d.sqrMagnitude() > 0) SetRotation(Platform::Quaternion::LookRotation(d));
}

void ProjectFxActor::EndFX() {
    // Destroyed zeroes both ids, so they are used before the base class ends the effect.
    PlayEndFxAndSound(endfx, endSound);
    FxActor::EndFX();
}

void ProjectFxActor::Destroyed() {
    target = ActorHandle();
    bHasTarget = false;
    tarLoc = Platform::Vector3::zero;
    HSpeed = 0;
    VSpeed = 0;
    endfx = 0;
    endSound = 0;
    bDelayed = false;
    bEndAtOnce = false;
    FxActor::Destroyed();
}

}  // namespace Engine
