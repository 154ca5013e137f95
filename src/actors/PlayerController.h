#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "actors/Controller.h"
#include "core/CTimer.h"

namespace Config { class ConfigSkillsUnit; }

namespace Engine {

class PlayerCameraManager;
class PlayerPawn;
class SkillIndicator;
class SkillIndicatorPath;

// The controller of a player. Ticks every frame; its tick type never changes (its timed states
// expire in the slow tick every ticking actor gets). The local player's controller also owns
// the camera manager and turns joystick input into aiming and casts, which build on this.
// Main thread only.
class PlayerController : public Controller {
public:
    PlayerController();
    ~PlayerController() override;

    bool ShouldDestroyWhenPaused() const override { return false; }  // reset, not recycled
    void Possess(Pawn* pPawn) override;  // the local player's controller makes its camera manager
    void Destroyed() override;  // also forgets the aim and the cooldowns: the pool hands us to another participant
    void Dispose() override;
    void CalcCamera(float fDeltaSeconds, ViewInfo& outView) override;
    bool IsLocalPlayerController() const;
    bool PawnDead() const;                // a possessed pawn that is dead
    PlayerPawn* GetPlayerPawn() const;

    // -- camera (each does nothing without a camera manager) --
    PlayerCameraManager* CameraMgr() const { return m_pCameraMgr.get(); }
    void UpdateCameraManager(float fDeltaSeconds);
    void PlayCameraShake(int nId);
    void ChangesFieldOfView(int nKey);

    // The dying pawn tells its controller.
    // The camera's death view; the aim is put away first.
    void TakeDead(float fTimeLeft);
    void TakeAlive() {}

    // -- aiming and casting (the skill joysticks; PlayerControllerSkill.cpp) --
    // Slots: 0 the hero skill, 1 the little and 2 the big skill of the mount (the indexes of the
    // skill handler's castable list). Joystick offsets come from the interface, each axis in
    // -1..1 (clamped here; NaN counts as a released stick).
    void Tick(float fDeltaSeconds) override;  // indicator colours; the hero-skill cooldown's end
    void MoveSkillIndicator(uint32_t index, float x, float y);  // local controller only
    void MoveIndicator(uint32_t index, const Config::ConfigSkillsUnit* config, float x, float y);
    void CastSkillByIndex(uint32_t index, bool bSmart);  // local controller only; always ends the aim
    void CancelSkillByIndex(uint32_t index);  // ends the aim without a cast
    void EndSkillByIndex(uint32_t index);
    void ClearSkillIndicator();
    void MoveToCancelRect(bool bInCancelRect);
    virtual void SmartCastSkill(int skillID);
    void CastSkill(const Config::ConfigSkillsUnit* config, const Platform::Vector3& skillVec);
    bool CheckCanCastSkill(uint32_t index, bool bTip);
    void CheckEnemy(float range, bool redirect);
    void AddSkill(uint32_t skillID);
    void SyncSkill();
    void SyncSkillCD(uint32_t id, uint32_t cd);  // cd in milliseconds
    float GetSkillCD(uint32_t id) const;         // seconds left; 999999 before the first sync
    float GetHeroSkillCD() const { return GetSkillCD(heroSkillID); }
    void HideSkillIndicator();                   // the pawn died: indicator and path hidden

    SkillIndicator* CurIndicator() const;        // null when none (or it was recycled)
    SkillIndicatorPath* CurIndicatorPath() const;
    int CurIndicatorIndex() const { return curIndicatorIndex; }
    Pawn* EnemyTarget() const;
    uint32_t HeroSkillID() const { return heroSkillID; }

    // How a cast leaves the controller: skill row, target id, vector (a point or, for OP_DIR, a
    // direction). World::LocalPlayerCastSkill by default; tests give their own.
    using CastSkillSink = std::function<void(const Config::ConfigSkillsUnit* config, uint32_t targetID,
                                             const Platform::Vector3& skillVec)>;
    static void SetCastSkillSink(CastSkillSink fnSink);

private:
    std::unique_ptr<PlayerCameraManager> m_pCameraMgr;  // local player only, from Possess to Dispose
    Platform::Vector3 CastOrigin() const;  // the pawn's position; the controller's without a pawn
    void LocalPlayerCastSkill(const Config::ConfigSkillsUnit* config, uint32_t targetID, const Platform::Vector3& skillVec);

    // What every frame's tick reads first, in the line where Controller's frame fields end.
    int curIndicatorIndex = -1;     // slot being aimed, -1 none
    uint32_t heroSkillID = 0;       // hero skill whose cooldown was synchronised last
    std::unique_ptr<CTimer> timerHeroSkill;  // runs until that cooldown ends; made on first use, kept through the pool
    ActorHandle enemyTarget;        // Pawn chosen by the last smart-cast search
    ActorHandle curIndicator;       // SkillIndicator of the aimed slot (the world owns it)
    ActorHandle curIndicatorPath;   // SkillIndicatorPath drawn with it, or none
    // Cooldowns by skill id: a kit has a handful, so a flat list, cleared (its room kept) when the
    // pool hands the controller to another participant; a node map took the heap at every new id.
    struct SkillCDEntry {
        uint32_t nId;
        float fEnd;  // unscaled end time, s
    };
    std::vector<SkillCDEntry> skillCD;
    bool bSkillCDSynced = false;  // a cooldown came since this participant took the controller
};

}  // namespace Engine
