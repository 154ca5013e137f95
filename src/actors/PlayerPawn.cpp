/*
 * Moves a battle participant's body after its controller. Each Tick derives a velocity from the
 * gap between controller and pawn, closes that gap, turns the pawn a limited step and feeds the
 * animator; LateTick then reports the head's screen position to the interface. Effects, rings and
 * sounds of the actors row need a state, a model and a controller, so both possession and model
 * binding call InitAppendantAfterPawn, and the call that finds all three does the work. Spawned
 * effects are held through handles, because the world may recycle them. Destroyed undoes what
 * belongs to one life, since the pawn object itself is reused.
 */
#include "actors/PlayerPawn.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "actors/AnimatorComponent.h"
#include "actors/FxActor.h"
#include "actors/GameAIState.h"
#include "actors/PawnRenderComponent.h"
#include "actors/Player.h"
#include "actors/PlayerController.h"
#include "actors/PlayerPawnPosPath.h"
#include "actors/SkillFootIndicator.h"
#include "actors/Vehicle.h"
#include "config/ConfigActors.h"
#include "config/ConfigDataGroup.h"
#include "config/ConfigSkills.h"
#include "config/ConfigStates.h"
#include "config/ConfigStatesSkillTip.h"
#include "core/CTimer.h"
#include "util/ConstDefine.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Mathf.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"
#include "platform/engine/Vector2.h"
#include "platform/uikit/GRoot.h"
#include "core/Notices.h"
#include "core/RunReport.h"
#include "util/Utils.h"
#include "world/BattleGameMode.h"
#include "world/GamePlayerState.h"
#include "world/MapActor.h"
#include "world/Terrain.h"
#include "world/World.h"

namespace Engine {


namespace {

constexpr uint32_t kGoalCharge = 16;  // the goal type of a charge, which ends with "charge_end"

// The collaborators the pawn calls but that live elsewhere. Each default is inert until its
// owner lands; a hook left empty by SetHooks falls back to its default.
PlayerPawnHooks DefaultHooks() {
    PlayerPawnHooks h;
    // The readiness ring is made as its own class: a plain effect would go with the first world
    // pause (every battle reconnect), and the pawn, whose ready type has not changed, would not
    // make it again.
    h.fnSpawnFx = [](World& world, const PawnFxSpawn& fx) -> FxActor* {
        // A null custom type leaves the choice of class to the effect factory; only the foot ring
        // names its own.
        const World::FxActorClass customType = fx.bFootIndicator ? &World::SpawnFxOfClass<SkillFootIndicator> : nullptr;
        return world.SpawnFxActor(fx.nEffectId, fx.position, fx.rotation, fx.pOwner, fx.nCastSkillID, fx.nCastStateID,
                                  fx.targetVec, &fx.lstTargets, fx.bUseOwnerCtrlPos, customType);
    };
    h.fnTintFx = [](FxActor& fx, const Platform::Color& color) { fx.SetTintColor(color); };
    h.fnCanCastSkill = [](PlayerController& ctrl, uint32_t nIndex) { return ctrl.CheckCanCastSkill(nIndex, false); };
    h.fnIsClosedToTeamatePlayer = [](World& world, const Platform::Vector3& pos, float fDis) {
        return world.IsClosedToTeamatePlayer(pos, fDis);
    };
    // Outside a battle mode (the lobby, tests) nobody is observed and nobody hears of deaths.
    h.fnIsObserveTarget = [](World& world, Controller* pCtrl) {
        ::BattleGameMode* pMode = world.GetBattleGameMode();
        // The mode is asked for on each call, not captured, so the same hook serves a world
        // before, during and after a battle mode.
        return pMode != nullptr && pMode->IsObserveTarget(pCtrl);
    };
    h.fnOnPlayerPawnDead = [](World& world, PlayerPawn* pPawn, float fTimeLeft) {
        if (::BattleGameMode* pMode = world.GetBattleGameMode()) pMode->OnPlayerPawnDead(pPawn, fTimeLeft);
    };
    h.fnOnPlayerPawnAlive = [](World& world, PlayerPawn* pPawn) {
        if (::BattleGameMode* pMode = world.GetBattleGameMode()) pMode->OnPlayerPawnAlive(pPawn);
    };
    return h;
}

// One set of hooks serves all pawns. It is built on first use, so a pawn can spawn effects without
// any earlier SetHooks call.
PlayerPawnHooks& HooksStore() {
    static PlayerPawnHooks s_hooks = DefaultHooks();
    return s_hooks;
}

// The result may be null for an unknown id, so callers test it. They also hold the shared pointer
// for as long as they pass the raw row on to the Check methods.
std::shared_ptr<const Config::ConfigActorsUnit> ActorRow(int nId) {
    return ConfigDataGroup<Config::ConfigActorsUnit>::Instance()->Get(nId);
}

// Exact comparison of the components. Two quaternions of opposite sign describe the same turn but
// count as different here; SetRotationByTick then finds a yaw difference near 0 and simply snaps.
bool SameRotation(const Platform::Quaternion& a, const Platform::Quaternion& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

// Exact on purpose of use in Tick: even the smallest step of the controller goes through
// SetLocation and its side effects, while a standing pawn skips them.
bool SamePosition(const Platform::Vector3& a, const Platform::Vector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

}  // namespace

// Replaces the whole set: a hook from an earlier call does not survive, and an empty
// PlayerPawnHooks restores all defaults. Because the gaps are filled before the store is written,
// it never holds an empty function, and SpawnFx can call its hook without a test.
void PlayerPawn::SetHooks(PlayerPawnHooks hooks) {
    const PlayerPawnHooks d = DefaultHooks();
    if (!hooks.fnSpawnFx) hooks.fnSpawnFx = d.fnSpawnFx;
    if (!hooks.fnTintFx) hooks.fnTintFx = d.fnTintFx;
    if (!hooks.fnCanCastSkill) hooks.fnCanCastSkill = d.fnCanCastSkill;
    if (!hooks.fnIsClosedToTeamatePlayer) hooks.fnIsClosedToTeamatePlayer = d.fnIsClosedToTeamatePlayer;
    if (!hooks.fnIsObserveTarget) hooks.fnIsObserveTarget = d.fnIsObserveTarget;
    if (!hooks.fnOnPlayerPawnDead) hooks.fnOnPlayerPawnDead = d.fnOnPlayerPawnDead;
    if (!hooks.fnOnPlayerPawnAlive) hooks.fnOnPlayerPawnAlive = d.fnOnPlayerPawnAlive;
    HooksStore() = std::move(hooks);
}

const PlayerPawnHooks& PlayerPawn::Hooks() { return HooksStore(); }

// The path is made with the pawn (most pawns are spares made with the battle world), so the first
// throw or wobble of a fight takes no heap.
PlayerPawn::PlayerPawn() : m_pPosPath(std::make_unique<PlayerPawnPosPath>()) { tickFunction.TickType = TickType::Tick_EveryFrame; }

// Defined here because the header only forward-declares PlayerPawnPosPath, and the unique_ptr
// needs the complete type to delete it.
PlayerPawn::~PlayerPawn() = default;

// Null both without a controller and with one of another kind, so a null result does not mean the
// pawn is unpossessed.
PlayerController* PlayerPawn::GetPlayerController() const { return dynamic_cast<PlayerController*>(GetController()); }

// Gates the create notice in PossessByCtrl as well as the remove notice in UnPossessByCtrl. The
// answer must be the same at both moments, or the interface is left with an entry nobody removes.
bool PlayerPawn::IsNeedSyncUI() const {
    const ActorType eType = GetActorType();
    return eType == ActorType::HERO || eType == ActorType::MORVANE || eType == ActorType::MONSTER;
}

Vehicle* PlayerPawn::DrivenVehicle() const { return m_drivenVehicle.GetAs<Vehicle>(); }

PlayerCamp PlayerPawn::Camp() const {
    Controller* pController = GetController();
    return pController ? pController->GetPlayerCamp() : PlayerCamp::teamate;
}

uint32_t PlayerPawn::NetID() const {
    Controller* pController = GetController();
    return (pController && pController->GetPlayer()) ? pController->GetPlayer()->UniqueNetID() : 0;
}

PlayerPawnPosPath& PlayerPawn::Path() {
    if (!m_pPosPath) m_pPosPath = std::make_unique<PlayerPawnPosPath>();
    return *m_pPosPath;
}

// Null at any missing link of the chain: no vehicle, no driver in it, or a driver without a render
// component.
PawnRenderComponent* PlayerPawn::DriverRenderComp() {
    Vehicle* pVehicle = GetVehicle();
    PlayerPawn* pDriver = pVehicle ? pVehicle->GetDriver() : nullptr;
    return pDriver ? pDriver->GetRenderComp() : nullptr;
}

// The raw transform would dangle once its model is gone, so the weak pointer to the head's scene
// object is asked first. LateTick falls back to the model's root on null.
Platform::Transform* PlayerPawn::HeadTransform() const { return m_wpHead.expired() ? nullptr : m_pTransHead; }

PlayerIndicator* PlayerPawn::GetIndicator() const { return m_indicator.GetAs<PlayerIndicator>(); }
FxActor* PlayerPawn::GetSkillFootIndicator() const { return m_skillFootIndicator.GetAs<FxActor>(); }
FxActor* PlayerPawn::GetRangeTip() const { return m_rangeTip.GetAs<FxActor>(); }
FxActor* PlayerPawn::GetLinkParentFx() const { return m_linkParentFx.GetAs<FxActor>(); }
FxActor* PlayerPawn::GetDebugCircle() const { return m_debugCircle.GetAs<FxActor>(); }

// Both overloads end here. An effect id of 0 means no effect, and the null returned for it may go
// straight into an ActorHandle, which then reads as empty.
FxActor* PlayerPawn::SpawnFx(const PawnFxSpawn& spawn) {
    World* pWorld = GetWorld();
    if (pWorld == nullptr || spawn.nEffectId == 0) return nullptr;
    return HooksStore().fnSpawnFx(*pWorld, spawn);
}

// Short form for effects without a cast: skill and state ids stay 0 and the target list stays
// empty.
FxActor* PlayerPawn::SpawnFx(int nEffectId, const Platform::Vector3& pos, const Platform::Quaternion& rot, Pawn* pOwner) {
    PawnFxSpawn spawn;
    spawn.nEffectId = nEffectId;
    spawn.position = pos;
    spawn.rotation = rot;
    spawn.pOwner = pOwner;
    return SpawnFx(spawn);
}

void PlayerPawn::EndFx(ActorHandle& fx) {
    // A handle that reads null was recycled by someone else (and maybe handed out again):
    // ending it would end that new owner's effect.
    FxActor* pFx = fx.GetAs<FxActor>();
    // The handle is emptied before the effect ends, so ending the same handle twice does nothing
    // and code reached from EndFX no longer finds the effect here.
    fx = ActorHandle();
    if (pFx != nullptr) pFx->EndFX();
}

// Silent while the pawn is out of the camera's view; the sound is dropped, not delayed.
void PlayerPawn::PlayOwnSound(int nSoundID) {
    World* pWorld = GetWorld();
    if (pWorld == nullptr || nSoundID == 0 || !IsInCameraView()) return;
    PlayerState* pStat = Stat();
    // A cast of a null state gives null again, so both skin numbers fall back to 0 without a
    // separate test.
    const auto* pGame = dynamic_cast<const GamePlayerState*>(pStat);
    pWorld->PlayerSoundEffect(nSoundID, true, pStat ? pStat->Skin() : 0, pGame ? pGame->HeroSkin : 0, 0, 0);
}

// -- possession and appendants --

void PlayerPawn::PossessByCtrl(Controller* pController) {
    // The base call comes first: the steps after it read the controller back through
    // GetController().
    Pawn::PossessByCtrl(pController);
    InitAppendantAfterPawn();
    if (pController != nullptr && pController->GetPlayer() != nullptr && IsNeedSyncUI())
        Engine::Notices().PlayerCreate(pController->GetPlayer()->UniqueNetID(), static_cast<int32_t>(pController->GetPlayerCamp()),
                               static_cast<int32_t>(GetActorType()));
    // Runs after the appendants, which may have just set the view distance and radius from the
    // actors row; the first reveal then uses this actor's values rather than the previous ones.
    TriggerPosChange();
}

// Player id and camp are read from the controller, so the notices and the terrain entry must be
// dealt with before the base call lets go of it.
void PlayerPawn::UnPossessByCtrl() {
    if (Controller* pController = GetController()) {
        if (Player* pPlayer = pController->GetPlayer()) {
            if (IsNeedSyncUI()) Engine::Notices().PlayerRemove(pPlayer->UniqueNetID());
            const PlayerCamp eCamp = pController->GetPlayerCamp();
            World* pWorld = GetWorld();
            // The same two camps that TriggerPosChange reports to the terrain, so each reveal
            // entered there is taken out again.
            if ((eCamp == PlayerCamp::me || eCamp == PlayerCamp::teamate) && pWorld && pWorld->GetTerrain())
                pWorld->GetTerrain()->OnTeamateActorRemove(static_cast<int>(pPlayer->UniqueNetID()));
        }
    }
    Pawn::UnPossessByCtrl();
}

void PlayerPawn::InitAppendantAfterPawn() {
    // A missing part is no error: the call returns quietly and the later possession or model
    // binding calls again.
    if (Stat() == nullptr || gameObj() == nullptr || GetController() == nullptr) return;
    // Without a row the radius, view distance and hit flag keep their earlier values, and only the
    // skill ring is still checked.
    if (auto pRow = ActorRow(Stat()->GetFacadeID())) {
        m_bAcceptHitType = pRow->HitType != 0;
        // Sizes in the row are hundredths of a world unit: an ActorSize of 150 gives a radius of
        // 1.5.
        m_fActorRadius = static_cast<float>(pRow->ActorSize) * 0.01f;
        m_fViewDistance = static_cast<float>(pRow->ViewDistance) * 0.01f;
        // Nothing keeps a handle to this effect, and it has no test for an earlier one, unlike the
        // range tip: a complete call spawns it again, for instance when a new model is bound.
        if (pRow->CreateEffect != 0) SpawnFx(pRow->CreateEffect, m_position, m_rotation, this);
        if (pRow->CreateSound != 0) PlayOwnSound(pRow->CreateSound);
        CheckIndicator(pRow.get());
        CheckRangeTip(pRow.get());
        CreateShadow(pRow->ShadowPath, static_cast<float>(pRow->ShadowSize) * 0.01f);
        CheckLinkParentFx(pRow.get());
    }
    CheckSkillFootIndicator();
}

void PlayerPawn::CheckRangeTip(const Config::ConfigActorsUnit* pCfgActor) {
    // A living range tip stays as it is, so repeated calls do not stack markers under the pawn.
    if (pCfgActor == nullptr || GetRangeTip() != nullptr || pCfgActor->RangeTip == 0) return;
    m_rangeTip = ActorHandle(SpawnFx(pCfgActor->RangeTip, m_position, Platform::Quaternion::identity, this));
}

void PlayerPawn::ClearRangeTip() { EndFx(m_rangeTip); }

void PlayerPawn::CheckLinkParentFx(const Config::ConfigActorsUnit* pCfgActor) {
    if (pCfgActor == nullptr || GetActorType() != ActorType::MONSTERLINK || pCfgActor->LinkEffect == 0) return;
    Controller* pController = GetController();
    Player* pPlayer = pController ? pController->GetPlayer() : nullptr;
    const auto* pState = pPlayer ? dynamic_cast<const GameAIState*>(pPlayer->GetPlayerState()) : nullptr;
    World* pWorld = GetWorld();
    // A parent id of 0 means no parent. This return and the one for a parent without a pawn leave
    // an existing link untouched, since the old link is ended only once a new one can be made.
    if (pState == nullptr || pState->parentId == 0 || pWorld == nullptr) return;
    auto* pParent = pWorld->GetActorChannel<Player>(pState->parentId);
    Pawn* pParentPawn = pParent ? pParent->GetPawn() : nullptr;
    if (pParentPawn == nullptr) return;
    // The link of an earlier model binding would otherwise stay on screen, stretched to the
    // parent, with nobody left to end it.
    ClearLinkParentFx();
    PawnFxSpawn spawn;
    spawn.nEffectId = pCfgActor->LinkEffect;
    spawn.position = m_position;
    spawn.rotation = m_rotation;
    spawn.pOwner = this;
    // The parent goes in as the effect's target and this pawn as its owner, which gives the link
    // its two ends.
    spawn.lstTargets.push_back(pParentPawn);
    m_linkParentFx = ActorHandle(SpawnFx(spawn));
    if (m_linkParentFx.Get() != nullptr)
        RunReport::Instance().CountJoined({"monster link ", pCfgActor->LinkEffect, " to participant ", pState->parentId});
}

void PlayerPawn::ClearLinkParentFx() { EndFx(m_linkParentFx); }

void PlayerPawn::CreateOrDestroyDebugCircle(float fSize) {
    if (gameObj() == nullptr) return;
    // A size of 0 or less is the request to remove the circle, not a scale.
    if (fSize <= 0) {
        ClearDebugCircle();
        return;
    }
    // An existing circle is kept and only rescaled below, so changing the size does not spawn a
    // second one.
    if (GetDebugCircle() == nullptr) {
        m_debugCircle = ActorHandle(SpawnFx(ConstDefine::DEBUGCIRCLE_EFFECTID, Platform::Vector3::zero,
                                            Platform::Quaternion::identity, this));
        if (GetDebugCircle() != nullptr) RunReport::Instance().Count("debug circle shown");
    }
    // Asked for again because the spawn may have failed. The scale is twice the size: 3 gives 6 on
    // each axis.
    if (FxActor* pCircle = GetDebugCircle()) pCircle->SetScale(Platform::Vector3(2 * fSize, 2 * fSize, 2 * fSize));
}

void PlayerPawn::ClearDebugCircle() { EndFx(m_debugCircle); }

void PlayerPawn::SetSceneObject(Platform::SceneObject* pObject) {
    Pawn::SetSceneObject(pObject);
    // Cleared before the search, so that a null model, or one without the head bone, cannot leave
    // the previous model's head behind.
    m_pTransHead = nullptr;
    m_wpHead.reset();
    if (Platform::SceneObject* pLive = gameObj()) {
        Platform::Transform* pRoot = pLive->transform();
        // Only direct children of the root are searched; a head bone nested deeper is not found,
        // and the root's position is used instead.
        for (int i = 0; i < pRoot->childCount(); ++i) {
            Platform::Transform* pChild = pRoot->GetChild(i);
            if (pChild != nullptr && pChild->name() == "dummy_head_0") {
                m_pTransHead = pChild;
                m_wpHead = pChild->gameObject()->Weak();
                break;
            }
        }
    }
    // Either model may arrive last: the one that arrives seats the rider.
    if (Vehicle* pVehicle = DrivenVehicle()) StartDriving(pVehicle);
    InitAppendantAfterPawn();
}

void PlayerPawn::Destroyed() {
    if (PlayerState* pStat = Stat()) {
        if (auto pRow = ActorRow(pStat->GetFacadeID())) {
            // Spawned before the base teardown, while state and position can still be read. The
            // handle is not kept, so the clearing below does not cut this effect short.
            if (pRow->DestroyEffect != 0) SpawnFx(pRow->DestroyEffect, m_position, m_rotation, this);
            if (pRow->DestroySound != 0) PlayOwnSound(pRow->DestroySound);
        }
    }
    Pawn::Destroyed();
    // Every visibility flag goes with this life: a reused pawn kept hidden as a ghost could not
    // be searched as an enemy.
    m_bCloakState = false;
    m_bExposeState = false;
    m_bGhostState = false;
    ClearIndicator();
    ClearRangeTip();
    ClearSkillFootIndicator();
    ClearLinkParentFx();
    ClearDebugCircle();
    // The path and the revival tip belong to this life: a pooled pawn must not start its next
    // one inside a throw (which would also refuse every wobble) or with a growing ring.
    if (m_pPosPath) m_pPosPath->End();
    if (m_pTimerAliveTipChange) m_pTimerAliveTipChange->Clear();
}

void PlayerPawn::ResetWhenPaused() {
    if (m_pAnimComp) m_pAnimComp->Reset();
    if (m_pRenderComp) m_pRenderComp->Reset();
}

// -- following, turning, position side effects --

void PlayerPawn::SetLocation(const Platform::Vector3& pos) {
    // The base call stores the position first; TriggerPosChange reads m_position and would
    // otherwise report the old place.
    Pawn::SetLocation(pos);
    TriggerPosChange();
}

void PlayerPawn::SetPositionAndRotation(const Platform::Vector3& pos, const Platform::Quaternion& rot) {
    Pawn::SetPositionAndRotation(pos, rot);
    TriggerPosChange();
}

void PlayerPawn::TriggerPosChange() {
    World* pWorld = GetWorld();
    Terrain* pTerrain = pWorld ? pWorld->GetTerrain() : nullptr;
    if (pTerrain == nullptr) return;
    Controller* pController = GetController();
    // The terrain hears only of the local player and teammates, and only with a positive view
    // distance; enemies reveal nothing.
    if (m_fViewDistance > 0 && pController && pController->GetPlayer()) {
        const PlayerCamp eCamp = pController->GetPlayerCamp();
        if (eCamp == PlayerCamp::me || eCamp == PlayerCamp::teamate)
            pTerrain->OnTeamateActorMove(static_cast<int>(pController->GetPlayer()->UniqueNetID()), m_position, m_fViewDistance);
    }
    const ActorType eType = GetActorType();
    // Only these two types push map elements. The push points along the pawn's facing, and since
    // Tick moves before it turns, that is the facing from before this frame's turn.
    if (eType == ActorType::NORMAL || eType == ActorType::MONSTER) {
        const Platform::Vector3 push = m_rotation * Platform::Vector3::forward;
        for (MapActor* pElement : pTerrain->GetCanBlockBulletMapActor(m_position, m_fActorRadius))
            if (pElement != nullptr) pElement->AddPulse(this, push);
    }
}

void PlayerPawn::SetRotationByTick(float fDeltaSeconds, const Platform::Quaternion& targetRot, bool bQuickMode) {
    if (SameRotation(m_rotation, targetRot)) return;
    const Platform::Vector3 euler = m_rotation.eulerAngles();
    // With both yaws in 0 to 360 the difference lies between -360 and 360, and the branches below
    // pick the shorter way round from it.
    const float d = targetRot.eulerAngles().y - euler.y;
    if (std::fabs(d) <= 1.f) {
        // The snap takes the whole target rotation, pitch and roll included, whereas the steps
        // below change yaw alone.
        SetRotation(targetRot);
        return;
    }
    const float fSpeed = Stat() ? Stat()->RotSpeed() : 1000.f;
    float s = fSpeed * fDeltaSeconds;
    // Quick mode turns half as fast again: 1000 degrees per second over 0.02 s gives 20 degrees,
    // or 30 here.
    if (bQuickMode) s *= 1.5f;
    float y = euler.y;
    // The target lies less than half a turn below, so the yaw goes down. Each branch caps its step
    // at the remaining angle, which prevents overshooting and swinging back.
    if (d < 0 && d > -180) {
        y -= std::min(-d, s);
    } else if (d <= -180) {
        // Crossing zero upwards: from 350 to 10 the difference is -340, so 20 degrees remain. With
        // a step of 16 the yaw becomes 366, the same facing as 6, and the next frame covers the
        // last 4.
        y += std::min(d + 360, s);
    } else if (d >= 0 && d < 180) {
        y += std::min(d, s);
    } else {
        // Crossing zero downwards: from 10 to 350 the difference is 340, so the yaw falls by at
        // most 20. A difference of exactly 180 also turns this way.
        y -= std::min(360 - d, s);
    }
    SetRotation(Platform::Quaternion::Euler(euler.x, y, euler.z));
}

void PlayerPawn::Tick(float fDeltaSeconds) {
    // A pawn without a controller, such as a hero seated on its mount, skips the following but
    // still gets its ring, revival tip and visibility updated below.
    if (Controller* pController = GetController()) {
        const Platform::Vector3 ctrlPos = pController->Position();
        const bool bPath = m_pPosPath && m_pPosPath->IsRunning();
        // While a path runs, the velocity is measured from the position the path gives for the
        // pawn instead of the stored one.
        const Platform::Vector3 refPos = bPath ? m_pPosPath->PawnPosition() : m_position;
        // A frame of no time (a paused or first frame) moves nothing: without the guard the
        // animator would be fed infinities or NaN.
        m_velocity = fDeltaSeconds > 0 ? (ctrlPos - refPos) * (1.f / fDeltaSeconds / VELOCITY_RUN_LIMIT)
                                       : Platform::Vector3::zero;
        if (!SamePosition(ctrlPos, m_position)) SetLocation(ctrlPos);
        if (IsLockRot()) {
            // With a locked facing the pawn may move sideways or backwards, so the controller's
            // own rotation is ignored.
            SetRotationByTick(fDeltaSeconds, LockRotRotation(), true);
            if (Platform::SceneObject* pObject = gameObj()) {
                // The world velocity is turned into the model's own axes: x becomes the sideways
                // share and z the forward share for the animator.
                Platform::Vector3 local = Platform::Quaternion::Inverse(pObject->transform()->rotation()) * m_velocity;
                // Shortened to length 1 at most with its direction kept, so a diagonal keeps its
                // ratio of sideways to forward.
                if (local.magnitude() > 1.f) local = local.normalized();
                m_fVelocityX = local.x;
                m_fVelocityY = local.z;
            } else {
                m_fVelocityX = 0;
                m_fVelocityY = m_velocity.magnitude();
            }
        } else {
            SetRotationByTick(fDeltaSeconds, pController->Rotation(), false);
            // An unlocked pawn turns towards its controller's facing, so the whole speed counts as
            // forward, here without the cap at 1.
            m_fVelocityX = 0;
            m_fVelocityY = m_velocity.magnitude();
        }
        // The first value is a plain switch between standing and running; the strength is in the
        // other two. The limit of 0.1 applies to the halved speed, so running starts at 0.2 units
        // per second.
        SetVelocity(m_velocity.magnitude() >= VELOCITY_RUN_LIMIT_PLACE ? VELOCITY_RUN_VALUE : VELOCITY_IDLE_VALUE,
                    m_fVelocityX, m_fVelocityY);
        // Stepped after SetVelocity, which may just have ended a wobble because the pawn began to
        // move.
        if (m_pPosPath) m_pPosPath->Tick(fDeltaSeconds);
        // A linked monster stays on its controller's ground height. The link effect hangs from
        // this pawn's own bone, so taking the pawn's height from the effect would lift it by the
        // bone's height every frame.
    }
    if (FxActor* pRing = GetSkillFootIndicator()) {
        // The angle is kept in the pawn and adds up from frame to frame, so a change between the
        // two speeds alters the pace without making the ring jump.
        m_skillFootIndicatorRotate.y +=
            static_cast<float>(m_bInSkillFootIndicatorMove ? ConstDefine::SKILL_FOOT_ROTATESPEED_MOVE
                                                           : ConstDefine::SKILL_FOOT_ROTATESPEED_NORMAL) *
            fDeltaSeconds;
        pRing->SetRotation(Platform::Quaternion::Euler(m_skillFootIndicatorRotate));
    }
    CheckAliveTipByTick();
    // Settles the visibility before the render component ticks; LateTick sends the same
    // m_renderType to the interface.
    SetRenderTypeByTick();
    if (m_pRenderComp) m_pRenderComp->Tick(fDeltaSeconds);
}

void PlayerPawn::LateTick(float /*fDeltaSeconds*/) {
    // The scene object last: a pawn that shows no position (no player's controller, dead) is
    // told so without reading it.
    Controller* pController = GetController();
    if (pController == nullptr || pController->GetPlayer() == nullptr || IsDead()) return;
    Platform::SceneObject* pObject = gameObj();
    if (pObject == nullptr) return;
    const Platform::Camera* pCamera = Platform::Camera::main();
    if (pCamera == nullptr) return;
    Platform::Transform* pHead = HeadTransform();
    const Platform::Vector3 point = pHead ? pHead->position() : pObject->transform()->position();
    const Platform::Vector3 screen = pCamera->WorldToScreenPoint(point);
    Platform::UI::GRoot& root = Platform::UI::GRoot::inst();
    // Screen pixels from the top-left corner, then design pixels of the interface root.
    const float fScale = root.contentScaleFactor() > 0 ? root.contentScaleFactor() : 1.f;
    const float x = screen.x / fScale;
    // Screen y counts from the bottom and the interface from the top, so it is flipped before
    // scaling: height 1080, y 300 and scale 1.5 give 520.
    const float y = (static_cast<float>(root.screenHeight()) - screen.y) / fScale;
    Engine::Notices().PlayerPosSync(pController->GetPlayer()->UniqueNetID(), Platform::Vector2(x, y),
                                                    static_cast<int>(m_renderType));
}

// -- animation --

void PlayerPawn::SetVelocity(float fVelocity, float fVX, float fVY) {
    Pawn::SetVelocity(fVelocity, fVX, fVY);
    // Optional for the movement values, so that a mount can move while its rider's animator is
    // left alone; driver triggers in AnimatorTrigger do not depend on this flag.
    if (m_bDriverActionMove) {
        Vehicle* pVehicle = GetVehicle();
        PlayerPawn* pDriver = pVehicle ? pVehicle->GetDriver() : nullptr;
        if (pDriver != nullptr && pDriver->GetAnimComp() != nullptr) pDriver->GetAnimComp()->SetVelocity(fVelocity, fVX, fVY);
    }
    // A wobble belongs to a standing pawn. Tick passes 0 while the pawn stands, which lets it go
    // on, and the first running frame ends it; throws, jumps and scripted moves are not touched.
    if (fVelocity > 0 && m_pPosPath && m_pPosPath->RunType() == PlayerPawnPosPathType::SINMOVE) m_pPosPath->End();
}

// The two names are independent: either may be empty, and the second goes to the driver of this
// pawn's vehicle.
void PlayerPawn::AnimatorTrigger(const std::string& strAnim, const std::string& strAnimDriver) {
    if (!strAnim.empty() && m_pAnimComp) m_pAnimComp->Trigger(strAnim);
    if (!strAnimDriver.empty()) {
        Vehicle* pVehicle = GetVehicle();
        PlayerPawn* pDriver = pVehicle ? pVehicle->GetDriver() : nullptr;
        if (pDriver != nullptr && pDriver->GetAnimComp() != nullptr) pDriver->GetAnimComp()->Trigger(strAnimDriver);
    }
    // Ends a wobble on every call, even if neither animator took a trigger.
    if (m_pPosPath && m_pPosPath->RunType() == PlayerPawnPosPathType::SINMOVE) m_pPosPath->End();
}

void PlayerPawn::OnGoalEnd(uint32_t nMoveType) {
    if (nMoveType == kGoalCharge && m_pAnimComp) m_pAnimComp->Trigger(std::string(ConstDefine::TRIGGER_CHARGE_END));
}

// -- riding --

void PlayerPawn::StartDriving(Vehicle* pVehicle) {
    if (IsDead()) return;
    // Remembered before the models are checked: if this pawn's model is still missing,
    // SetSceneObject finds the vehicle here and calls again.
    m_drivenVehicle = ActorHandle(pVehicle);
    Platform::SceneObject* pObject = gameObj();
    if (pVehicle == nullptr || pObject == nullptr || pVehicle->gameObj() == nullptr) return;
    Platform::Transform* pSeat = pVehicle->GetSeat();
    // A mount model with neither seat nor foot bone: leave the rider where it stands rather
    // than dropping it at the scene's origin.
    if (pSeat == nullptr) return;
    Platform::Transform* pTransform = pObject->transform();
    // Parented without keeping the world placement; the resets that follow then put the rider
    // exactly on the seat, whatever its transform held before.
    pTransform->SetParent(pSeat, false);
    pTransform->SetLocalScale(Platform::Vector3::one);
    pTransform->SetLocalPosition(Platform::Vector3::zero);
    pTransform->SetLocalRotation(Platform::Quaternion::identity);
}

void PlayerPawn::StopDriving(Vehicle* pVehicle) {
    // Forgotten first, so the ride is over even if a model is missing, and a later model binding
    // does not seat the pawn again.
    m_drivenVehicle = ActorHandle();
    Platform::SceneObject* pObject = gameObj();
    if (pVehicle == nullptr || pObject == nullptr) return;
    Platform::Transform* pSeat = pVehicle->GetSeat();
    Platform::Transform* pTransform = pObject->transform();
    // Detaches only from this vehicle's seat: a rider that already sits elsewhere, or was never
    // seated, keeps its parent.
    if (pSeat == nullptr || pTransform->parent() != pSeat) return;
    pTransform->SetParent(nullptr, false);
    pTransform->SetLocalScale(Platform::Vector3::one);
    pTransform->SetLocalPosition(Platform::Vector3::zero);
}

// -- position paths --

void PlayerPawn::TakeHitFly(float fTime) {
    // Start and target are both the current position and gravity is passed as 0; of the three
    // paths begun here only the jump brings its own gravity value.
    Path().Begin(this, PlayerPawnPosPathType::HIT_FLY, m_position, m_position, fTime, 0, nullptr);
}

void PlayerPawn::TakeJump(float fTime, float fGravityValue) {
    Path().Begin(this, PlayerPawnPosPathType::JUMP_Y, m_position, m_position, fTime, fGravityValue, nullptr);
}

void PlayerPawn::TakeMoveIndependent(PlayerController* pTarget, const Platform::Vector3& targetPos, float fTime) {
    // The target's pawn goes along with the fixed position; it is null when there is no target or
    // the target has no pawn.
    Path().Begin(this, PlayerPawnPosPathType::MOVEINDEPENDENT, m_position, targetPos, fTime, 0,
                 pTarget ? pTarget->GetPlayerPawn() : nullptr);
}

// Each end stops only its own kind: the end of a hit-fly state must not cut a jump or a
// scripted move that replaced the throw meanwhile.
void PlayerPawn::TakeHitFlyEnd() {
    if (m_pPosPath && m_pPosPath->RunType() == PlayerPawnPosPathType::HIT_FLY) m_pPosPath->End();
}

void PlayerPawn::TakeJumpEnd() {
    if (m_pPosPath && m_pPosPath->RunType() == PlayerPawnPosPathType::JUMP_Y) m_pPosPath->End();
}

void PlayerPawn::TakeMoveIndependentEnd() {
    if (m_pPosPath && m_pPosPath->RunType() == PlayerPawnPosPathType::MOVEINDEPENDENT) m_pPosPath->End();
}

}  // namespace Engine
