#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "actors/Actor.h"
#include "core/CTimer.h"
#include "core/TimerManager.h"
#include "messages/MsgDamage.h"
#include "messages/MsgMasterAction.h"
#include "platform/engine/Quaternion.h"
#include "platform/engine/Vector3.h"
#include "util/TSingleton.h"

namespace Config { class ConfigSkillsUnit; }

namespace Engine {

class Controller;
class Pawn;
class PlayerController;
class World;

// A scripted straight move of one participant along its facing. Shared: a trigger may remove
// the move from the running list while the walk still holds it.
struct VirtualPlayerMove {
    uint32_t nPlayerID = 0;        // the moving participant
    float fMoveSpeed = 0;          // units per second
    Platform::Vector3 vPosBegin;   // controller position at the start
    double fTimeBegin = 0;         // real time at the start
    float fMaxDistance = 0;        // 0: no limit
    float fMaxTime = 0;            // seconds; 0: no limit
    std::function<void(VirtualPlayerMove& move, int nCell)> onTriggerMaskUnit;
    std::function<void(VirtualPlayerMove& move, Controller* pController)> onTriggerPlayer;
    std::function<void(VirtualPlayerMove& move)> onMoveEnd;
    uint32_t nCastSkillPlayerID = 0;  // whom a hit is attributed to
    uint32_t nCastSkillID = 0;
    int nCastSkillDamage = 0;
    bool bRemoved = false;         // taken out of the running list (the record may still be held)
};
using VirtualPlayerMovePtr = std::shared_ptr<VirtualPlayerMove>;

// A damage due at a real time.
struct VirtualPlayerDamage {
    uint32_t nPlayerID = 0;           // victim
    uint32_t nCastSkillPlayerID = 0;  // caster
    uint32_t nCastSkillID = 0;
    int nCastSkillDamage = 0;
    GameMsg::MsgDamage::DamageAction action = GameMsg::MsgDamage::Action_Default;
    double fDamageTime = 0;           // real time at which it applies
};

// The tutorial battle's stand-in for the battle server and the native simulation: it moves the
// local player from the joystick along the distance field, runs scripted moves, damages, deaths,
// the little-skill refill, the guide target with its trail, scripted camera moves and the local
// player's six tutorial skills and those of the kits the script gives (VirtualServerSkills.cpp).
// The Lua script drives it through the interface API and hears back through UIHelper's two
// notifications.
// Acts only while running (Begin .. NewbieGuideEndBattle) and while the current world is the
// tutorial battle; every per-battle state starts fresh at Begin, at the end and at a world switch.
// Process-wide; main thread only.
class VirtualServer : public Util::TSingleton<VirtualServer> {
public:
    static constexpr int CIRCLE_EFFECTID = 10006;        // the ring at a guide target
    static constexpr int CIRCLE_POINT_EFFECTID = 10007;  // one trail marker
    static constexpr float CIRCLE_POINT_PLACE = 0.8f;    // trail spacing, world units

    // Skill, monster and state ids of the tutorial skills.
    static constexpr uint32_t kHeroSkillProtect = 81001101, kHeroSkillSector = 81004101;
    static constexpr uint32_t kMorvaneSkillRoll = 82001101, kMorvaneSkillTurret = 82001301;
    static constexpr uint32_t kMorvaneSkillSector = 82003101, kMorvaneSkillDash = 82003301;
    static constexpr uint32_t kTurretAttackSkill = 182001301;
    static constexpr uint32_t kMonsterRoll = 820011, kMonsterTurret = 820013;
    static constexpr uint32_t kStateProtect = 181001100, kStateDashStart = 182003300, kStateDashMarker = 882003300;
    static constexpr uint32_t kStateDashing = 282003300, kStateDashHit = 782003300, kStateDeath = 1;
    static constexpr float kTurretLife = 40.f;        // seconds of real time
    static constexpr float kTurretInterval = 0.25f;   // seconds between attacks, at most
    static constexpr float kTurretRange = 7.f;        // world units
    static constexpr uint32_t kTurretHealth = 1500;

    using Targets = std::vector<GameMsg::MsgMasterAction::Target>;
    using MoveDone = std::function<void(uint32_t nPlayerID)>;

    // -- the script's operations (UIInterface forwards the NewbieGuide* Lua functions) --
    void Begin();  // just before the switch to the tutorial battle: fresh state, running
    uint32_t NewbieGuideCreatePlayer(uint32_t UsCamp, const std::string& Name, const Platform::Vector3& inPos,
                                     const Platform::Quaternion& inRot, uint32_t Petid, uint32_t PetSkin, uint32_t Heroid,
                                     uint32_t HeroSkin, uint32_t Life, uint32_t MaxLife, uint32_t BattleModeNum,
                                     bool driverActionMove);  // the new id; 0 outside the tutorial battle
    uint32_t NewbieGuideCreateMonster(uint32_t Camp, const Platform::Vector3& inPos, const Platform::Quaternion& inRot,
                                      uint32_t Monstertype, uint32_t Idparent, uint32_t Sumskill, uint32_t Life,
                                      uint32_t MaxLife, uint32_t CanBeAttack);  // 0 outside the tutorial battle
    void NewbieGuideRemoveActor(uint32_t nID);
    void NewbieGuideInitLocalPlayer(uint32_t heroSkillID, uint32_t morvaneSkillID1, uint32_t morvaneSkillID2, int heroSkillDamage,
                                    int morvaneSkillDamage1, int morvaneSkillDamage2, int heroSkillCD);
    void NewbieGuideLockMove(bool bLock);  // locking also stops the joystick move
    void NewbieGuideLockAttack(bool bLock);
    void NewbieGuideLockMorvaneAngerAttack(bool bLock);
    void NewbieGuideMorvaneAngerFull();
    void NewbieGuideMoveToTargetPos(float x, float y, float radius, bool bCreateTip);
    // Straight to targetPos in fTime seconds; fTime 0 (or less) places it there at once.
    // onMoveDone (may be empty) gets the participant's id when the move ends.
    void NewbieGuideTargetMoveToPos(uint32_t nID, const Platform::Vector3& targetPos, float fTime, MoveDone onMoveDone);
    void NewbieGuideTargetAnimatorTrigger(uint32_t nID, const std::string& anim, const std::string& animDriver);
    void NewbieGuideCameraMoveToPos(const Platform::Vector3& curPos, const Platform::Vector3& targetPos, float time);
    void NewbieGuideEndBattle();  // idle; moves, damages and every per-battle state dropped

    // -- from the world --
    void Tick(float fDeltaSeconds);
    // The joystick report (x right, y up on the screen): inside the dead zone of 0.1 it stops;
    // outside it the ground direction (x, -y) is kept, with small axes snapped to 0 and axes
    // near the rim to 1.
    void LocalPlayerJoystickMove(float x, float y);
    void LocalPlayerCastSkill(const Config::ConfigSkillsUnit* config, uint32_t targetID, const Platform::Vector3& skillVec);
    // A world is being cleaned up: the per-battle state goes with it; leaving the tutorial
    // battle also stops the simulation. Does nothing when no instance exists.
    static void OnWorldCleanup(const World& world);

    // -- inside the simulation and the skills --
    void AddVirtualPlayerMove(uint32_t nPlayerID, float fMoveSpeed, float fMaxDistance, float fMaxTime,
                              std::function<void(VirtualPlayerMove&, int)> onTriggerMaskUnit,
                              std::function<void(VirtualPlayerMove&, Controller*)> onTriggerPlayer,
                              std::function<void(VirtualPlayerMove&)> onMoveEnd, uint32_t nCastSkillPlayerID,
                              uint32_t nCastSkillID, int nCastSkillDamage);
    void RemoveVirtualPlayerMove(VirtualPlayerMove& move);  // a move no longer listed is left alone
    // fDelay in seconds of real time.
    void AddVirtualPlayerDamage(uint32_t nPlayerID, uint32_t nCastSkillPlayerID, uint32_t nCastSkillID, int nCastSkillDamage,
                                GameMsg::MsgDamage::DamageAction action, float fDelay);
    void AddVirtualPlayerState(uint32_t nPlayerID, uint32_t nStateID, uint32_t nCreatorID, float fTime,
                               const Platform::Vector3& pos, const Platform::Quaternion& rot);
    // The first living enemy pawn (list order) within fDisMax on the ground plane; null when none.
    Pawn* GetClosedToEnemyAlivePlayer(uint32_t selfCamp, const Platform::Vector3& pos, float fDisMax) const;
    std::vector<Pawn*> GetClosedToEnemyAlivePlayerWithCircle(uint32_t selfCamp, const Platform::Vector3& pos,
                                                             const Platform::Quaternion& rot, float radius) const;
    // angle in degrees (the whole opening). A pawn standing on pos counts as inside.
    std::vector<Pawn*> GetClosedToEnemyAlivePlayerWithSector(uint32_t selfCamp, const Platform::Vector3& pos,
                                                             const Platform::Quaternion& rot, float radius, float angle) const;
    // The same two queries appended to lst (not cleared first): a caller that keeps its list from
    // cast to cast allocates nothing once it held as many pawns.
    void CollectEnemiesInCircle(uint32_t selfCamp, const Platform::Vector3& pos, float radius, std::vector<Pawn*>& lst) const;
    void CollectEnemiesInSector(uint32_t selfCamp, const Platform::Vector3& pos, const Platform::Quaternion& rot, float radius,
                                float angle, std::vector<Pawn*>& lst) const;
    void OnMorvaneSkill33Done(PlayerController* pc, const Config::ConfigSkillsUnit* config, const Platform::Vector3& posTarget,
                              const Targets& list);
    void EndMorvaneSkill13();
    void TickByMorvaneSkill13(float deltaSeconds);

    // -- inspection --
    bool IsRunning() const { return bRun; }
    bool IsActive() const;  // running and the current world is the tutorial battle
    bool IsLocalPlayerJoystickMove() const { return bLocalPlayerJoystickMove; }
    float JoystickMoveX() const { return fLocalPlayerJoystickMoveX; }
    float JoystickMoveY() const { return fLocalPlayerJoystickMoveY; }
    bool IsMoveLocked() const { return bLocalPlayerJoystickLockMove; }
    bool IsAttackLocked() const { return bLocalPlayerJoystickLockAttack; }
    bool IsAngerLocked() const { return bLocalPlayerJoystickLockMorvaneAngerAttack; }
    size_t MoveCount() const { return lstVirtualPlayerMove.size(); }
    size_t DamageCount() const { return lstVirtualPlayerDamage.size(); }
    bool HasGuideTarget() const { return bNewbieGuideMoveToTargetPos; }
    size_t GuideMarkerCount() const { return lstFxNewbieGuideMoveTip.size(); }
    bool HasGuideRing() const { return static_cast<bool>(fxNewbieGuideMoveTip); }
    bool HasCameraMove() const { return static_cast<bool>(cameraActor); }
    uint32_t TurretID() const { return morvaneSkill13MonsterID; }
    const CTimer& TurretEndTimer() const { return timerMorvaneSkill13End; }
    const CTimer& TurretAttackTimer() const { return timerMorvaneSkill13Attack; }
    const CTimer& LittleSkillEnergyTimer() const { return timerLocalPlayerLittleSkillEnergy; }
    static uint32_t NextStateID() { return VirtualPoolStateID; }  // the key the next timed state gets

private:
    friend class Util::TSingleton<VirtualServer>;
    VirtualServer() = default;

    static World* TutorialWorld();  // the current world when it is the tutorial battle, else null
    void ResetBattleState();
    void StopJoystickMove();
    void TickLocalPlayerMove(float deltaSeconds);
    void TickPlayerMove(float deltaSeconds);
    void TickPlayerDamage(float deltaSeconds);
    void TickNewbieGuide(float deltaSeconds);
    void TickCameraMove(float deltaSeconds);
    void EndGuideTip();  // the ring and every marker ended
    // Little-skill energy interval, seconds; 0 when the state refills nothing.
    static float EnergyInterval(int nEnergySpeed);
    // The skills (VirtualServerSkills.cpp).
    void CastRollingSummon(PlayerController* pc, uint32_t caster);
    void CastTurret(PlayerController* pc, uint32_t caster, const Platform::Vector3& skillVec);
    void CastProtect(PlayerController* pc, uint32_t caster, const Platform::Vector3& skillVec);
    void CastSector(PlayerController* pc, uint32_t caster, const Config::ConfigSkillsUnit& config,
                    const Platform::Vector3& skillVec, int nDamage, bool bCooldown);
    void CastDash(PlayerController* pc, uint32_t caster, const Config::ConfigSkillsUnit& config, const Platform::Vector3& skillVec);
    // A skill of the kit NewbieGuideInitLocalPlayer gave that is none of the six: its slot's
    // damage, cooldown, charge or anger, and the enemies its indicator covers (see the source).
    void CastKitSkill(PlayerController* pc, uint32_t caster, const Config::ConfigSkillsUnit& config,
                      const Platform::Vector3& skillVec, int nSlot);
    void SpendLittleCharge(PlayerController* pc);  // one charge off, the refill started or carried on
    // Enemies within fHalfWidth of the ray from pos along the ground direction of dir, no farther than fLength.
    void CollectEnemiesInBand(uint32_t selfCamp, const Platform::Vector3& pos, const Platform::Vector3& dir, float fLength,
                              float fHalfWidth, std::vector<Pawn*>& lst) const;
    // The protect value of pc's player ends, while pc is still in the life nGeneration names.
    static void EndByHeroSkill11(PlayerController* pc, uint32_t nGeneration);

    // The id counters only grow, for the life of the process (across instances too).
    inline static uint32_t VirtualPoolPlayerID = 1000001;
    inline static uint32_t VirtualPoolMonsterID = 9000001;
    inline static uint32_t VirtualPoolStateID = 1000001;

    bool bRun = false;
    Platform::Vector3 vMovePosTmp;          // scratch direction of the current step
    float MOVE_SPEED = 3;                   // local player, units per second
    bool bLocalPlayerJoystickLockMove = false;
    bool bLocalPlayerJoystickMove = false;  // out of the dead zone
    float fLocalPlayerJoystickMoveX = 0;    // ground direction, x
    float fLocalPlayerJoystickMoveY = 0;    // ground direction, z
    CTimer timerLocalPlayerLittleSkillEnergy;  // one little-skill charge, real time
    bool bLocalPlayerJoystickLockAttack = false;
    bool bLocalPlayerJoystickLockMorvaneAngerAttack = false;  // anger kept one below the maximum
    // The move lists keep their storage and the records theirs: a battle's moves come and go
    // without the heap once the first few have been made.
    static constexpr size_t kMoveReserve = 16;
    std::vector<VirtualPlayerMovePtr> lstVirtualPlayerMove = ReservedMoves();  // running moves, oldest first
    std::vector<VirtualPlayerMovePtr> m_lstMoveWalk = ReservedMoves();         // TickPlayerMove's copy
    std::vector<VirtualPlayerMovePtr> m_lstMoveFree = ReservedMoves();         // ended records, reused once nobody holds them
    static std::vector<VirtualPlayerMovePtr> ReservedMoves() {
        std::vector<VirtualPlayerMovePtr> lst;
        lst.reserve(kMoveReserve);
        return lst;
    }
    VirtualPlayerMovePtr TakeMoveRecord();
    bool m_bWalkingMoves = false;                             // TickPlayerMove is walking m_lstMoveWalk
    std::vector<VirtualPlayerDamage> lstVirtualPlayerDamage;  // pending, latest due first
    Targets m_lstTurretTarget;  // the turret's one target of each shot, kept for its storage
    ActorHandle cameraActor;                // CameraActor of the camera move in progress
    CTimer timerMorvaneSkill13End;          // the turret's life, real time
    CTimer timerMorvaneSkill13Attack;       // the turret's attack period, real time
    uint32_t morvaneSkill13MonsterID = 0;   // the turret; 0 when none
    bool bNewbieGuideMoveToTargetPos = false;
    Platform::Vector3 vNewbieGuideMoveToTargetPos;  // height 0
    float fNewbieGuideMoveToTargetRadius = 0;
    bool bNewbieGuideMoveTip = false;       // show the ring and the trail
    ActorHandle fxNewbieGuideMoveTip;       // FxActor ring at the target
    Platform::Vector3 vNewbieGuideMoveTipLastPos;
    std::vector<ActorHandle> lstFxNewbieGuideMoveTip;  // FxActor markers, nearest to the target first
    std::vector<Pawn*> m_lstVictims;  // CastSector's storage between casts; always empty outside a cast
    int nHeroSkillCD = 0;                   // milliseconds, given to the interface
    int nHeroSkillDamage = 0;               // hero skills' damage and protect value
    int nMorvaneSkillDamage1 = 0;
    int nMorvaneSkillDamage2 = 0;
    uint32_t m_lstKitSkills[3] = {0, 0, 0};  // the local player's skills by slot, as NewbieGuideInitLocalPlayer gave them
    // The pending end of the protect value: a later protect replaces it.
    TimerManager* m_pProtectTimers = nullptr;  // the manager it was armed on (compared, never read)
    TimerManager::TimerId m_nProtectTimer = 0;
};

}  // namespace Engine
