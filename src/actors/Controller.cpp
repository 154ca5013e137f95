#include "actors/Controller.h"

#include "actors/Pawn.h"
#include "actors/Player.h"
#include "actors/PlayerState.h"
#include "actors/SkillHandler.h"
#include "actors/StateHandler.h"
#include "actors/PlayerCameraManager.h"
#include "actors/PlayerController.h"
#include "config/ConfigDataGroup.h"
#include "config/ConfigSkilleffects.h"
#include "config/ConfigSkills.h"
#include "util/EngineLogger.h"
#include "world/World.h"

namespace Engine {

Controller::Controller() = default;
Controller::~Controller() = default;

void Controller::BeginPlay() {
    Actor::BeginPlay();
    if (World* pWorld = GetWorld()) pWorld->AddController(this);
    if (!m_bInit) Initialize();
}

void Controller::Initialize() {
    if (m_pSkillHandle) {
        MLOG_ERROR("skill handle exist when initialize!!");
    } else {
        m_pSkillHandle = std::make_unique<SkillHandler>(this);
    }
    if (m_pStateHandle) {
        MLOG_ERROR("state handle exist when initialize!!");
    } else {
        m_pStateHandle = std::make_unique<StateHandler>(this);
        m_fStatesDue = -std::numeric_limits<float>::infinity();
    }
    m_bInit = true;
}

void Controller::Destroyed() {
    // The states end with this life without their pawn reactions (the pawn goes too): kept, they
    // would expire on the next participant that takes this controller from the pool, and a held
    // pose would never expire at all.
    if (m_pStateHandle) m_pStateHandle->Clear();
    // The skills go the same way, while the pawn is still held so that a cast's trigger and facing
    // lock are released: a looping effect would otherwise play on until the world is cleaned up,
    // and the castable list would answer for the next participant.
    if (m_pSkillHandle) m_pSkillHandle->Reset();
    UnPossess();
    Actor::Destroyed();
    if (World* pWorld = GetWorld()) pWorld->RemoveController(this);
    // The slow tick was only for the states, which are gone: the next life ticks when it gets
    // its own (a player controller's every-frame tick is its kind and stays).
    if (tickFunction.TickType == TickType::Tick_Interval) tickFunction.TickType = TickType::Tick_None;
    // The channel disposes us on its way out and may be deleted right after; a pooled
    // controller gets its next channel from SetPlayer when it is reused.
    m_pPlayer = nullptr;
}

void Controller::Dispose() {
    if (m_pSkillHandle) {
        m_pSkillHandle->Dispose();
        m_pSkillHandle.reset();
    }
    if (m_pStateHandle) {
        m_pStateHandle->Dispose();
        m_pStateHandle.reset();
    }
}

void Controller::Possess(Pawn* pPawn) {
    if (pPawn != nullptr) pPawn->PossessByCtrl(this);
    SetPawn(pPawn);
}

void Controller::UnPossess() {
    if (Pawn* pPawn = GetPawn()) {
        pPawn->UnPossessByCtrl();
        SetPawn(nullptr);
    } else {
        m_pawn = ActorHandle();  // a pawn recycled behind our back: just forget it
    }
}

void Controller::SetPawn(Pawn* pPawn) { m_pawn = ActorHandle(pPawn); }

Pawn* Controller::GetPawn() const { return m_pawn.GetAs<Pawn>(); }

uint32_t Controller::GetCamp() const {
    if (m_pPlayer == nullptr || m_pPlayer->GetPlayerState() == nullptr) return 0;
    return m_pPlayer->GetPlayerState()->Camp();
}

void Controller::AddState(uint32_t nId, uint32_t nStateID, uint32_t nCreator, float fTimeLeft,
                          const Platform::Vector3& pos, const Platform::Quaternion& rot) {
    if (!m_pStateHandle) return;
    m_pStateHandle->Add(nId, nStateID, nCreator, fTimeLeft, pos, rot);
    if (tickFunction.TickType == TickType::Tick_None && !m_pStateHandle->IsEmpty()) SetTick(TickType::Tick_Interval);
}

void Controller::RemoveState(uint32_t nId) {
    if (m_pStateHandle) m_pStateHandle->Remove(nId);
}

void Controller::TickSlow(float fDeltaSeconds) {
    if (!m_pStateHandle) return;
    // Most slow ticks end here, without a trip to the handler: nothing of it is due yet.
    if (!(StateHandler::GetTimeNow() > m_fStatesDue)) return;
    m_pStateHandle->Tick(fDeltaSeconds);
    if (m_pStateHandle->IsEmpty() && tickFunction.TickType == TickType::Tick_Interval) SetTick(TickType::Tick_None);
}

void Controller::PlaySkill(int nSkillID, const Platform::Vector3& vec, uint32_t nAction,
                           const std::vector<GameMsg::MsgMasterAction::Target>* pTargets) {
    auto pCfg = ConfigDataGroup<Config::ConfigSkillsUnit>::Instance()->Get(nSkillID);
    if (!pCfg || !m_pSkillHandle) return;
    switch (nAction) {
        case SK_PART::SK_CP: m_pSkillHandle->OnCP(pCfg.get(), vec, pTargets); break;
        case SK_PART::SK_TRACK: m_pSkillHandle->OnTrack(pCfg.get(), vec, pTargets); break;
        case SK_PART::SK_FAIL: m_pSkillHandle->OnFail(pCfg.get(), vec, pTargets); break;
        case SK_PART::SK_FINISH: m_pSkillHandle->OnFinish(pCfg.get(), vec, pTargets); break;
        default: break;
    }
}

void Controller::TakeDamageEffect(uint32_t nSkillID, PlayerController* /*pCauser*/) {
    auto pCfg = ConfigDataGroup<Config::ConfigSkillsUnit>::Instance()->Get(static_cast<int>(nSkillID));
    World* pWorld = GetWorld();
    if (!pCfg || pWorld == nullptr) return;
    if (pCfg->FxDamage != 0)
        pWorld->SpawnFxActor(pCfg->FxDamage, m_position, Platform::Quaternion::identity, GetPawn(), pCfg->Id, 0);
    Pawn* pPawn = GetPawn();  // re-read: the effect's set-up may have changed it
    if (pCfg->SoundDamage != 0 && pPawn != nullptr && pPawn->IsInCameraView())
        pWorld->PlayerSoundEffect(pCfg->SoundDamage, true, pPawn, static_cast<uint32_t>(pCfg->Id), 0);
    if (pCfg->CameraShakeDamage != 0) {
        auto* pPC = dynamic_cast<PlayerController*>(this);
        if (pPC != nullptr && pPC->IsLocalPlayerController() && pPC->CameraMgr() != nullptr)
            pPC->CameraMgr()->PlayCameraShake(pCfg->CameraShakeDamage);
    }
}

void Controller::ResetWhenPaused() {
    if (m_pStateHandle) m_pStateHandle->Reset();
    if (m_pSkillHandle) m_pSkillHandle->Reset();
}

void Controller::SetGoalEnd(uint32_t nMoveType) {
    if (Pawn* pPawn = GetPawn()) pPawn->OnGoalEnd(nMoveType);
}

Platform::Vector3 Controller::GetSkillDummyPos(const Config::ConfigSkilleffectsUnit* pCfgEffect) const {
    Pawn* pPawn = GetPawn();
    if (pCfgEffect != nullptr && !pCfgEffect->Bone.empty() && pCfgEffect->Attach == 0 && pPawn != nullptr)
        return pPawn->DummyPos(pCfgEffect->Bone);
    return m_position;
}

}  // namespace Engine
