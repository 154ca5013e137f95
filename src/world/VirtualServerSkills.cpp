// The local player's six tutorial skills, and those of the kits the script hands out, played by
// the tutorial simulation itself.
#include <algorithm>
#include <cmath>

#include "actors/Controller.h"
#include "actors/Pawn.h"
#include "actors/Player.h"
#include "actors/PlayerController.h"
#include "actors/PlayerState.h"
#include "actors/SkillHandler.h"
#include "config/ConfigSkills.h"
#include "core/EventDispatcher.h"
#include "core/RunReport.h"
#include "core/Notices.h"
#include "util/Formatter.h"
#include "world/GamePlayerState.h"
#include "world/Terrain.h"
#include "world/VirtualServer.h"
#include "world/World.h"

namespace Engine {

using Platform::Quaternion;
using Platform::Vector3;
using namespace SK_PART;

namespace {

// How a cast's vector is to be read, matched against the Optype of the skill row, so the numbers
// must stay equal to those in the table. The target and area kinds send a point in the world,
// OP_DIR sends a direction, and OP_INST leaves the caster's facing alone.
enum SkillOpType : int32_t { OP_INST = 0, OP_TARGET = 1, OP_DIR = 2, OP_AREA = 3, OP_AREASUMMON = 4 };

// Camp 0 stands for a controller without a player or a player without a state, so callers need no
// null checks of their own.
uint32_t CampOf(const PlayerController* pc) {
    const Player* pPlayer = pc ? pc->GetPlayer() : nullptr;
    const PlayerState* pState = pPlayer ? pPlayer->GetPlayerState() : nullptr;
    return pState ? pState->Camp() : 0;
}

PlayerState* StateOf(const PlayerController* pc) {
    const Player* pPlayer = pc ? pc->GetPlayer() : nullptr;
    return pPlayer ? pPlayer->GetPlayerState() : nullptr;
}

// Null also when the state exists but is not a GamePlayerState; the anger and little-charge code
// then does nothing.
GamePlayerState* GameStateOf(const PlayerController* pc) { return dynamic_cast<GamePlayerState*>(StateOf(pc)); }

// Walks from pawn to controller to player, since damage is addressed to the player's id. The
// result is 0 when a link is missing, and callers skip such a victim.
uint32_t NetIdOfPawn(const Pawn* pPawn) {
    const Controller* pController = pPawn ? pPawn->GetController() : nullptr;
    const Player* pPlayer = pController ? pController->GetPlayer() : nullptr;
    return pPlayer ? pPlayer->UniqueNetID() : 0;
}

void SetAnger0(const PlayerController* pc) {
    if (GamePlayerState* pState = GameStateOf(pc)) pState->SetAttribute(GamePlayerState::kAttrAngry, 0);
}

constexpr uint64_t kProtectEndKey = 0x5052;  // identity of the protect end among this object's timers

}  // namespace

// Entry point of a local cast: checks the lock and the world, turns the caster, then hands over by
// skill id. The helpers rely on these checks and use pc and its player without testing them again.
void VirtualServer::LocalPlayerCastSkill(const Config::ConfigSkillsUnit* config, uint32_t /*targetID*/, const Vector3& skillVec) {
    if (bLocalPlayerJoystickLockAttack) return;
    World* pWorld = TutorialWorld();
    PlayerController* pc = pWorld ? pWorld->GetLocalPlayerController() : nullptr;
    Player* pPlayer = pc ? pc->GetPlayer() : nullptr;
    if (config == nullptr || pPlayer == nullptr) return;
    const uint32_t caster = pPlayer->UniqueNetID();
    pWorld->Trace(caster, [&] { return Util::Format("skill {0} cast toward ({1}, {2})", config->Id, skillVec.x, skillVec.z); });
    // The turn has to come before the skill is played, because the sector and band queries and the
    // rolling monster take their direction from pc->Rotation(). A point is first made relative to
    // the caster; a direction is used as it is.
    switch (config->Optype) {
        case OP_TARGET:
        case OP_AREA:
        case OP_AREASUMMON: pc->SetRotation(Quaternion::LookRotation(skillVec - pc->Position())); break;
        case OP_DIR: pc->SetRotation(Quaternion::LookRotation(skillVec)); break;
        default: break;
    }
    switch (static_cast<uint32_t>(config->Id)) {
        case kMorvaneSkillRoll: CastRollingSummon(pc, caster); break;
        case kMorvaneSkillTurret: CastTurret(pc, caster, skillVec); break;
        case kHeroSkillProtect: CastProtect(pc, caster, skillVec); break;
        case kHeroSkillSector: CastSector(pc, caster, *config, skillVec, nHeroSkillDamage, true); break;
        case kMorvaneSkillSector: CastSector(pc, caster, *config, skillVec, nMorvaneSkillDamage1, false); break;
        case kMorvaneSkillDash: CastDash(pc, caster, *config, skillVec); break;
        default:
            // Ids other than the six are looked up among the kit's slots. The slot index picks
            // damage and cost, and if the same id sits in two slots the lower one wins.
            for (int nSlot = 0; nSlot < 3; ++nSlot) {
                if (m_lstKitSkills[nSlot] == static_cast<uint32_t>(config->Id)) {
                    CastKitSkill(pc, caster, *config, skillVec, nSlot);
                    break;
                }
            }
            break;
    }
    // Sent for every id that got past the checks above, including one that matched neither a case
    // nor a slot.
    Engine::Notices().VirtualLocalPlayerCastSkillDone(config->Id);
}

// Summons a monster at the caster's place and facing and lets a scripted move carry it. The three
// callbacks take the monster away again, whether it meets a cell, meets a player or its move ends.
void VirtualServer::CastRollingSummon(PlayerController* pc, uint32_t caster) {
    World* pWorld = TutorialWorld();
    if (pWorld == nullptr) return;
    const uint32_t nID = VirtualPoolMonsterID++;
    pWorld->CreateMonster(nID, CampOf(pc), pc->Position(), pc->Rotation(), kMonsterRoll, caster, kMorvaneSkillRoll, 0, 0, 0);
    auto onCell = [this](VirtualPlayerMove& move, int nCell) {
        // Taken off the running list first, so the move cannot go on after this hit. The record
        // may still be read below, as the walk shares ownership of it.
        RemoveVirtualPlayerMove(move);
        World* pW = TutorialWorld();
        if (pW == nullptr) return;
        // A wall only stops the ball; a gadget breaks.
        if (Terrain* pTerrain = pW->GetTerrain(); pTerrain != nullptr && pTerrain->IsGadget(nCell)) {
            pTerrain->RemoveMask(nCell);
        } else if (pTerrain != nullptr) {
            RunReport::Instance().Count("bolt stopped by a wall");
        }
        pW->RemoveActorChannel(move.nPlayerID);
    };
    // A controller without a player is passed through and the move goes on. On a real hit the
    // damage comes from the move record, so it keeps the value and the caster that applied when
    // the skill was cast.
    auto onPlayer = [this](VirtualPlayerMove& move, Controller* c) {
        Player* pHit = c ? c->GetPlayer() : nullptr;
        if (pHit == nullptr) return;
        RemoveVirtualPlayerMove(move);
        AddVirtualPlayerDamage(pHit->UniqueNetID(), move.nCastSkillPlayerID, move.nCastSkillID, move.nCastSkillDamage,
                               GameMsg::MsgDamage::Action_Default, 0);
        if (World* pW = TutorialWorld()) pW->RemoveActorChannel(move.nPlayerID);
    };
    auto onMoveEndDestroy = [](VirtualPlayerMove& move) {
        if (World* pW = TutorialWorld()) pW->RemoveActorChannel(move.nPlayerID);
    };
    // Speed 10 with a limit of 6 units gives a roll of at most 0.6 seconds; the time limit of 0
    // means none.
    AddVirtualPlayerMove(nID, 10, 6, 0, onCell, onPlayer, onMoveEndDestroy, caster, kMorvaneSkillRoll, nMorvaneSkillDamage1);
    SpendLittleCharge(pc);
}

// Takes one charge, never going below 0, and sees to it that the refill timer runs. A timer
// already running is not restarted, so spending a second charge does not lose the progress made
// towards the next one.
void VirtualServer::SpendLittleCharge(PlayerController* pc) {
    if (GamePlayerState* pState = GameStateOf(pc)) {
        const int nCharges = std::max(static_cast<int>(pState->GetAttribute(GamePlayerState::kAttrLittleNum)) - 1, 0);
        float fEnergy = 0;
        if (timerLocalPlayerLittleSkillEnergy.IsActive()) {
            const float fInterval = timerLocalPlayerLittleSkillEnergy.GetInterval();
            // Progress as a percentage: with an interval of 8 seconds and 2 seconds passed, the
            // energy shown is 25. A timer started by this very cast leaves it at 0.
            fEnergy = fInterval > 0 ? timerLocalPlayerLittleSkillEnergy.GetPass() / fInterval * 100 : 0;
        } else if (const float fInterval = EnergyInterval(pState->LittleSkillEnergySpeed); fInterval > 0) {
            // An energy speed of 0 refills nothing: no timer rather than an endless one.
            timerLocalPlayerLittleSkillEnergy.Startup(fInterval, true);
        }
        pState->SetAttribute(GamePlayerState::kAttrLittleEnergy, fEnergy);
        pState->SetAttribute(GamePlayerState::kAttrLittleNum, static_cast<float>(nCharges));
    }
}

// Puts the turret on the aimed point if that can be walked on, else on the first walkable point of
// a grid between there and the caster, else at the caster's own position.
void VirtualServer::CastTurret(PlayerController* pc, uint32_t caster, const Vector3& skillVec) {
    World* pWorld = TutorialWorld();
    if (pWorld == nullptr) return;
    // Only one turret stands at a time. The old one has to go before its id is overwritten below,
    // as that id is the only record of which actor to remove.
    EndMorvaneSkill13();
    morvaneSkill13MonsterID = VirtualPoolMonsterID++;
    Vector3 place = pc->Position();
    Terrain* pTerrain = pWorld->GetTerrain();
    if (pTerrain != nullptr && pTerrain->IsCanWalk(skillVec)) {
        place = skillVec;
    } else if (pTerrain != nullptr) {
        const Vector3 v = pc->Position() - skillVec;
        // A NaN or infinite aim would make the conversions to int below undefined, so the search
        // is skipped and the turret stays at the caster.
        if (std::isfinite(v.x) && std::isfinite(v.z)) {
            constexpr float kMaxSteps = 4096.f;  // a search longer than a map side gains nothing
            // Steps of at most 0.3 units per axis as long as the cap is not reached: a distance of
            // 1.0 gives ceil(3.33) = 4 steps of 0.25. A distance of 0 gives no steps, and the step
            // length is then set to 0 rather than divided by zero.
            const int cx = static_cast<int>(std::min(kMaxSteps, std::ceil(std::fabs(v.x) / 0.3f)));
            const int cz = static_cast<int>(std::min(kMaxSteps, std::ceil(std::fabs(v.z) / 0.3f)));
            const float sx = cx == 0 ? 0.f : v.x / cx, sz = cz == 0 ? 0.f : v.z / cz;
            bool bFound = false;
            // Starts at the aimed point and works towards the caster, running through all z steps
            // for each x step. The first walkable point in that order is taken, which need not be
            // the nearest to the aim. Both loops include their end, so the caster's own x and z
            // are tried last.
            for (int i = 0; i <= cx && !bFound; ++i) {
                for (int j = 0; j <= cz; ++j) {
                    const Vector3 p(skillVec.x + sx * i, 0, skillVec.z + sz * j);
                    if (pTerrain->IsCanWalk(p)) {
                        place = p;
                        bFound = true;
                        break;
                    }
                }
            }
        }
    }
    pWorld->CreateMonster(morvaneSkill13MonsterID, CampOf(pc), place, pc->Rotation(), kMonsterTurret, caster, kMorvaneSkillTurret,
                          kTurretHealth, kTurretHealth, 1);
    // Two separate clocks: one ends the turret, the other paces its shots. TickByMorvaneSkill13
    // reads both, and EndMorvaneSkill13 clears both.
    timerMorvaneSkill13End.Startup(kTurretLife, true);
    timerMorvaneSkill13Attack.Startup(kTurretInterval, true);
    SetAnger0(pc);
}

// Gives the caster a protect value equal to the hero skill's damage setting and arms a timer that
// takes it back after 5 seconds, the same length as the state shown on the player.
void VirtualServer::CastProtect(PlayerController* pc, uint32_t caster, const Vector3& skillVec) {
    const Targets list;
    pc->PlaySkill(static_cast<int>(kHeroSkillProtect), skillVec, SK_CP, &list);
    pc->PlaySkill(static_cast<int>(kHeroSkillProtect), skillVec, SK_FINISH, &list);
    // The cooldown is clamped because a negative int would turn into a huge unsigned number of
    // milliseconds.
    pc->SyncSkillCD(kHeroSkillProtect, static_cast<uint32_t>(std::max(nHeroSkillCD, 0)));
    AddVirtualPlayerState(caster, kStateProtect, caster, 5, Vector3::zero, Quaternion::identity);
    if (PlayerState* pState = StateOf(pc)) {
        pState->SetAttribute(GamePlayerState::kAttrProtectAdd, static_cast<float>(nHeroSkillDamage));
        pState->SetAttribute(GamePlayerState::kAttrProtectCur, static_cast<float>(nHeroSkillDamage));
    }
    World* pWorld = TutorialWorld();
    TimerManager* pTimers = pWorld ? pWorld->GetTimerManager() : nullptr;
    if (pTimers == nullptr) return;
    // The earlier cast's end would cut the new protect short.
    if (m_nProtectTimer != 0 && m_pProtectTimers == pTimers) pTimers->ClearTimer(m_nProtectTimer);
    // The manager is remembered with the timer id because an id means something only to the
    // manager that issued it. After a change of manager the old id is left alone, as it could name
    // an unrelated timer there.
    m_pProtectTimers = pTimers;
    // Holds no pointer to this object: the timer manager outlives the simulation's instances.
    // The controller and its generation fit the callback's inline room, where a handle does not,
    // so arming the end takes no heap. The controller's own token drops the timer before its
    // memory could go, and the generation tells a later life or a leaving world, as a handle does.
    struct ProtectEnd {
        PlayerController* pPC;
        uint32_t nGeneration;
    };
    const ProtectEnd end{pc, pc->Generation()};
    m_nProtectTimer = pTimers->SetTimer(5, Act<>::Keyed(this, kProtectEndKey, [end] { EndByHeroSkill11(end.pPC, end.nGeneration); }),
                                        pc->TimerToken());
}

// A changed generation means the controller has begun another life since the cast, and the protect
// value of that life must not be touched.
void VirtualServer::EndByHeroSkill11(PlayerController* pc, uint32_t nGeneration) {
    if (pc == nullptr || pc->Generation() != nGeneration) return;
    if (PlayerState* pState = StateOf(pc)) pState->SetAttribute(GamePlayerState::kAttrProtectCur, 0);
}

// Plays both phases at once and queues damage for every living enemy in the sector. The hero's
// sector passes bCooldown true; the other one is cast without a cooldown.
void VirtualServer::CastSector(PlayerController* pc, uint32_t caster, const Config::ConfigSkillsUnit& config, const Vector3& skillVec,
                               int nDamage, bool bCooldown) {
    const Targets list;
    pc->PlaySkill(config.Id, skillVec, SK_CP, &list);
    pc->PlaySkill(config.Id, skillVec, SK_FINISH, &list);
    if (bCooldown) pc->SyncSkillCD(static_cast<uint32_t>(config.Id), static_cast<uint32_t>(std::max(nHeroSkillCD, 0)));
    // Taken out of the kept list for the call, so a cast reached from inside the loop gets its own.
    std::vector<Pawn*> lstVictims = std::move(m_lstVictims);
    lstVictims.clear();
    // Size is in hundredths of a world unit, so 350 reaches 3.5 units; Angle is the whole opening
    // in degrees.
    CollectEnemiesInSector(CampOf(pc), pc->Position(), pc->Rotation(), static_cast<float>(config.Size) * 0.01f,
                           static_cast<float>(config.Angle), lstVictims);
    for (Pawn* pVictim : lstVictims) {
        if (const uint32_t nID = NetIdOfPawn(pVictim))
            AddVirtualPlayerDamage(nID, caster, static_cast<uint32_t>(config.Id), nDamage, GameMsg::MsgDamage::Action_Default, 0);
    }
    lstVictims.clear();  // pawns may be gone by the next cast; only the storage is kept
    // Gives the storage back for the next cast. If a nested cast has returned a list of its own
    // meanwhile, this one replaces it.
    m_lstVictims = std::move(lstVictims);
}

// Starts the dash and leaves the rest to OnMorvaneSkill33Done on arrival: the finishing phase, the
// broken terrain, the hits and the unlocking.
void VirtualServer::CastDash(PlayerController* pc, uint32_t caster, const Config::ConfigSkillsUnit& config, const Vector3& skillVec) {
    World* pWorld = TutorialWorld();
    if (pWorld == nullptr) return;
    const Targets list;
    pc->PlaySkill(config.Id, skillVec, SK_CP, &list);
    Terrain* pTerrain = pWorld->GetTerrain();
    const Vector3 posTarget = pTerrain ? pTerrain->GetValidPostionWithClose(skillVec, pc->Position()) : skillVec;
    AddVirtualPlayerState(caster, kStateDashStart, caster, 1, Vector3::zero, Quaternion::identity);
    // The joystick is stopped and locked before the scripted move is added, so that the two do not
    // both steer the player. Setting the locks first also matters for a dash of no length, which
    // can end at once: locks set afterwards would undo the release made on arrival.
    StopJoystickMove();
    bLocalPlayerJoystickLockMove = true;
    bLocalPlayerJoystickLockAttack = true;
    AddVirtualPlayerState(caster, kStateDashMarker, caster, 1, posTarget, Quaternion::identity);
    // Travel time at 5 units per second, so 3 units take 0.6 seconds. The dashing state and the
    // move share this value and so end together.
    const float t = Vector3::Distance(pc->Position(), posTarget) / 5;
    AddVirtualPlayerState(caster, kStateDashing, caster, t, posTarget, Quaternion::identity);
    // The row is copied: the callback outlives this call, and the table may be reloaded meanwhile.
    NewbieGuideTargetMoveToPos(caster, posTarget, t, [this, hPC = ActorHandle(pc), config, posTarget, list](uint32_t) {
        OnMorvaneSkill33Done(hPC.GetAs<PlayerController>(), &config, posTarget, list);
    });
    SetAnger0(pc);
}

// Runs when the dash arrives. A controller that is gone by then comes in as null from its handle.
// The config is read only during the call, so a pointer to the callback's copy is enough.
void VirtualServer::OnMorvaneSkill33Done(PlayerController* pc, const Config::ConfigSkillsUnit* config, const Vector3& posTarget,
                                         const Targets& list) {
    if (pc == nullptr || config == nullptr || pc->GetPlayer() == nullptr) return;
    const uint32_t caster = pc->GetPlayer()->UniqueNetID();
    pc->PlaySkill(config->Id, posTarget, SK_FINISH, &list);
    const float fRadius = static_cast<float>(config->Size) * 0.01f;
    World* pWorld = TutorialWorld();
    if (Terrain* pTerrain = pWorld ? pWorld->GetTerrain() : nullptr) {
        bool bBroke = false;
        for (int nCell : pTerrain->GetCanDestroyMapUnit(posTarget, fRadius)) {
            // The cell is asked before its mask is removed, while it still tells what stood there.
            // The call stands on the left of the || so that it is made for every cell.
            bBroke = pTerrain->IsWallOrGadgetInIndex(nCell) || bBroke;
            pTerrain->RemoveMask(nCell);
        }
        // The distance field is rebuilt once after the whole loop, and only if a wall or gadget
        // went, rather than once for each cell.
        if (bBroke) pTerrain->RecalcSDF();
    }
    // Terrain breaks around the aimed position, while enemies are sought around the place where
    // the controller stands now.
    for (Pawn* pVictim : GetClosedToEnemyAlivePlayerWithCircle(CampOf(pc), pc->Position(), pc->Rotation(), fRadius)) {
        const uint32_t nID = NetIdOfPawn(pVictim);
        if (nID == 0) continue;
        AddVirtualPlayerDamage(nID, caster, static_cast<uint32_t>(config->Id), nMorvaneSkillDamage2, GameMsg::MsgDamage::Action_Default, 0);
        AddVirtualPlayerState(nID, kStateDashHit, caster, 0.75f, Vector3::zero, Quaternion::identity);
    }
    bLocalPlayerJoystickLockMove = false;
    bLocalPlayerJoystickLockAttack = false;
}

// The kit skills hit what their indicator covers, by its kind: a sector its sector, the arrows
// and curves a band as wide as the skill along the facing up to its range, an area kind its
// circle around the aimed point, the circle kind its circle around the caster. The slot decides
// the rest, as for the six: the hero skill waits its cooldown, the little one spends a charge,
// the big one empties the anger.
void VirtualServer::CastKitSkill(PlayerController* pc, uint32_t caster, const Config::ConfigSkillsUnit& config, const Vector3& skillVec,
                                 int nSlot) {
    // Indicator kinds as numbered in the skill row's Joysticktype; the order of the names sets
    // their values, 0 to 7. A kind outside the switch below hits nobody, though the skill is still
    // played and paid for.
    enum : int32_t { JS_SECTOR = 0, JS_ARROW, JS_AREA, JS_AREAPOINT, JS_CIRCLE, JS_DOUBLE_ARROW, JS_CURVE_DOUBLE, JS_CURVE_TRIPLE };
    constexpr float kPawnRadius = 0.5f;  // a pawn at the band's edge is hit by its body, not its centre
    const Targets list;
    pc->PlaySkill(config.Id, skillVec, SK_CP, &list);
    pc->PlaySkill(config.Id, skillVec, SK_FINISH, &list);
    // The value for slot 2, the anger skill; the other two slots replace it below.
    int nDamage = nMorvaneSkillDamage2;
    if (nSlot == 0) {
        nDamage = nHeroSkillDamage;
        pc->SyncSkillCD(static_cast<uint32_t>(config.Id), static_cast<uint32_t>(std::max(nHeroSkillCD, 0)));
    } else if (nSlot == 1) {
        nDamage = nMorvaneSkillDamage1;
        SpendLittleCharge(pc);
    } else {
        SetAnger0(pc);
    }
    const float fSize = static_cast<float>(config.Size) * 0.01f, fRange = static_cast<float>(config.Range) * 0.01f;
    std::vector<Pawn*> lstVictims = std::move(m_lstVictims);
    lstVictims.clear();
    const uint32_t nCamp = CampOf(pc);
    switch (config.Joysticktype) {
        case JS_SECTOR:
            CollectEnemiesInSector(nCamp, pc->Position(), pc->Rotation(), fSize, static_cast<float>(config.Angle), lstVictims);
            break;
        case JS_ARROW:
        case JS_DOUBLE_ARROW:
        case JS_CURVE_DOUBLE:
        case JS_CURVE_TRIPLE:
            // The band's direction is the facing after LocalPlayerCastSkill turned the caster.
            // With a Size of 100 the half width is 0.5 + 0.5 = 1 unit, and a Range of 600 makes it
            // 6 units long.
            CollectEnemiesInBand(nCamp, pc->Position(), pc->Rotation() * Vector3::forward, fRange, fSize * 0.5f + kPawnRadius, lstVictims);
            break;
        case JS_AREA:
        case JS_AREAPOINT: {
            // An area cast sends the point; a direction kind of row would send a vector from the caster.
            const Vector3 at = config.Optype == OP_DIR ? pc->Position() + skillVec : skillVec;
            CollectEnemiesInCircle(nCamp, at, fSize, lstVictims);
            break;
        }
        case JS_CIRCLE: CollectEnemiesInCircle(nCamp, pc->Position(), fSize, lstVictims); break;
        default: break;
    }
    for (Pawn* pVictim : lstVictims) {
        if (const uint32_t nID = NetIdOfPawn(pVictim))
            AddVirtualPlayerDamage(nID, caster, static_cast<uint32_t>(config.Id), nDamage, GameMsg::MsgDamage::Action_Default, 0);
    }
    lstVictims.clear();
    m_lstVictims = std::move(lstVictims);
}

// Appends to lst in two passes: a circle query gathers living enemies, then those outside the band
// are removed. Height plays no part.
void VirtualServer::CollectEnemiesInBand(uint32_t selfCamp, const Vector3& pos, const Vector3& dir, float fLength, float fHalfWidth,
                                         std::vector<Pawn*>& lst) const {
    Vector3 ground(dir.x, 0, dir.z);
    // Written as negated comparisons so that NaN also leaves here. A direction that is straight up
    // or zero has no ground part to normalize.
    if (!(ground.sqrMagnitude() > 1e-12f) || !(fLength > 0)) return;
    ground = ground.normalized();
    // Entries the caller already had lie before this index and are not filtered.
    const size_t nFirst = lst.size();
    // The radius reaches the band's far corners: for length 4 and half width 3 it is 5. A radius
    // of just the length would miss pawns there.
    CollectEnemiesInCircle(selfCamp, pos, std::hypot(fLength, fHalfWidth), lst);
    const auto itEnd = std::remove_if(lst.begin() + static_cast<std::ptrdiff_t>(nFirst), lst.end(), [&](Pawn* pPawn) {
        const Vector3 offset = pPawn->Position() - pos;
        // Distance along the band, with side the distance across it. Facing +z, an offset of x 0.8
        // and z 3 gives t = 3 and side = 0.8, which is inside a band 6 long with half width 1. A
        // negative t lies behind the caster.
        const float t = offset.x * ground.x + offset.z * ground.z;
        const float side = offset.x * ground.z - offset.z * ground.x;
        return !(t >= 0 && t <= fLength && std::fabs(side) <= fHalfWidth);
    });
    lst.erase(itEnd, lst.end());
}

// May be called with no turret standing; it then only clears the timers. Outside the tutorial
// battle the id is forgotten without removing an actor.
void VirtualServer::EndMorvaneSkill13() {
    if (morvaneSkill13MonsterID != 0) {
        if (World* pWorld = TutorialWorld()) pWorld->RemoveActorChannel(morvaneSkill13MonsterID);
        morvaneSkill13MonsterID = 0;
    }
    timerMorvaneSkill13End.Clear();
    timerMorvaneSkill13Attack.Clear();
}

// Ends the turret when its life is over, otherwise fires at most one shot per call. A shot that
// comes due with no enemy in range is dropped, not saved up.
void VirtualServer::TickByMorvaneSkill13(float /*deltaSeconds*/) {
    // The end is checked before the attack, so a turret whose life has run out does not fire once
    // more in the same tick.
    if (timerMorvaneSkill13End.IsActive() && timerMorvaneSkill13End.TimeOver()) EndMorvaneSkill13();
    if (!timerMorvaneSkill13Attack.IsActive() || !timerMorvaneSkill13Attack.ToNextTime()) return;
    World* pWorld = TutorialWorld();
    PlayerController* pLocal = pWorld ? pWorld->GetLocalPlayerController() : nullptr;
    Player* pTurret = pWorld ? pWorld->GetActorChannel<Player>(morvaneSkill13MonsterID) : nullptr;
    Controller* pTurretController = pTurret ? pTurret->GetControllerBase() : nullptr;
    if (pLocal == nullptr || pLocal->GetPlayer() == nullptr || pTurretController == nullptr) return;
    // The camp is the local player's, but the range is measured from the turret. The target is the
    // first match in list order, not the closest.
    Pawn* pTarget = GetClosedToEnemyAlivePlayer(CampOf(pLocal), pTurretController->Position(), kTurretRange);
    const uint32_t nTarget = NetIdOfPawn(pTarget);
    if (nTarget == 0) return;
    Targets& list = m_lstTurretTarget;
    // Resets the single entry to default values and reuses the storage, so nothing of the previous
    // shot's target is left.
    list.assign(1, GameMsg::MsgMasterAction::Target{});
    list[0].Idtarget = nTarget;
    pTurretController->PlaySkill(static_cast<int>(kTurretAttackSkill), Vector3::zero, SK_CP, &list);
    pTurretController->PlaySkill(static_cast<int>(kTurretAttackSkill), Vector3::zero, SK_TRACK, &list);
    // The hit is credited to the local player and the summoning skill, not to the turret or its
    // attack skill. It falls due 0.3 seconds after the shot, longer than the 0.25 second interval,
    // so the next shot can be fired before this one lands.
    AddVirtualPlayerDamage(nTarget, pLocal->GetPlayer()->UniqueNetID(), kMorvaneSkillTurret, nMorvaneSkillDamage2,
                           GameMsg::MsgDamage::Action_Default, 0.3f);
}

}  // namespace Engine
