#pragma once
#include <cstdint>

#include "actors/Actor.h"
#include "platform/engine/Quaternion.h"
#include "platform/engine/Vector3.h"

namespace Engine {

class PlayerPawn;

// Which position effect runs over a pawn's controller position.
enum class PlayerPawnPosPathType : int { NONE = 0, HIT_FLY = 1, JUMP_Y = 2, MOVEINDEPENDENT = 3, SINMOVE = 4 };

// The short visual displacement laid over a pawn's controller position: a throw into the air
// (hit-fly), a jump, a scripted move toward a point or another pawn, and the push-and-back of a
// hit (the wobble). One per pawn, owned by it and made with it; starting a path replaces the
// running one. The pawn snaps to its controller every frame before the step, so a path only adds
// to that position; PawnPosition keeps the snapped position for the pawn's follow velocity.
// Heights and throws advance on frame time, the wobble and the independent move on the unscaled
// clock. Main thread only.
class PlayerPawnPosPath {
public:
    static constexpr float HIT_FLY_HEIGHT = 1.0f;  // peak of a hit-fly, world units

    PlayerPawnPosPathType RunType() const { return nType; }
    bool IsRunning() const { return nType != PlayerPawnPosPathType::NONE; }
    const Platform::Vector3& PawnPosition() const { return m_pawnPosition; }
    void SetPawnPosition(const Platform::Vector3& pos) { m_pawnPosition = pos; }

    // `begin` is not read: the path starts from the pawn's current position.
    void Begin(PlayerPawn* p, PlayerPawnPosPathType type, const Platform::Vector3& begin, const Platform::Vector3& end,
               float t, float value, PlayerPawn* targetPawn);
    void End();
    void Tick(float deltaSeconds);

    void BeginHitFly();
    void TickHitFly(float dt);
    void EndHitFly();
    void BeginJumpY(float param);
    void TickJumpY(float dt);
    void EndJumpY();
    void BeginMoveIndependent(const Platform::Vector3& targetPos, PlayerPawn* targetPawn);
    void TickMoveIndependent(float dt);
    void BeginSinMove(const Platform::Vector3& dir, float power);
    void TickSinMove(float dt);

    // -- state, for tests --
    float Time() const { return time; }
    float HitFlyHeight() const { return VPosYByHitFly; }
    float JumpHeight() const { return VPosYByJumpY; }

private:
    PlayerPawn* Owner() const;      // null when none, or recycled since
    PlayerPawn* TargetPawn() const;
    static float Now();             // the unscaled clock of the wobble and the independent move
    void ShowOwnerRings(bool bShow);
    // One step of a vertical throw: false when it landed (the owner is on the ground, path ended).
    bool StepThrow(float dt, float& fSpeed, float fGravity, float& fHeight);

    ActorHandle m_owner;                              // the pawn that owns us
    PlayerPawnPosPathType nType = PlayerPawnPosPathType::NONE;
    float time = 0;                                   // seconds
    float VSpeedGravityByHitFly = 0;                  // units / s^2
    float VSpeedByHitFly = 0;                         // units / s
    float VPosYByHitFly = 0;                          // units
    float VSpeedGravityByJumpY = 0;
    float VSpeedByJumpY = 0;
    float VPosYByJumpY = 0;
    float fSpeedRotationByMoveIndependent = 5;        // turning factor per second
    float fTimeEndByMoveIndependent = 0;              // unscaled seconds
    Platform::Vector3 targetPosEndByMoveIndependent;
    ActorHandle m_targetPawnByMoveIndependent;        // a moving target; its position wins
    Platform::Vector3 curPosEndByMoveIndependent;
    Platform::Quaternion curRotationEndByMoveIndependent = Platform::Quaternion::identity;
    float fTimeBeginBySinMove = 0;                    // unscaled seconds
    Platform::Vector3 forwardBySinMove;
    float fPowerBySinMove = 0;                        // units
    Platform::Vector3 m_pawnPosition;                 // the snapped position of this step
};

}  // namespace Engine
