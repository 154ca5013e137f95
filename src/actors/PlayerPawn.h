#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "actors/Pawn.h"
#include "actors/PlayerIndicator.h"
#include "core/CTimer.h"
#include "platform/engine/Color.h"

namespace Config { class ConfigActorsUnit; }
namespace Platform { class Transform; }

namespace Engine {

class PlayerController;
class PlayerPawn;
class PlayerPawnPosPath;
class Terrain;
class Vehicle;

// What a pawn asks the effect factory for: the long form of World::SpawnFxActor. The foot ring
// asks for the SkillFootIndicator kind (bFootIndicator).
struct PawnFxSpawn {
    int nEffectId = 0;
    Platform::Vector3 position;
    Platform::Quaternion rotation = Platform::Quaternion::identity;
    Pawn* pOwner = nullptr;                // null: an effect of nobody (the revival tip)
    int nCastSkillID = 0;
    int nCastStateID = 0;
    Platform::Vector3 targetVec;
    std::vector<Actor*> lstTargets;
    bool bUseOwnerCtrlPos = false;
    bool bFootIndicator = false;           // custom type SkillFootIndicator
};

// The pawn's calls into parts that join it from elsewhere: the effect factory and effect
// colours, the player controller's cast check, the world's proximity query and the battle
// mode's observe and death rules. Each default is inert and says what joins there; tests set
// their own with SetHooks.
struct PlayerPawnHooks {
    std::function<FxActor*(World& world, const PawnFxSpawn& spawn)> fnSpawnFx;  // null: nothing spawned
    std::function<void(FxActor& fx, const Platform::Color& color)> fnTintFx;
    std::function<bool(PlayerController& pc, uint32_t nIndex)> fnCanCastSkill;   // no tip
    std::function<bool(World& world, const Platform::Vector3& pos, float fDis)> fnIsClosedToTeamatePlayer;
    std::function<bool(World& world, Controller* pController)> fnIsObserveTarget;
    std::function<void(World& world, PlayerPawn* pPawn, float fTimeLeft)> fnOnPlayerPawnDead;
    std::function<void(World& world, PlayerPawn* pPawn)> fnOnPlayerPawnAlive;
};

// The body of every battle participant: a hero, the mount it rides (Vehicle) or a monster. It
// follows its possessing controller every frame, turns toward its facing at a limited speed,
// feeds the animator, tells the fog-of-war view and nearby map elements where it is, reports
// its head to the interface, decides how visible it is, reacts to hits, states, death and
// revival, carries the position paths and the two rings under its feet. A hero riding its
// mount is never possessed and moves with the mount's seat. Owns its position path and revival
// timer; the effects and the ring belong to the world. Main thread only.
class PlayerPawn : public Pawn {
public:
    static constexpr float VELOCITY_RUN_LIMIT = 2.0f;        // divisor of the follow velocity
    static constexpr float VELOCITY_RUN_LIMIT_PLACE = 0.1f;  // speed from which the run value goes
    static constexpr float VELOCITY_RUN_VALUE = 2.0f;        // animator "Velocity" while moving
    static constexpr float VELOCITY_IDLE_VALUE = 0.0f;       // animator "Velocity" while standing

    PlayerPawn();
    ~PlayerPawn() override;

    // -- overrides --
    void Destroyed() override;
    void SetLocation(const Platform::Vector3& pos) override;
    void SetPositionAndRotation(const Platform::Vector3& pos, const Platform::Quaternion& rot) override;
    void Tick(float fDeltaSeconds) override;
    void LateTick(float fDeltaSeconds) override;
    void TakeDamage(int nDamage, uint32_t nSkillID, PlayerController* pCauser) override;
    void TakeDamageEffect(uint32_t nSkillID, PlayerController* pCauser) override;
    bool ShouldDestroyWhenPaused() const override { return DrivenVehicle() == nullptr; }  // a rider stays
    void ResetWhenPaused() override;
    void SetSceneObject(Platform::SceneObject* pObject) override;
    void PossessByCtrl(Controller* pController) override;
    void UnPossessByCtrl() override;
    void TakeDead(float fTimeLeft) override;
    void TakeAlive() override;
    void TakeHitFly(float fTime) override;
    void TakeHitFlyEnd() override;
    void TakeJump(float fTime, float fGravityValue) override;
    void TakeJumpEnd() override;
    void TakeMoveIndependent(PlayerController* pTarget, const Platform::Vector3& targetPos, float fTime) override;
    void TakeMoveIndependentEnd() override;
    void TakeAddState(uint32_t nId, float fTimeLeft, const Config::ConfigStatesUnit* pConfig) override;
    void TakeRemoveState(uint32_t nId, const Config::ConfigStatesUnit* pConfig) override;
    void SetVelocity(float fVelocity, float fVX, float fVY) override;
    void AnimatorTrigger(const std::string& strAnim, const std::string& strAnimDriver) override;
    RenderType GetPawnRenderType() override;
    void OnGoalEnd(uint32_t nMoveType) override;

    PlayerController* GetPlayerController() const;
    bool IsNeedSyncUI() const;  // heroes, mounts and monsters are shown by the interface
    bool DriverActionMove() const { return m_bDriverActionMove; }
    void SetDriverActionMove(bool bValue) { m_bDriverActionMove = bValue; }
    Vehicle* DrivenVehicle() const;  // null when riding none (or it was recycled)
    float ViewDistance() const { return m_fViewDistance; }
    float ActorRadius() const { return m_fActorRadius; }
    bool AcceptHitType() const { return m_bAcceptHitType; }

    // -- riding --
    // Seats this pawn on the mount's seat bone once both models exist; nothing while dead.
    void StartDriving(Vehicle* pVehicle);
    void StopDriving(Vehicle* pVehicle);

    // -- appendants, following, turning --
    // The effects, rings, shadow and link of the actors row; once both possession and model exist.
    void InitAppendantAfterPawn();
    void CheckRangeTip(const Config::ConfigActorsUnit* pCfgActor);
    void ClearRangeTip();
    // A linked monster's link to its parent's pawn; an older link is ended first.
    void CheckLinkParentFx(const Config::ConfigActorsUnit* pCfgActor);
    void ClearLinkParentFx();
    void CreateOrDestroyDebugCircle(float fSize);  // size <= 0 ends it
    void ClearDebugCircle();
    void TriggerPosChange();  // the fog-of-war view of friends, pushes on map elements
    // One turning step toward targetRot's yaw, the shortest way; within 1 degree it snaps.
    void SetRotationByTick(float fDeltaSeconds, const Platform::Quaternion& targetRot, bool bQuickMode);
    const Platform::Vector3& Velocity() const { return m_velocity; }
    float VelocityX() const { return m_fVelocityX; }
    float VelocityY() const { return m_fVelocityY; }

    // -- visibility, death and revival --
    void SetRenderTypeByTick();
    static bool IsRenderTypeActive(RenderType eType) { return eType != RenderType::HIDE; }
    RenderType CurrentRenderType() const { return m_renderType; }  // computed last
    bool CloakState() const { return m_bCloakState; }
    bool ExposeState() const { return m_bExposeState; }
    bool GhostState() const { return m_bGhostState; }
    // The ring grows at the revival point for ALIVE_TIP_TIME seconds of real time.
    void WillAliveTip(const Platform::Vector3& bornPos);
    void CheckAliveTipByTick();

    // -- position paths --
    PlayerPawnPosPath* PosPath() const { return m_pPosPath.get(); }  // never null

    // -- foot ring and skill-readiness ring --
    void CheckIndicator(const Config::ConfigActorsUnit* pCfgActor);
    void CheckIndicator();
    void OnIndicatorLoad();
    // The ring's material may no longer hold the colour last asked for: ask again next time.
    void OnIndicatorColorForgotten() { m_bRingColorHeld = false; }
    void ClearIndicator();
    void SetColorWithPlayerIndicator(PlayerCamp camp, RenderType renderType);
    void SetActiveWithFootIndicator(bool bValue);  // showing does nothing while dead
    void CheckSkillFootIndicator();
    void OnSkillFootIndicatorLoad();
    void ClearSkillFootIndicator();
    bool IsPatchSkilFootlIndicator(uint32_t nIndex) const;
    void MoveSkilFootlIndicator(uint32_t nIndex);
    void EndMoveSkilFootlIndicator(uint32_t nIndex);
    void SetColorWithSkillFootIndicator(PlayerCamp camp, RenderType renderType);
    PlayerIndicator* GetIndicator() const;  // null when none (or recycled since)
    FxActor* GetSkillFootIndicator() const;
    SkillFootIndicatorType GetSkillFootIndicatorType() const { return m_eSkillFootIndicatorType; }
    bool InSkillFootIndicatorMove() const { return m_bInSkillFootIndicatorMove; }
    const Platform::Vector3& SkillFootIndicatorRotate() const { return m_skillFootIndicatorRotate; }
    FxActor* GetRangeTip() const;
    FxActor* GetLinkParentFx() const;
    FxActor* GetDebugCircle() const;

    // -- collaborators --
    static void SetHooks(PlayerPawnHooks hooks);  // empty members take the inert defaults
    static const PlayerPawnHooks& Hooks();

protected:
    float m_fViewDistance = 2;  // fog-of-war reveal radius, world units

private:
    // GetPawnRenderType with the grass under the pawn already known (the frame asks it first);
    // pController is not null, and bInGrass only with a terrain.
    RenderType RenderTypeFor(Controller* pController, World* pWorld, Terrain* pTerrain, bool bInGrass);
    PlayerCamp Camp() const;                 // the controller's camp; teamate without one
    uint32_t NetID() const;                  // the controller's player's id; 0 without one
    FxActor* SpawnFx(const PawnFxSpawn& spawn);
    FxActor* SpawnFx(int nEffectId, const Platform::Vector3& pos, const Platform::Quaternion& rot, Pawn* pOwner);
    void PlayOwnSound(int nSoundID);
    PlayerPawnPosPath& Path();               // made on first use
    PawnRenderComponent* DriverRenderComp();  // the seated hero's, when this is a ridden mount
    Platform::Transform* HeadTransform() const;
    static void EndFx(ActorHandle& fx);

    // What the frame does not read first, then what every tick and late tick reads, last and
    // together, so that it ends where a mount's own frame field (Vehicle's rider) follows: in a
    // large battle each line of a pawn is a trip to memory.
    SkillFootIndicatorType m_eSkillFootIndicatorType = SkillFootIndicatorType::SKILLFOOTINDICATOR_NONE;
    ActorHandle m_drivenVehicle;              // the mount we ride (not owned)
    ActorHandle m_rangeTip;                   // range marker effect
    ActorHandle m_linkParentFx;               // a linked monster's link to its parent
    ActorHandle m_debugCircle;
    Platform::Vector3 m_skillFootIndicatorRotate;  // Euler degrees; only y turns, never wrapped
    float m_fActorRadius = 0;                 // world units
    bool m_bInSkillFootIndicatorMove = false;      // the local player aims a marked skill
    bool m_bAcceptHitType = false;            // the actors row allows hit reactions
    // -- read every frame --
    Platform::Transform* m_pTransHead = nullptr;  // "dummy_head_0"; valid while m_wpHead is
    std::weak_ptr<Platform::SceneObject> m_wpHead;
    ActorHandle m_indicator;                  // PlayerIndicator under the feet (the world owns it)
    ActorHandle m_skillFootIndicator;         // skill-readiness ring effect
    std::optional<CTimer> m_pTimerAliveTipChange;  // revival tip, real time; in place: a revival mid-battle allocates nothing
    std::unique_ptr<PlayerPawnPosPath> m_pPosPath;
    Platform::Vector3 m_velocity;             // follow velocity of the last frame
    float m_fVelocityX = 0;
    float m_fVelocityY = 0;
    float m_fRenderGrassTime = 0;             // unscaled seconds when grass was entered; 0 outside
    RenderType m_renderType = RenderType::NORMAL;
    bool m_bCloakState = false;
    bool m_bExposeState = false;
    bool m_bGhostState = false;
    bool m_bDriverActionMove = false;         // also feed the rider's animator with the movement values
    // What the foot ring's material was last coloured for, so that the frame's unchanged colour
    // is not asked of the ring (in a large battle a trip to memory per participant).
    bool m_bRingColorHeld = false;            // the ring's material holds the colour for these two
    PlayerCamp m_eRingColorCamp = PlayerCamp::me;
    RenderType m_eRingColorType = RenderType::NORMAL;
};

}  // namespace Engine
