#include "actors/PlayerPawnPosPath.h"

#include <cmath>

#include "actors/PlayerPawn.h"
#include "core/RunReport.h"
#include "util/ConstDefine.h"
#include "platform/engine/Mathf.h"
#include "platform/engine/Time.h"

namespace Engine {

namespace {
bool HidesRings(PlayerPawnPosPathType eType) {
    return eType == PlayerPawnPosPathType::HIT_FLY || eType == PlayerPawnPosPathType::JUMP_Y;
}
}  // namespace

float PlayerPawnPosPath::Now() { return Platform::Time::unscaledTime(); }

PlayerPawn* PlayerPawnPosPath::Owner() const { return m_owner.GetAs<PlayerPawn>(); }

PlayerPawn* PlayerPawnPosPath::TargetPawn() const { return m_targetPawnByMoveIndependent.GetAs<PlayerPawn>(); }

void PlayerPawnPosPath::ShowOwnerRings(bool bShow) {
    if (PlayerPawn* pOwner = Owner()) pOwner->SetActiveWithFootIndicator(bShow);
}

void PlayerPawnPosPath::Begin(PlayerPawn* p, PlayerPawnPosPathType type, const Platform::Vector3& /*begin*/,
                              const Platform::Vector3& end, float t, float value, PlayerPawn* targetPawn) {
    // A throw or jump that is replaced never reaches its own End: its hidden rings would stay
    // hidden for good unless the replacement hides them again.
    const bool bOldHid = IsRunning() && HidesRings(nType) && Owner() != nullptr;
    m_owner = ActorHandle(p);
    nType = type;
    time = t;
    if (p != nullptr) m_pawnPosition = p->Position();
    switch (type) {
        case PlayerPawnPosPathType::HIT_FLY:
        case PlayerPawnPosPathType::JUMP_Y:
            // The throw formulas divide by the time: a path without time is over before it starts.
            if (!(t > 0)) {
                nType = PlayerPawnPosPathType::NONE;
                break;
            }
            if (type == PlayerPawnPosPathType::HIT_FLY) {
                BeginHitFly();
                RunReport::Instance().Count("pawn thrown");
            } else {
                BeginJumpY(value);
                RunReport::Instance().Count("pawn jumped");
            }
            break;
        case PlayerPawnPosPathType::MOVEINDEPENDENT: BeginMoveIndependent(end, targetPawn); break;
        case PlayerPawnPosPathType::SINMOVE: BeginSinMove(end, value); break;
        case PlayerPawnPosPathType::NONE: break;
    }
    if (bOldHid && !(IsRunning() && HidesRings(nType))) ShowOwnerRings(true);
}

void PlayerPawnPosPath::End() {
    if (HidesRings(nType)) ShowOwnerRings(true);  // nothing while the owner is dead
    nType = PlayerPawnPosPathType::NONE;
}

void PlayerPawnPosPath::Tick(float deltaSeconds) {
    PlayerPawn* pOwner = Owner();
    if (nType == PlayerPawnPosPathType::NONE || pOwner == nullptr) return;
    m_pawnPosition = pOwner->Position();
    switch (nType) {
        case PlayerPawnPosPathType::HIT_FLY: TickHitFly(deltaSeconds); break;
        case PlayerPawnPosPathType::JUMP_Y: TickJumpY(deltaSeconds); break;
        case PlayerPawnPosPathType::MOVEINDEPENDENT: TickMoveIndependent(deltaSeconds); break;
        case PlayerPawnPosPathType::SINMOVE: TickSinMove(deltaSeconds); break;
        case PlayerPawnPosPathType::NONE: break;
    }
}

bool PlayerPawnPosPath::StepThrow(float dt, float& fSpeed, float fGravity, float& fHeight) {
    const float fNext = fSpeed - fGravity * dt;
    fHeight += (fSpeed + fNext) * dt * 0.5f;
    fSpeed = fNext;
    PlayerPawn* pOwner = Owner();
    const Platform::Vector3 p = pOwner->Position();
    if (fHeight <= 0) {
        pOwner->SetLocation(Platform::Vector3(p.x, 0, p.z));
        RunReport::Instance().Count("pawn landed");
        End();
        return false;
    }
    pOwner->SetLocation(Platform::Vector3(p.x, fHeight, p.z));
    return true;
}

// -- hit-fly: up to HIT_FLY_HEIGHT and down again in `time` --

void PlayerPawnPosPath::BeginHitFly() {
    VPosYByHitFly = 0;
    VSpeedByHitFly = 4.f / time;
    VSpeedGravityByHitFly = 2.f * VSpeedByHitFly / time;
    ShowOwnerRings(false);
}

void PlayerPawnPosPath::TickHitFly(float dt) { StepThrow(dt, VSpeedByHitFly, VSpeedGravityByHitFly, VPosYByHitFly); }

void PlayerPawnPosPath::EndHitFly() { ShowOwnerRings(true); }

// -- jump: lands after `time`, peaking at g t^2 / 8 --

void PlayerPawnPosPath::BeginJumpY(float param) {
    VSpeedGravityByJumpY = param * static_cast<float>(ConstDefine::GRAVITY);
    VPosYByJumpY = 0;
    VSpeedByJumpY = VSpeedGravityByJumpY * time * 0.5f;
    ShowOwnerRings(false);
}

void PlayerPawnPosPath::TickJumpY(float dt) { StepThrow(dt, VSpeedByJumpY, VSpeedGravityByJumpY, VPosYByJumpY); }

void PlayerPawnPosPath::EndJumpY() { ShowOwnerRings(true); }

// -- independent move: even speed to the target, arriving when the time is up --

void PlayerPawnPosPath::BeginMoveIndependent(const Platform::Vector3& targetPos, PlayerPawn* targetPawn) {
    PlayerPawn* pOwner = Owner();
    if (pOwner == nullptr) return;
    fTimeEndByMoveIndependent = Now() + time;
    targetPosEndByMoveIndependent = targetPos;
    m_targetPawnByMoveIndependent = ActorHandle(targetPawn);
    curPosEndByMoveIndependent = pOwner->Position();
    curRotationEndByMoveIndependent = pOwner->Rotation();
}

void PlayerPawnPosPath::TickMoveIndependent(float dt) {
    PlayerPawn* pOwner = Owner();
    if (pOwner == nullptr) return;
    PlayerPawn* pTarget = TargetPawn();
    const Platform::Vector3 target = pTarget ? pTarget->Position() : targetPosEndByMoveIndependent;
    const float fRemaining = fTimeEndByMoveIndependent - Now();
    if (fRemaining <= 0) {
        curPosEndByMoveIndependent = target;
    } else {
        curPosEndByMoveIndependent += (target - curPosEndByMoveIndependent) * (dt / fRemaining);
    }
    pOwner->SetLocation(curPosEndByMoveIndependent);
    // Face the target along the ground from where the step left us. Standing on it (no
    // direction left) keeps the move's facing: the pawn's own turning has just swung it back
    // toward the controller's facing, which would make it spin round on arrival.
    Platform::Vector3 dir = target - curPosEndByMoveIndependent;
    dir.y = 0;
    if (dir.sqrMagnitude() > 1e-10f) {
        const Platform::Quaternion look = Platform::Quaternion::LookRotation(dir);
        if (look != curRotationEndByMoveIndependent)
            curRotationEndByMoveIndependent = Platform::Quaternion::Slerp(
                curRotationEndByMoveIndependent, look,
                Platform::Mathf::Clamp(fSpeedRotationByMoveIndependent * dt, 0.f, 1.f));
    }
    pOwner->SetRotation(curRotationEndByMoveIndependent);
}

// -- wobble: out along the hit direction and back once, peaking at half the time --

void PlayerPawnPosPath::BeginSinMove(const Platform::Vector3& dir, float power) {
    if (Owner() == nullptr) return;
    fTimeBeginBySinMove = Now();
    forwardBySinMove = dir;
    fPowerBySinMove = power;
}

void PlayerPawnPosPath::TickSinMove(float /*dt*/) {
    const float fElapsed = Now() - fTimeBeginBySinMove;
    if (fElapsed >= time || time <= 0) {
        End();
        return;
    }
    const float fK = std::sin(Platform::Mathf::PI * fElapsed / time);
    Owner()->SetLocation(m_pawnPosition + forwardBySinMove * (fPowerBySinMove * fK));
}

}  // namespace Engine
