/*
 * Runs a scripted tutorial battle inside the client: it creates players and monsters, walks them,
 * lands delayed damages, and drives a guide target and a scripted camera. The script's calls and
 * the joystick mostly store state or fill lists, and Tick works through these in a fixed order,
 * player and scripted moves first, then damages, guide target and camera. Operations on the battle
 * go through TutorialWorld, which is null outside the tutorial battle, so there they have no
 * effect on it. Begin must run before Tick does anything; NewbieGuideEndBattle or the cleanup of
 * the tutorial's world stops it. Moves and damages end by one real-time clock, while walking steps
 * are scaled by the tick's delta.
 */
#include "world/VirtualServer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>
#include <string_view>

#include "actors/CameraActor.h"
#include "actors/Controller.h"
#include "actors/FxActor.h"
#include "actors/Pawn.h"
#include "actors/Player.h"
#include "actors/PlayerCameraManager.h"
#include "actors/PlayerController.h"
#include "actors/PlayerPawn.h"
#include "actors/PlayerState.h"
#include "actors/Vehicle.h"
#include "platform/engine/Debug.h"
#include "platform/engine/Time.h"
#include "core/Notices.h"
#include "core/RunReport.h"
#include "util/MathUtils.h"
#include "util/EngineLogger.h"
#include "util/Formatter.h"
#include "world/GamePlayerState.h"
#include "world/Terrain.h"
#include "world/World.h"

namespace Engine {

using Platform::Quaternion;
using Platform::Vector3;

namespace {

// The local player's damage by skill, "tutorial damage <skill id>": the same hits as the
// summary's damage dealt, so the figures show which skill dealt what.
void CountLocalDamage(const World& world, const VirtualPlayerDamage& d) {
    // An id of 0 means there is no local player. Hits on oneself and amounts of zero or less are
    // left out of the figures.
    const uint32_t nLocal = world.GetLocalPlayerID();
    if (nLocal == 0 || d.nCastSkillPlayerID != nLocal || d.nPlayerID == nLocal || d.nCastSkillDamage <= 0) return;
    constexpr std::string_view kPrefix = "tutorial damage ";
    // The prefix is 16 characters and a 32-bit unsigned id has at most 10 digits, so the longest
    // name fills the 26 bytes exactly. No terminator is written: the view handed to Count carries
    // its own length.
    char szName[kPrefix.size() + 10];
    kPrefix.copy(szName, kPrefix.size());
    const auto result = std::to_chars(szName + kPrefix.size(), szName + sizeof(szName), d.nCastSkillID);
    RunReport::Instance().Count(std::string_view(szName, static_cast<size_t>(result.ptr - szName)), d.nCastSkillDamage);
}

float SnapAxis(float v) {
    if (v >= -0.1f && v <= 0.1f) return 0;
    if (v >= 0.9f) return 1;
    if (v <= -0.9f) return -1;
    return v;
}

// Start times and deadlines must come from this one clock, since they are compared with it later.
// It is kept as a double so that short intervals stay exact after a long run.
double Now() { return Platform::Time::realtimeSinceStartup(); }

// Takes a null world, so callers can pass TutorialWorld() straight in and test one pointer at the
// end.
Player* PlayerOf(World* pWorld, uint32_t nID) { return pWorld ? pWorld->GetActorChannel<Player>(nID) : nullptr; }

// Null covers a missing world, a missing player and a player without a controller alike.
Controller* ControllerOf(World* pWorld, uint32_t nID) {
    Player* pPlayer = PlayerOf(pWorld, nID);
    return pPlayer ? pPlayer->GetControllerBase() : nullptr;
}

// A zero vector has no direction: the platform's look rotation answers the identity for it.
Quaternion LookAlong(const Vector3& v) { return Quaternion::LookRotation(v); }

// Component for component: the engine's == is approximate, and a step of a few thousandths
// must still count as a move.
bool SameExact(const Vector3& a, const Vector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

}  // namespace

// -- life cycle --

World* VirtualServer::TutorialWorld() {
    World* pWorld = World::Instance();
    if (pWorld == nullptr) return nullptr;
    const WorldContext& ctx = pWorld->GetContext();
    // Both conditions must hold. A battle of another kind gives null, which is what keeps the
    // script's operations out of ordinary matches.
    return ctx.worldType == WorldType::Battle && ctx.directBattleModel == DirectBattleType::NewbieGuide ? pWorld : nullptr;
}

// The flag alone is not enough: it may be set while the current world is not the tutorial battle.
bool VirtualServer::IsActive() const { return bRun && TutorialWorld() != nullptr; }

// Clears what an earlier run left behind before the flag lets Tick work on it.
void VirtualServer::Begin() {
    ResetBattleState();
    bRun = true;
}

// May be called from a script callback inside Tick: with the flag down, the steps still to come in
// that tick are skipped.
void VirtualServer::NewbieGuideEndBattle() {
    bRun = false;
    ResetBattleState();
}

void VirtualServer::OnWorldCleanup(const World& world) {
    // Only the world the game runs in: a side world built and dropped (tests, tools) is no switch.
    if (!HasInstance() || World::Instance() != &world) return;
    VirtualServer& vs = Instance();
    const WorldContext& ctx = world.GetContext();
    // A tutorial left without its end call must not keep running into the next world.
    if (ctx.worldType == WorldType::Battle && ctx.directBattleModel == DirectBattleType::NewbieGuide) vs.bRun = false;
    // The reset runs for a current world of whatever type, but bRun is left alone unless it was
    // the tutorial's. A Begin made while another world is still current therefore survives that
    // world's cleanup.
    vs.ResetBattleState();
}

// Shared by Begin, the end call and world cleanup, so it must work with no world and with nothing
// started. It leaves bRun to its callers and does not rewind the id counters, so later actors do
// not reuse the ids of earlier ones.
void VirtualServer::ResetBattleState() {
    StopJoystickMove();
    bLocalPlayerJoystickLockMove = false;
    bLocalPlayerJoystickLockAttack = false;
    bLocalPlayerJoystickLockMorvaneAngerAttack = false;
    timerLocalPlayerLittleSkillEnergy.Clear();
    lstVirtualPlayerMove.clear();
    m_lstMoveFree.clear();  // the ended moves' callbacks hold nothing past the battle
    lstVirtualPlayerDamage.clear();
    EndGuideTip();
    bNewbieGuideMoveToTargetPos = false;
    bNewbieGuideMoveTip = false;
    fNewbieGuideMoveToTargetRadius = 0;
    if (auto* pCamera = cameraActor.GetAs<CameraActor>()) {
        // The camera's own world is asked, not the current instance, because the camera has to be
        // destroyed in the world that holds it.
        World* pWorld = pCamera->GetWorld();
        PlayerController* pLocal = pWorld ? pWorld->GetLocalPlayerController() : nullptr;
        PlayerCameraManager* pMgr = pLocal ? pLocal->CameraMgr() : nullptr;
        // The view goes back to the local controller while the camera still exists, and only if
        // the camera is what is being shown. A view target set by someone else meanwhile is kept.
        if (pMgr != nullptr && pMgr->ViewTarget() == pCamera) pMgr->SetViewTarget(pLocal);
        if (pWorld != nullptr) pWorld->DestroyActor(pCamera);
    }
    cameraActor = ActorHandle();
    // The turret stays where it stands; only its life and attacks are forgotten.
    morvaneSkill13MonsterID = 0;
    timerMorvaneSkill13End.Clear();
    timerMorvaneSkill13Attack.Clear();
    World* pWorld = World::Instance();
    // A timer id means something only to the manager that issued it. The stored pointer is
    // compared with the current world's manager before it is used: after a world change the old
    // manager may be gone, and the same number could belong to another timer in the new one.
    if (m_nProtectTimer != 0 && pWorld != nullptr && pWorld->GetTimerManager() == m_pProtectTimers)
        m_pProtectTimers->ClearTimer(m_nProtectTimer);
    m_nProtectTimer = 0;
    m_pProtectTimers = nullptr;
    nHeroSkillCD = 0;
    nHeroSkillDamage = 0;
    nMorvaneSkillDamage1 = 0;
    nMorvaneSkillDamage2 = 0;
    for (uint32_t& nSkill : m_lstKitSkills) nSkill = 0;
}

// Clears the axes along with the flag, so no old direction is left for a later push.
void VirtualServer::StopJoystickMove() {
    bLocalPlayerJoystickMove = false;
    fLocalPlayerJoystickMoveX = 0;
    fLocalPlayerJoystickMoveY = 0;
}

// -- the script's operations --

uint32_t VirtualServer::NewbieGuideCreatePlayer(uint32_t UsCamp, const std::string& Name, const Vector3& inPos,
                                                const Quaternion& inRot, uint32_t Petid, uint32_t PetSkin, uint32_t Heroid,
                                                uint32_t HeroSkin, uint32_t Life, uint32_t MaxLife, uint32_t BattleModeNum,
                                                bool driverActionMove) {
    World* pWorld = TutorialWorld();
    if (pWorld == nullptr) return 0;
    // The id is spent and returned even when no mount comes back from CreatePlayer. A result of 0
    // tells the script that there was no tutorial world.
    const uint32_t nID = VirtualPoolPlayerID++;
    Vehicle* pMount =
        pWorld->CreatePlayer(nID, UsCamp, Name, inPos, inRot, Petid, PetSkin, Heroid, HeroSkin, Life, MaxLife, BattleModeNum);
    if (pMount != nullptr) pMount->SetDriverActionMove(driverActionMove);
    return nID;
}

uint32_t VirtualServer::NewbieGuideCreateMonster(uint32_t Camp, const Vector3& inPos, const Quaternion& inRot, uint32_t Monstertype,
                                                 uint32_t Idparent, uint32_t Sumskill, uint32_t Life, uint32_t MaxLife,
                                                 uint32_t CanBeAttack) {
    World* pWorld = TutorialWorld();
    if (pWorld == nullptr) return 0;
    // Monsters count on their own counter, apart from the players'.
    const uint32_t nID = VirtualPoolMonsterID++;
    pWorld->CreateMonster(nID, Camp, inPos, inRot, Monstertype, Idparent, Sumskill, Life, MaxLife, CanBeAttack);
    return nID;
}

void VirtualServer::NewbieGuideRemoveActor(uint32_t nID) {
    if (World* pWorld = TutorialWorld()) pWorld->RemoveActorChannel(nID);
}

void VirtualServer::NewbieGuideInitLocalPlayer(uint32_t heroSkillID, uint32_t morvaneSkillID1, uint32_t morvaneSkillID2,
                                               int heroSkillDamage, int morvaneSkillDamage1, int morvaneSkillDamage2,
                                               int heroSkillCD) {
    // The figures and skill ids are stored before the controller is looked up, so they are kept
    // even if the local player does not exist yet.
    nHeroSkillCD = heroSkillCD;
    nHeroSkillDamage = heroSkillDamage;
    nMorvaneSkillDamage1 = morvaneSkillDamage1;
    nMorvaneSkillDamage2 = morvaneSkillDamage2;
    // Slot 0 holds the hero's skill, slots 1 and 2 the two Morvane skills. ResetBattleState sets
    // them back to 0.
    m_lstKitSkills[0] = heroSkillID;
    m_lstKitSkills[1] = morvaneSkillID1;
    m_lstKitSkills[2] = morvaneSkillID2;
    World* pWorld = TutorialWorld();
    PlayerController* pc = pWorld ? pWorld->GetLocalPlayerController() : nullptr;
    if (pc == nullptr) return;
    pc->AddSkill(heroSkillID);
    pc->AddSkill(morvaneSkillID1);
    pc->AddSkill(morvaneSkillID2);
    pc->SyncSkill();
    // A negative cooldown is raised to 0 before the cast: -1 as an unsigned number would become
    // 4294967295.
    pc->SyncSkillCD(heroSkillID, static_cast<uint32_t>(std::max(heroSkillCD, 0)));
    PlayerState* pState = pc->GetPlayer() ? pc->GetPlayer()->GetPlayerState() : nullptr;
    if (pState == nullptr) return;
    // The battle opens with 3 charges, no stored energy and no anger. The recharge timer is
    // cleared with them, so a wait from before cannot add a charge to the fresh count.
    pState->SetAttribute(GamePlayerState::kAttrLittleEnergy, 0);
    pState->SetAttribute(GamePlayerState::kAttrLittleNum, 3);
    timerLocalPlayerLittleSkillEnergy.Clear();
    pState->SetAttribute(GamePlayerState::kAttrAngry, 0);
}

void VirtualServer::NewbieGuideLockMove(bool bLock) {
    bLocalPlayerJoystickLockMove = bLock;
    // Without the stop, a push held when the lock came would go on at the unlock with no new
    // input. A push reported during the lock is still stored, and TickLocalPlayerMove ignores it
    // until the lock is lifted.
    if (bLock) StopJoystickMove();
}

void VirtualServer::NewbieGuideLockAttack(bool bLock) { bLocalPlayerJoystickLockAttack = bLock; }

// While this is set, a landed hit puts the caster's anger one below its maximum instead of adding
// to it, so hits cannot fill it. NewbieGuideMorvaneAngerFull is not held back by it.
void VirtualServer::NewbieGuideLockMorvaneAngerAttack(bool bLock) { bLocalPlayerJoystickLockMorvaneAngerAttack = bLock; }

void VirtualServer::NewbieGuideMorvaneAngerFull() {
    World* pWorld = TutorialWorld();
    PlayerController* pc = pWorld ? pWorld->GetLocalPlayerController() : nullptr;
    Player* pPlayer = pc ? pc->GetPlayer() : nullptr;
    auto* pState = pPlayer ? dynamic_cast<GamePlayerState*>(pPlayer->GetPlayerState()) : nullptr;
    // The maximum is read from the player's own state, so a full bar is right whatever the limit
    // is.
    if (pState != nullptr) pState->SetAttribute(GamePlayerState::kAttrAngry, static_cast<float>(pState->BigSkillAngryMax));
}

void VirtualServer::NewbieGuideMoveToTargetPos(float x, float y, float radius, bool bCreateTip) {
    World* pWorld = TutorialWorld();
    if (pWorld == nullptr) return;
    // A new target replaces the old one with its ring and trail.
    EndGuideTip();
    // The script's second coordinate is the world's z: the target lies on the ground plane at
    // height 0.
    vNewbieGuideMoveToTargetPos = Vector3(x, 0, y);
    fNewbieGuideMoveToTargetRadius = radius;
    bNewbieGuideMoveTip = bCreateTip;
    bNewbieGuideMoveToTargetPos = true;
    // Lay the trail on the next tick even when the player has not moved.
    vNewbieGuideMoveTipLastPos = Vector3(NAN, NAN, NAN);
    if (bCreateTip)
        fxNewbieGuideMoveTip =
            ActorHandle(pWorld->SpawnFxActor(CIRCLE_EFFECTID, vNewbieGuideMoveToTargetPos, Quaternion::identity, nullptr, 0, 0));
}

// Turns the actor toward the target and queues a move at a constant speed. TickPlayerMove walks
// along the actor's current facing and does not know the target, so the turn made here is what
// sets the path.
void VirtualServer::NewbieGuideTargetMoveToPos(uint32_t nID, const Vector3& targetPos, float fTime, MoveDone onMoveDone) {
    Controller* pController = ControllerOf(TutorialWorld(), nID);
    if (pController == nullptr) return;
    const Vector3 d = targetPos - pController->Position();
    const float fDist = d.magnitude();
    // An actor already on the target keeps its facing: a zero vector would turn it to the
    // identity.
    if (d.sqrMagnitude() > 0) pController->SetRotation(LookAlong(d));
    std::function<void(VirtualPlayerMove&)> onEnd;
    // The script's callback takes just the id, so it is wrapped to fit the move's end. An empty
    // one leaves onEnd empty, which TickPlayerMove tests before calling.
    if (onMoveDone) onEnd = [fn = std::move(onMoveDone)](VirtualPlayerMove& move) { fn(move.nPlayerID); };
    // Written as a negation so that NaN is caught as well as zero and negative times.
    if (!(fTime > 0) || !std::isfinite(fTime)) {
        // No time to walk: dist / 0 would be an endless speed. Arrive at once; the done
        // callback still comes from the move's short end as it does for a normal move.
        pController->SetTransform(targetPos, pController->Rotation());
        // Zero distance and zero time together are turned by AddVirtualPlayerMove into a still
        // move of 0.05 seconds, so the callback comes from a later tick and not from inside this
        // call.
        AddVirtualPlayerMove(nID, 0, 0, 0, nullptr, nullptr, std::move(onEnd), 0, 0, 0);
        return;
    }
    // For 6 units in 3 seconds the speed is 2 per second, and the move ends at whichever limit is
    // met first. With a distance of 0 and a time of 3 the speed is 0 and the actor waits out the 3
    // seconds, because a zero distance counts as no limit.
    AddVirtualPlayerMove(nID, fDist / fTime, fDist, fTime, nullptr, nullptr, std::move(onEnd), 0, 0, 0);
}

void VirtualServer::NewbieGuideTargetAnimatorTrigger(uint32_t nID, const std::string& anim, const std::string& animDriver) {
    Controller* pController = ControllerOf(TutorialWorld(), nID);
    if (Pawn* pPawn = pController ? pController->GetPawn() : nullptr) {
        pPawn->AnimatorTrigger(anim, animDriver);
        RunReport::Instance().Count("guide animator trigger");
    }
}

void VirtualServer::NewbieGuideCameraMoveToPos(const Vector3& curPos, const Vector3& targetPos, float time) {
    World* pWorld = TutorialWorld();
    PlayerController* pLocal = pWorld ? pWorld->GetLocalPlayerController() : nullptr;
    PlayerCameraManager* pMgr = pLocal ? pLocal->CameraMgr() : nullptr;
    if (pMgr == nullptr) return;
    auto* pCamera = cameraActor.GetAs<CameraActor>();
    // A camera still under way from an earlier call is used again and given the new path, so one
    // scripted camera exists at a time.
    if (pCamera == nullptr) {
        // Kept in the world (not a free object): its handle then dies with the world.
        pCamera = pWorld->SpawnActor<CameraActor>("CameraActor", curPos, Quaternion::identity);
        cameraActor = ActorHandle(pCamera);
    }
    if (pCamera == nullptr) return;
    pCamera->BeginMoveToPos(curPos, Quaternion::identity, time, pLocal->GetCamp(), targetPos);
    // The view stays on this camera until TickCameraMove sees the move end or ResetBattleState
    // drops it.
    pMgr->SetViewTarget(pCamera);
    RunReport::Instance().Count("guide camera move");
}

// -- joystick and tick --

void VirtualServer::LocalPlayerJoystickMove(float x, float y) {
    // Not a number is no direction: it would walk the player off the map.
    if (!std::isfinite(x) || !std::isfinite(y) || (x > -0.1f && x < 0.1f && y > -0.1f && y < 0.1f)) {
        // Both axes must lie inside the dead zone to count as a release. A push of (0.05, 0.5)
        // goes on, with its x then snapped to 0.
        StopJoystickMove();
        return;
    }
    bLocalPlayerJoystickMove = true;
    fLocalPlayerJoystickMoveX = SnapAxis(x);
    // The stick's y becomes the world's z with its sign turned: 0.95 is stored as -1.
    fLocalPlayerJoystickMoveY = SnapAxis(-y);
}

namespace {
// "VirtualServer: a little skill charge is back (N of M)", written into buf: the line comes in a
// battle frame, where a formatted string would take the heap. buf holds the longest one.
std::string_view ChargeBackLine(std::span<char, 96> buf, int nCharges, int nMax) {
    // The longest line is 46 characters of head, 11 for each number with its sign, 4 between them
    // and the bracket: 73 of the 96 bytes. A longer text here must be counted again, since the
    // copies do not check the end.
    constexpr std::string_view kHead = "VirtualServer: a little skill charge is back (";
    constexpr std::string_view kOf = " of ";
    char* const pEnd = buf.data() + buf.size();
    char* p = std::copy(kHead.begin(), kHead.end(), buf.data());
    p = std::to_chars(p, pEnd, nCharges).ptr;
    p = std::copy(kOf.begin(), kOf.end(), p);
    p = std::to_chars(p, pEnd, nMax).ptr;
    *p++ = ')';
    // The view points into the caller's buffer and must not outlive it.
    return {buf.data(), static_cast<size_t>(p - buf.data())};
}
}  // namespace

// The order matters. Damages come after moves, so a hit queued without delay by a move's trigger
// lands in the same tick, and the guide target is measured from where the local player has just
// stepped.
void VirtualServer::Tick(float fDeltaSeconds) {
    // A script callback (a move's end) may end the tutorial mid-tick: check before each step.
    auto Go = [this] { return bRun && TutorialWorld() != nullptr; };
    if (Go()) TickLocalPlayerMove(fDeltaSeconds);
    if (Go()) TickPlayerMove(fDeltaSeconds);
    if (Go()) TickPlayerDamage(fDeltaSeconds);
    if (Go()) TickByMorvaneSkill13(fDeltaSeconds);
    if (Go()) TickNewbieGuide(fDeltaSeconds);
    if (Go()) TickCameraMove(fDeltaSeconds);
}

// The time for 100 points at the given speed: 25 gives 4. A speed of zero or less gives 0, which
// the caller takes as no recharge.
float VirtualServer::EnergyInterval(int nEnergySpeed) { return nEnergySpeed > 0 ? 100.f / static_cast<float>(nEnergySpeed) : 0.f; }

// Does two separate things for the local player: the joystick step, which the lock can hold back,
// and the return of skill charges, which goes on while the player stands still or is locked.
void VirtualServer::TickLocalPlayerMove(float deltaSeconds) {
    World* pWorld = TutorialWorld();
    PlayerController* pc = pWorld ? pWorld->GetLocalPlayerController() : nullptr;
    Player* pPlayer = pc ? pc->GetPlayer() : nullptr;
    if (pPlayer == nullptr) return;
    Terrain* pTerrain = pWorld->GetTerrain();
    if (bLocalPlayerJoystickMove && !bLocalPlayerJoystickLockMove && pTerrain != nullptr) {
        const PlayerState* pState = pPlayer->GetPlayerState();
        vMovePosTmp = Vector3(fLocalPlayerJoystickMoveX, 0, fLocalPlayerJoystickMoveY);
        // For a camp whose view is turned round, the direction is reversed so that the stick still
        // matches the screen.
        if (pWorld->IsActorEyesNeedRot(pState ? pState->Camp() : 0)) vMovePosTmp = Vector3(-vMovePosTmp.x, 0, -vMovePosTmp.z);
        // Both axes can snap to 0 at the dead zone's rim: no direction, no step and no turn.
        if (vMovePosTmp.sqrMagnitude() > 0) {
            // Only the direction counts, so a stick pushed to 0.5 walks as fast as one pushed
            // fully, and a diagonal of (1, 1) becomes about (0.71, 0.71) and is no faster.
            vMovePosTmp.Normalize();
            const Vector3 old = pc->Position();
            // The terrain may answer with a point beside the one asked for, when the step slides
            // along a wall, or with the old position when nothing is left of it.
            const Vector3 p = pTerrain->GetValidPostionBySDF(old, vMovePosTmp, MOVE_SPEED * deltaSeconds);
            // With no step made, p - old is zero and would turn the player to the identity, so the
            // facing is taken from the stick.
            if (SameExact(p, old)) {
                pc->SetRotation(LookAlong(vMovePosTmp));
            } else {
                // The player faces the way really walked: along the wall in a slide, not into it
                // as the stick points.
                pc->SetTransform(p, LookAlong(p - old));
            }
        }
    }
    auto* pGame = dynamic_cast<GamePlayerState*>(pPlayer->GetPlayerState());
    if (pGame != nullptr && timerLocalPlayerLittleSkillEnergy.IsActive() && timerLocalPlayerLittleSkillEnergy.TimeOver()) {
        const int nNum = static_cast<int>(pGame->GetAttribute(GamePlayerState::kAttrLittleNum));
        // Held to the maximum: with a limit of 3, a count of 2 becomes 3, and a count of 3 stays
        // 3.
        const int nCharges = std::min(nNum + 1, pGame->LittleSkillNumMax);
        pGame->SetAttribute(GamePlayerState::kAttrLittleEnergy, 0);
        pGame->SetAttribute(GamePlayerState::kAttrLittleNum, static_cast<float>(nCharges));
        // A charge coming back is what the player waits for between casts: the log shows when.
        char szLine[96];
        Platform::Debug::Log(ChargeBackLine(szLine, nCharges, pGame->LittleSkillNumMax));
        const float fInterval = EnergyInterval(pGame->LittleSkillEnergySpeed);
        // One interval brings back one charge. With a limit of 3, going from 1 to 2 starts the
        // next wait and going from 2 to 3 clears the timer, so the branch above is not entered
        // again until something starts it.
        if (nCharges < pGame->LittleSkillNumMax && fInterval > 0) {
            timerLocalPlayerLittleSkillEnergy.Startup(fInterval);
        } else {
            timerLocalPlayerLittleSkillEnergy.Clear();
        }
    }
}

// -- scripted moves --

void VirtualServer::AddVirtualPlayerMove(uint32_t nPlayerID, float fMoveSpeed, float fMaxDistance, float fMaxTime,
                                         std::function<void(VirtualPlayerMove&, int)> onTriggerMaskUnit,
                                         std::function<void(VirtualPlayerMove&, Controller*)> onTriggerPlayer,
                                         std::function<void(VirtualPlayerMove&)> onMoveEnd, uint32_t nCastSkillPlayerID,
                                         uint32_t nCastSkillID, int nCastSkillDamage) {
    // Without a controller the move is dropped and its end callback does not come.
    Controller* pController = ControllerOf(TutorialWorld(), nPlayerID);
    if (pController == nullptr) return;
    VirtualPlayerMovePtr pMove = TakeMoveRecord();
    pMove->nPlayerID = nPlayerID;
    pMove->fMoveSpeed = fMoveSpeed;
    // The start point and start time are what TickPlayerMove measures the two limits from. A limit
    // of 0 means that limit is not applied.
    pMove->vPosBegin = pController->Position();
    pMove->fTimeBegin = Now();
    pMove->fMaxDistance = fMaxDistance;
    pMove->fMaxTime = fMaxTime;
    if (fMaxDistance == 0 && fMaxTime == 0) {
        // Unlimited would run for ever: a short still move instead.
        pMove->fMoveSpeed = 0;
        pMove->fMaxTime = 0.05f;
    }
    pMove->onTriggerMaskUnit = std::move(onTriggerMaskUnit);
    pMove->onTriggerPlayer = std::move(onTriggerPlayer);
    pMove->onMoveEnd = std::move(onMoveEnd);
    pMove->nCastSkillPlayerID = nCastSkillPlayerID;
    pMove->nCastSkillID = nCastSkillID;
    pMove->nCastSkillDamage = nCastSkillDamage;
    // New moves go to the back, and the walk runs from the back, so the newest move steps first.
    lstVirtualPlayerMove.push_back(std::move(pMove));
}

// Hands out a used record where it can, so that steady traffic of moves does not allocate a new
// one for each.
VirtualPlayerMovePtr VirtualServer::TakeMoveRecord() {
    // A record still held by a walk (its callback may be running) waits for a later move.
    for (size_t i = 0; i < m_lstMoveFree.size(); ++i) {
        // A count of 1 means the free list is the sole holder. Any more and a walk could still be
        // reading the record or running its callback, and resetting it would destroy that callback
        // in mid-call.
        if (m_lstMoveFree[i].use_count() != 1) continue;
        VirtualPlayerMovePtr pMove = std::move(m_lstMoveFree[i]);
        m_lstMoveFree.erase(m_lstMoveFree.begin() + static_cast<std::ptrdiff_t>(i));
        *pMove = VirtualPlayerMove{};  // the last move's callbacks, and what they hold, go now
        return pMove;
    }
    return std::make_shared<VirtualPlayerMove>();
}

// Can be called again for the same move without effect. The flag is what a running walk sees, as
// its own copy of the list still contains the record.
void VirtualServer::RemoveVirtualPlayerMove(VirtualPlayerMove& move) {
    if (move.bRemoved) return;
    move.bRemoved = true;
    for (size_t i = 0; i < lstVirtualPlayerMove.size(); ++i) {
        if (lstVirtualPlayerMove[i].get() != &move) continue;
        // The record is parked with its callbacks intact, not destroyed, so the caller's reference
        // stays good and TickPlayerMove can still call onMoveEnd afterwards.
        m_lstMoveFree.push_back(std::move(lstVirtualPlayerMove[i]));
        lstVirtualPlayerMove.erase(lstVirtualPlayerMove.begin() + static_cast<std::ptrdiff_t>(i));
        break;
    }
}

void VirtualServer::TickPlayerMove(float deltaSeconds) {
    World* pWorld = TutorialWorld();
    if (pWorld == nullptr) return;
    const double fNow = Now();
    // Callbacks add and remove moves (and run script code) during the walk: walk a copy, and
    // skip what was taken out meanwhile; moves added now start with the next tick. The copy goes
    // into a list kept for it (this runs every frame), unless a callback ticks again meanwhile.
    std::vector<VirtualPlayerMovePtr> lstNested;
    // A nested call must not touch the kept list, which the outer walk is still going through by
    // index; it pays for a list of its own.
    const bool bOuter = !m_bWalkingMoves;
    std::vector<VirtualPlayerMovePtr>& lstWalk = bOuter ? m_lstMoveWalk : lstNested;
    lstWalk.assign(lstVirtualPlayerMove.begin(), lstVirtualPlayerMove.end());
    struct WalkScope {
        VirtualServer& server;
        std::vector<VirtualPlayerMovePtr>& lst;
        bool bOuter;
        // A destructor, so that it also runs when the loop is left early or a callback throws.
        // Letting go of the records brings their count back down, which is what lets
        // TakeMoveRecord use them again.
        ~WalkScope() {
            lst.clear();  // the records go when nothing else holds them, as with a copy
            if (bOuter) server.m_bWalkingMoves = false;
        }
    } walk{*this, lstWalk, bOuter};
    m_bWalkingMoves = true;
    for (size_t i = lstWalk.size(); i-- > 0;) {
        VirtualPlayerMove& move = *lstWalk[i];
        if (move.bRemoved) continue;
        Player* pPlayer = PlayerOf(pWorld, move.nPlayerID);
        Controller* pController = pPlayer ? pPlayer->GetControllerBase() : nullptr;
        if (pController == nullptr) {
            // The mover is gone, so the move is dropped without its end callback.
            RemoveVirtualPlayerMove(move);
            continue;
        }
        // The facing is read afresh in each tick: turning the actor during a move bends its path.
        const Vector3 pos = pController->Position() + (pController->Rotation() * Vector3::forward) * move.fMoveSpeed * deltaSeconds;
        pController->SetTransform(pos, pController->Rotation());
        // Distance is tested after the step and must be exceeded, so a move can pass its limit by
        // up to one step: at 2 per second and ticks of 0.1 seconds that is 0.2 units. Time ends
        // the move as soon as it is reached.
        const bool bEnd = (move.fMaxDistance != 0 && Vector3::Distance(move.vPosBegin, pos) > move.fMaxDistance) ||
                          (move.fMaxTime != 0 && fNow - move.fTimeBegin >= move.fMaxTime);
        if (bEnd) {
            // Taken out before the callback runs, so the callback finds the list without this move
            // and can queue the next one for the same player.
            RemoveVirtualPlayerMove(move);
            if (move.onMoveEnd) move.onMoveEnd(move);
            break;  // one end per tick; the earlier moves step again next tick
        }
        // The first trigger may remove the mover (and its channel with it): read its camp now.
        const PlayerState* pState = pPlayer->GetPlayerState();
        const uint32_t nCamp = pState ? pState->Camp() : 0;
        pPlayer = nullptr;
        pController = nullptr;
        if (move.onTriggerMaskUnit) {
            Terrain* pTerrain = pWorld->GetTerrain();
            const int nCell = pTerrain ? pTerrain->GetCanNotWorkMaskUnit(pos, 0.25f) : -1;
            // Cell 0 is a real cell; a negative number means that nothing blocks.
            if (nCell >= 0) move.onTriggerMaskUnit(move, nCell);
        }
        // The second trigger may come after the first removed the move: the record is still
        // held by the walk, and removing it again does nothing.
        if (move.onTriggerPlayer) {
            Pawn* pPawn = GetClosedToEnemyAlivePlayer(nCamp, pos, 0.5f);
            if (Controller* pHit = pPawn ? pPawn->GetController() : nullptr) move.onTriggerPlayer(move, pHit);
        }
    }
}

// -- damages and states --

void VirtualServer::AddVirtualPlayerDamage(uint32_t nPlayerID, uint32_t nCastSkillPlayerID, uint32_t nCastSkillID,
                                           int nCastSkillDamage, GameMsg::MsgDamage::DamageAction action, float fDelay) {
    VirtualPlayerDamage d;
    d.nPlayerID = nPlayerID;
    d.nCastSkillPlayerID = nCastSkillPlayerID;
    d.nCastSkillID = nCastSkillID;
    d.nCastSkillDamage = nCastSkillDamage;
    d.action = action;
    d.fDamageTime = Now() + fDelay;
    // The list runs from latest to earliest, so the next one due is at the back and can be popped
    // cheaply. With 9 and 5 waiting, a new 7 goes between them. Of two equal times, the one added
    // later is handled first.
    auto it = std::find_if(lstVirtualPlayerDamage.begin(), lstVirtualPlayerDamage.end(),
                           [&](const VirtualPlayerDamage& e) { return e.fDamageTime < d.fDamageTime; });
    lstVirtualPlayerDamage.insert(it, d);
}

void VirtualServer::TickPlayerDamage(float /*deltaSeconds*/) {
    World* pWorld = TutorialWorld();
    if (pWorld == nullptr) return;
    const double fNow = Now();
    while (!lstVirtualPlayerDamage.empty()) {
        // A copy, because the entry is popped before it is used and the calls below may queue
        // further damages into the same list.
        const VirtualPlayerDamage d = lstVirtualPlayerDamage.back();
        if (d.fDamageTime > fNow) break;
        lstVirtualPlayerDamage.pop_back();
        Player* pVictim = PlayerOf(pWorld, d.nPlayerID);
        Actor* pActor = pVictim ? pVictim->GetActor() : nullptr;
        PlayerState* pState = pVictim ? pVictim->GetPlayerState() : nullptr;
        // The victim left before the damage fell due: the entry is dropped. A missing caster does
        // not stop it; the damage then lands without a controller to credit.
        if (pActor == nullptr || pState == nullptr) continue;
        PlayerController* pVictimPC = pVictim->GetController<PlayerController>();
        Player* pCaster = PlayerOf(pWorld, d.nCastSkillPlayerID);
        PlayerController* pCasterPC = pCaster ? pCaster->GetController<PlayerController>() : nullptr;
        // Life does not go below zero: 300 left and a hit of 500 gives 0.
        const int nRemaining =
            std::max(static_cast<int>(pState->GetAttribute(PlayerState::kAttrHealth)) - d.nCastSkillDamage, 0);
        for (uint32_t nTraced : {d.nCastSkillPlayerID, d.nPlayerID}) {
            pWorld->Trace(nTraced, [&] {
                return Util::Format("{0} {1} by skill {2} from {3} to {4}, life left {5}",
                                    d.action != GameMsg::MsgDamage::Action_Effect ? "damage" : "effect", d.nCastSkillDamage,
                                    d.nCastSkillID, d.nCastSkillPlayerID, d.nPlayerID, nRemaining);
            });
        }
        // An entry that is a pure effect changes no life and is not counted, but its visual part
        // below still plays.
        if (d.action != GameMsg::MsgDamage::Action_Effect) {
            CountLocalDamage(*pWorld, d);
            // Called before the new life is stored, so the actor's state still shows the life from
            // before the hit.
            pActor->TakeDamage(d.nCastSkillDamage, d.nCastSkillID, pCasterPC);
            pState->SetAttribute(PlayerState::kAttrHealth, static_cast<float>(nRemaining));
        }
        pActor->TakeDamageEffect(d.nCastSkillID, pCasterPC);
        if (auto* pCasterState = pCaster ? dynamic_cast<GamePlayerState*>(pCaster->GetPlayerState()) : nullptr) {
            const float fMax = static_cast<float>(pCasterState->BigSkillAngryMax);
            const float fAnger = pCasterState->GetAttribute(GamePlayerState::kAttrAngry);
            // A hit adds 1200 up to the maximum: with a maximum of 10000, 9500 becomes 10000. With
            // the anger lock on it is set to 9999 whatever it was before.
            if (fAnger < fMax)
                pCasterState->SetAttribute(GamePlayerState::kAttrAngry,
                                           bLocalPlayerJoystickLockMorvaneAngerAttack ? fMax - 1 : std::min(fAnger + 1200, fMax));
        }
        if (nRemaining <= 0) {
            // A victim with a player controller stays in the world and gets the death state;
            // others are removed with their channel.
            if (pVictimPC != nullptr) {
                AddVirtualPlayerState(d.nPlayerID, kStateDeath, d.nPlayerID, 10000, Vector3::zero, Quaternion::identity);
            } else {
                pWorld->RemoveActorChannel(d.nPlayerID);
            }
        }
    }
}

void VirtualServer::AddVirtualPlayerState(uint32_t nPlayerID, uint32_t nStateID, uint32_t nCreatorID, float fTime,
                                          const Vector3& pos, const Quaternion& rot) {
    // A state id is used up only when there is a controller to receive it.
    if (Controller* pController = ControllerOf(TutorialWorld(), nPlayerID))
        pController->AddState(VirtualPoolStateID++, nStateID, nCreatorID, fTime, pos, rot);
}

// -- area tests --

namespace {
// Life is cut to a whole number first, as TickPlayerDamage does, so 0.5 counts as dead. A recycled
// pawn is turned away before its state is read.
bool IsLivingEnemy(const Pawn* pPawn, uint32_t selfCamp) {
    if (pPawn == nullptr || pPawn->Recycled()) return false;
    const PlayerState* pState = pPawn->Stat();
    return pState != nullptr && static_cast<int>(pState->GetAttribute(PlayerState::kAttrHealth)) >= 1 && pState->Camp() != selfCamp;
}
}  // namespace

// Gives the first living enemy within range in the world's pawn order, which need not be the
// nearest. Height is ignored.
Pawn* VirtualServer::GetClosedToEnemyAlivePlayer(uint32_t selfCamp, const Vector3& pos, float fDisMax) const {
    World* pWorld = TutorialWorld();
    if (pWorld == nullptr) return nullptr;
    for (Pawn* pPawn : pWorld->AllPawn()) {
        if (IsLivingEnemy(pPawn, selfCamp) && Util::MathUtils::TwoPointClosedIgnoreY(pPawn->Position(), pos, fDisMax)) return pPawn;
    }
    return nullptr;
}

std::vector<Pawn*> VirtualServer::GetClosedToEnemyAlivePlayerWithCircle(uint32_t selfCamp, const Vector3& pos,
                                                                        const Quaternion& /*rot*/, float radius) const {
    std::vector<Pawn*> lst;
    CollectEnemiesInCircle(selfCamp, pos, radius, lst);
    return lst;
}

std::vector<Pawn*> VirtualServer::GetClosedToEnemyAlivePlayerWithSector(uint32_t selfCamp, const Vector3& pos, const Quaternion& rot,
                                                                        float radius, float angle) const {
    std::vector<Pawn*> lst;
    CollectEnemiesInSector(selfCamp, pos, rot, radius, angle, lst);
    return lst;
}

// Appends to the list without clearing it, so a caller can keep one list and its storage for many
// searches.
void VirtualServer::CollectEnemiesInCircle(uint32_t selfCamp, const Vector3& pos, float radius, std::vector<Pawn*>& lst) const {
    World* pWorld = TutorialWorld();
    if (pWorld == nullptr) return;
    for (Pawn* pPawn : pWorld->AllPawn()) {
        if (IsLivingEnemy(pPawn, selfCamp) && Util::MathUtils::TwoPointClosedIgnoreY(pPawn->Position(), pos, radius))
            lst.push_back(pPawn);
    }
}

void VirtualServer::CollectEnemiesInSector(uint32_t selfCamp, const Vector3& pos, const Quaternion& rot, float radius, float angle,
                                           std::vector<Pawn*>& lst) const {
    // What the caller already had in the list lies before this index and is neither tested nor
    // removed.
    const size_t nFirst = lst.size();
    CollectEnemiesInCircle(selfCamp, pos, radius, lst);
    const Vector3 forward = rot * Vector3::forward;
    // Keeps the circle's order, as a filter of its list would.
    const auto itEnd = std::remove_if(lst.begin() + static_cast<std::ptrdiff_t>(nFirst), lst.end(), [&](Pawn* pPawn) {
        // The angle is the sector's full width, so half of it lies on either side of forward: 60
        // accepts up to 30 degrees left or right.
        const Vector3 offset = pPawn->Position() - pos;
        // A victim on the caster's own spot has no direction to measure: it is inside.
        return !(offset.sqrMagnitude() < 1e-12f || Vector3::Angle(offset.normalized(), forward) <= angle * 0.5f);
    });
    lst.erase(itEnd, lst.end());
}

// -- guide target and camera --

void VirtualServer::EndGuideTip() {
    // The handles may outlive their effects, so each is resolved before use. With no tip shown
    // this does nothing, which lets it be called freely before a new target.
    if (auto* pRing = fxNewbieGuideMoveTip.GetAs<FxActor>()) pRing->EndFX();
    fxNewbieGuideMoveTip = ActorHandle();
    for (size_t i = lstFxNewbieGuideMoveTip.size(); i-- > 0;) {
        if (auto* pMarker = lstFxNewbieGuideMoveTip[i].GetAs<FxActor>()) pMarker->EndFX();
    }
    lstFxNewbieGuideMoveTip.clear();
}

void VirtualServer::TickNewbieGuide(float /*deltaSeconds*/) {
    if (!bNewbieGuideMoveToTargetPos) return;
    World* pWorld = TutorialWorld();
    PlayerController* pc = pWorld ? pWorld->GetLocalPlayerController() : nullptr;
    if (pc == nullptr) return;
    const Vector3 pos = pc->Position();
    const float d = Vector3::Distance(pos, vNewbieGuideMoveToTargetPos);
    // The trail is laid again only after the player has moved. The NaN stored with a new target
    // equals nothing, itself included, so the first pass gets through.
    if (bNewbieGuideMoveTip && d > fNewbieGuideMoveToTargetRadius && !SameExact(pos, vNewbieGuideMoveTipLastPos)) {
        // Markers are counted from the target outward: with a spacing of 2 and a distance of 7
        // there are 3, at 2, 4 and 6 from the target. Their order in the list is the same, so
        // existing ones are moved instead of spawned anew.
        const size_t n = static_cast<size_t>(std::floor(d / CIRCLE_POINT_PLACE));
        const Vector3 step = (pos - vNewbieGuideMoveToTargetPos).normalized() * CIRCLE_POINT_PLACE;
        for (size_t k = 1; k <= n; ++k) {
            const Vector3 at = vNewbieGuideMoveToTargetPos + step * static_cast<float>(k);
            if (k - 1 < lstFxNewbieGuideMoveTip.size()) {
                if (auto* pMarker = lstFxNewbieGuideMoveTip[k - 1].GetAs<FxActor>()) {
                    pMarker->SetLocation(at);
                    continue;
                }
                // Its effect ended on its own: a new one takes the place.
                lstFxNewbieGuideMoveTip[k - 1] =
                    ActorHandle(pWorld->SpawnFxActor(CIRCLE_POINT_EFFECTID, at, Quaternion::identity, nullptr, 0, 0));
                continue;
            }
            lstFxNewbieGuideMoveTip.push_back(
                ActorHandle(pWorld->SpawnFxActor(CIRCLE_POINT_EFFECTID, at, Quaternion::identity, nullptr, 0, 0)));
        }
        // Coming closer shortens the trail at the player's end: when the count falls from 3 to 2,
        // the last marker is the one that goes.
        while (lstFxNewbieGuideMoveTip.size() > n) {
            if (auto* pMarker = lstFxNewbieGuideMoveTip.back().GetAs<FxActor>()) pMarker->EndFX();
            lstFxNewbieGuideMoveTip.pop_back();
        }
        vNewbieGuideMoveTipLastPos = pos;
    }
    if (d <= fNewbieGuideMoveToTargetRadius) {
        // The ring, the trail and the flag are cleared before the notice goes out. Its receiver
        // may set the next target at once, and clearing afterwards would wipe that out.
        EndGuideTip();
        bNewbieGuideMoveToTargetPos = false;
        Engine::Notices().NewbieGuideMoveToTargetPosDone();
    }
}

void VirtualServer::TickCameraMove(float deltaSeconds) {
    auto* pCamera = cameraActor.GetAs<CameraActor>();
    if (pCamera == nullptr) {
        // The camera may have gone by another way; the stale handle is dropped so that the next
        // scripted move spawns a new one.
        cameraActor = ActorHandle();
        return;
    }
    // True means the camera is still on its way. The rest runs once, in the tick where the move
    // ends.
    if (pCamera->OnMove(deltaSeconds)) return;
    World* pWorld = pCamera->GetWorld();
    PlayerController* pLocal = pWorld ? pWorld->GetLocalPlayerController() : nullptr;
    if (PlayerCameraManager* pMgr = pLocal ? pLocal->CameraMgr() : nullptr) {
        PlayerController* pTarget = pCamera->ViewTarget();
        // The view passes to the controller the camera names, or to the local one if it names
        // none. This comes before the camera is destroyed, so the manager is not left showing an
        // actor that is gone.
        pMgr->SetViewTarget(pTarget ? static_cast<Actor*>(pTarget) : pLocal);
    }
    cameraActor = ActorHandle();
    if (pWorld != nullptr) pWorld->DestroyActor(pCamera);
}

}  // namespace Engine
