#pragma once
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "actors/Actor.h"
#include "actors/ActorType.h"
#include "messages/MsgMasterAction.h"

namespace Config { class ConfigSkilleffectsUnit; }

namespace Engine {

class Pawn;
class Player;
class SkillHandler;
class StateHandler;

// The logical mover of one participant: holds the position and facing the server or the battle
// simulation reports, possesses the Pawn that shows it, belongs to the participant's channel and
// owns its skill player and timed-state list. Does not tick unless it holds timed states (then
// only the slow tick, which expires them). Main thread only.
class Controller : public Actor {
public:
    Controller();
    ~Controller() override;

    void BeginPlay() override;   // joins the world's controller lists; handlers on first use
    void Destroyed() override;   // ends states and skills, releases the pawn, leaves the lists; keeps the handlers
    void Dispose() override;     // drops the handlers
    void TickSlow(float fDeltaSeconds) override;
    void TakeDamageEffect(uint32_t nSkillID, PlayerController* pCauser) override;
    void ResetWhenPaused() override;

    // -- virtual, in this order --
    virtual void Possess(Pawn* pPawn);
    virtual void UnPossess();
    virtual void SetPawn(Pawn* pPawn);
    virtual void Initialize();

    Pawn* GetPawn() const;  // null when none, or it was recycled since
    Player* GetPlayer() const { return m_pPlayer; }
    void SetPlayer(Player* pPlayer) { m_pPlayer = pPlayer; }
    PlayerCamp GetPlayerCamp() const { return m_ePlayerCamp; }
    void SetPlayerCamp(PlayerCamp eCamp) { m_ePlayerCamp = eCamp; }
    uint32_t GetCamp() const;  // the channel's state's absolute camp; 0 without either
    bool IsInitialized() const { return m_bInit; }
    SkillHandler* GetSkillHandle() const { return m_pSkillHandle.get(); }
    StateHandler* GetStateHandle() const { return m_pStateHandle.get(); }
    // The handler's word on when its next expiry is due; before it the slow tick reads only us.
    void NoteStatesDue(float fDue) { m_fStatesDue = fDue; }

    // One phase of a skill (100 cast point, 150 track, 300 fail, 999 finish; others ignored).
    void PlaySkill(int nSkillID, const Platform::Vector3& vec, uint32_t nAction,
                   const std::vector<GameMsg::MsgMasterAction::Target>* pTargets);
    void AddState(uint32_t nId, uint32_t nStateID, uint32_t nCreator, float fTimeLeft, const Platform::Vector3& pos,
                  const Platform::Quaternion& rot);
    void RemoveState(uint32_t nId);
    void SetGoalEnd(uint32_t nMoveType);
    Platform::Vector3 GetSkillDummyPos(const Config::ConfigSkilleffectsUnit* pCfgEffect) const;

private:
    ActorHandle m_pawn;                           // the possessed pawn (not owned)
    bool m_bInit = false;                         // Initialize has run
    std::unique_ptr<SkillHandler> m_pSkillHandle;
    std::unique_ptr<StateHandler> m_pStateHandle;
    // Unscaled time after which the handler has states to end (-inf: ask it, as when its list is
    // empty). Beside the handler's pointer, which the slow tick reads anyway.
    float m_fStatesDue = -std::numeric_limits<float>::infinity();
    // Read by the pawns every frame: last, in the line where PlayerController's frame fields start.
    Player* m_pPlayer = nullptr;                  // the channel that owns us; cleared at Destroyed
    PlayerCamp m_ePlayerCamp = PlayerCamp::me;
};

}  // namespace Engine
