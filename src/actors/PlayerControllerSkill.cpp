// The local player's aiming and casting: the skill joysticks of the interface turn into an
// indicator around the pawn while held and into a cast request on release.
#include <algorithm>
#include <cmath>
#include <string>

#include "actors/CurveSkillIndicator.h"
#include "actors/LineSkillIndicator.h"
#include "actors/Pawn.h"
#include "actors/Player.h"
#include "actors/PlayerController.h"
#include "actors/PlayerPawn.h"
#include "actors/SkillHandler.h"
#include "actors/SkillIndicator.h"
#include "actors/SkillIndicatorPath.h"
#include "actors/SkillIndicatorSector.h"
#include "config/ConfigDataGroup.h"
#include "config/ConfigSkills.h"
#include "config/ConfigUtils.h"
#include "util/ConstDefine.h"
#include "platform/engine/Mathf.h"
#include "platform/engine/Time.h"
#include "core/Notices.h"
#include "core/RunReport.h"
#include "world/GamePlayerState.h"
#include "world/World.h"

namespace Engine {

using Config::ConfigSkillsUnit;
using Platform::Quaternion;
using Platform::Vector3;

namespace {

// SkillJoystickType and SkillOpType values of the skill rows.
constexpr int JS_SECTOR = 0, JS_ARROW = 1, JS_AREA = 2, JS_AREAPOINT = 3, JS_CIRCLE = 4, JS_DOUBLE_ARROW = 5,
              JS_CURVE_DOUBLE = 6, JS_CURVE_TRIPLE = 7;
// OP_DIR and OP_INST change what CastSkill sends: the first turns the point into a direction, the
// second fills in the own player's id as target. OP_AREASUMMON matters to the smart cast, which
// skips the enemy search for it.
constexpr int OP_INST = 0, OP_DIR = 2, OP_AREASUMMON = 4;
// SkillJoystickPathType values.
constexpr int PATH_LINE = 1, PATH_PROJECTILE = 2;

// Large and positive on purpose: the readiness test of slot 0 is "seconds left <= 0", so the hero
// skill stays refused until a first cooldown has been received.
constexpr float kNoCooldownYet = 999999.f;   // remaining cooldown before the first synchronisation
constexpr float kDefaultSearchRange = 8.f;   // smart cast of a skill without a range
// Ids from this value upwards get their cooldown stored like the others but never take over
// heroSkillID or the hero timer.
constexpr uint32_t kDerivedSkillBegin = static_cast<uint32_t>(ConstDefine::DERIVE_SKILL_BEGIN);

// One sink for the whole process, shared by every controller. While it is empty, casts go to the
// world.
PlayerController::CastSkillSink g_fnCastSkillSink;

// The shared pointer keeps the row alive while the caller works with a raw pointer taken from it.
// Callers pass -1 when there is no skill handler, so each tests the result before use.
std::shared_ptr<const ConfigSkillsUnit> SkillRow(int nSkillID) {
    return ConfigDataGroup<ConfigSkillsUnit>::Instance()->Get(nSkillID);
}

// The interface's joystick offset as the aiming formulas expect it: each axis in -1..1; a NaN
// on either axis is a stick at rest.
void ClampJoystick(float& x, float& y) {
    // Tested before clamping because comparisons with NaN are false, so a clamp can't be relied on
    // to remove it. One bad axis drops both: (NaN, 0.7) becomes (0, 0), while (1.4, -0.5) becomes
    // (1, -0.5).
    if (std::isnan(x) || std::isnan(y)) {
        x = 0;
        y = 0;
        return;
    }
    x = Platform::Mathf::Clamp(x, -1.f, 1.f);
    y = Platform::Mathf::Clamp(y, -1.f, 1.f);
}

// The run report's name of the template a joystick type shows.
const char* IndicatorKindName(int nType) {
    // Returns string literals only, so the load callback in MoveIndicator can keep the bare
    // pointer after the row is gone. Area and circle share a name because they show the same
    // model.
    switch (nType) {
        case JS_SECTOR: return "sector";
        case JS_ARROW: return "line";
        case JS_AREA:
        case JS_CIRCLE: return "circle";
        case JS_AREAPOINT: return "point";
        case JS_DOUBLE_ARROW: return "double line";
        case JS_CURVE_DOUBLE: return "curve double";
        case JS_CURVE_TRIPLE: return "curve triple";
        default: return "none";
    }
}

// Kinds steered by rotating the indicator about the pawn. JS_AREA and JS_AREAPOINT are missing
// because the stick shifts their position instead.
bool IsTurningKind(int nType) {
    return nType == JS_SECTOR || nType == JS_ARROW || nType == JS_CIRCLE || nType == JS_DOUBLE_ARROW ||
           nType == JS_CURVE_DOUBLE || nType == JS_CURVE_TRIPLE;
}

}  // namespace

void PlayerController::SetCastSkillSink(CastSkillSink fnSink) { g_fnCastSkillSink = std::move(fnSink); }

void PlayerController::LocalPlayerCastSkill(const ConfigSkillsUnit* config, uint32_t targetID, const Vector3& skillVec) {
    // The sink replaces the world completely: once it has been called nothing else is sent.
    // Without a sink and without a world the cast is dropped.
    if (g_fnCastSkillSink) {
        g_fnCastSkillSink(config, targetID, skillVec);
        return;
    }
    // The request 10021 online, the tutorial simulation offline.
    if (World* pWorld = GetWorld()) pWorld->LocalPlayerCastSkill(config, targetID, skillVec);
}

Pawn* PlayerController::EnemyTarget() const { return enemyTarget.GetAs<Pawn>(); }
SkillIndicator* PlayerController::CurIndicator() const { return curIndicator.GetAs<SkillIndicator>(); }
SkillIndicatorPath* PlayerController::CurIndicatorPath() const { return curIndicatorPath.GetAs<SkillIndicatorPath>(); }

Vector3 PlayerController::CastOrigin() const {
    Pawn* pPawn = GetPawn();
    return pPawn ? pPawn->Position() : m_position;
}

// -- aiming --

void PlayerController::MoveSkillIndicator(uint32_t index, float x, float y) {
    if (!IsLocalPlayerController()) return;
    ClampJoystick(x, y);
    // The row is held here for the whole of MoveIndicator, which gets only a raw pointer. If the
    // slot has no row, the move is ignored before MoveIndicator runs, so an aim already in
    // progress stays as it was.
    auto pRow = SkillRow(GetSkillHandle() ? GetSkillHandle()->GetSkillID(index) : -1);
    if (!pRow) return;
    MoveIndicator(index, pRow.get(), x, y);
}

namespace {
// The indicators' and paths' model names, made once: each aim that shows an indicator looks one
// up, and a name this long built at the call would go through the heap every time.
#define MORVANE_INDICATOR_NAME(fn, text) \
    const std::string& fn() {            \
        static const std::string s(text); \
        return s;                         \
    }
// The functions return references to statics, so a caller may bind the result to a reference, as
// the curve case in MoveIndicator does, without copying the string.
MORVANE_INDICATOR_NAME(SectorIndicatorName, "SkillInput/Indicator/SectorialIndicator_60")
MORVANE_INDICATOR_NAME(ArrowIndicatorName, "SkillInput/Indicator/ArrowIndicator")
MORVANE_INDICATOR_NAME(CircleIndicatorName, "SkillInput/Indicator/CircleIndicator")
MORVANE_INDICATOR_NAME(CirclePointIndicatorName, "SkillInput/Indicator/CirclePointIndicator")
MORVANE_INDICATOR_NAME(DoubleArrowIndicatorName, "SkillInput/Indicator/DoubleArrowIndicator")
MORVANE_INDICATOR_NAME(CurveDoubleIndicatorName, "SkillInput/Indicator/CurveDoubleIndicator")
MORVANE_INDICATOR_NAME(CurveTripleIndicatorName, "SkillInput/Indicator/CurveTripleIndicator")
MORVANE_INDICATOR_NAME(ParabolaPathName, "SkillInput/Indicator/ParabolaPath")
MORVANE_INDICATOR_NAME(LinePathName, "SkillInput/Indicator/LinePath")
#undef MORVANE_INDICATOR_NAME
}  // namespace

// Runs for every joystick movement. The first call for a slot spawns the indicator and its
// optional path, then falls through to the posing code at the end; later calls find the indicator
// through its handle and only pose it.
void PlayerController::MoveIndicator(uint32_t index, const ConfigSkillsUnit* config, float x, float y) {
    // Another slot's aim ends first: its indicator has the other row's kind, scale, mask and path.
    if (curIndicatorIndex >= 0 && static_cast<uint32_t>(curIndicatorIndex) != index)
        EndSkillByIndex(static_cast<uint32_t>(curIndicatorIndex));
    // Set before the row and the world are checked, so the slot counts as aimed even when nothing
    // can be drawn. Tick, MoveToCancelRect and the release of the stick go by this index.
    curIndicatorIndex = static_cast<int>(index);
    if (PlayerPawn* pPawn = GetPlayerPawn()) pPawn->MoveSkilFootlIndicator(index);
    if (config == nullptr) return;
    World* pWorld = GetWorld();
    SkillIndicator* pIndicator = CurIndicator();
    // Also true when the indicator ended itself while the stick was held: its handle then resolves
    // to null, and the next movement spawns a new one.
    if (pIndicator == nullptr) {
        if (pWorld == nullptr) return;
        // Row sizes are whole table units, and CONFIG_PLACE converts them to world units. Each
        // kind uses what it needs: arrows take s as width and fRange as length, circles take 2 * s
        // on all axes.
        const float s = static_cast<float>(config->Size) * ConstDefine::CONFIG_PLACE;
        const float fRange = static_cast<float>(config->Range) * ConstDefine::CONFIG_PLACE;
        const Vector3 origin = Vector3::zero;
        const Quaternion& identity = Quaternion::identity;
        switch (config->Joysticktype) {
            case JS_SECTOR: {
                // A view of a kept array: a list built at the call took the heap at each first aim.
                static constexpr float kSectorParam[] = {90.f};
                pIndicator = pWorld->SpawnActor<SkillIndicatorSector>(SectorIndicatorName(), origin, identity);
                pIndicator->SetScale(Vector3(s, s, s));
                pIndicator->SetParam(kSectorParam);
                break;
            }
            case JS_ARROW:
                pIndicator = pWorld->SpawnActor<LineSkillIndicator>(ArrowIndicatorName(), origin, identity);
                pIndicator->SetScale(Vector3(s, 1, fRange));
                break;
            case JS_AREA:
            case JS_CIRCLE:
                pIndicator = pWorld->SpawnActor<SkillIndicator>(CircleIndicatorName(), origin, identity);
                pIndicator->SetScale(Vector3(2 * s, 2 * s, 2 * s));
                break;
            case JS_AREAPOINT:
                pIndicator = pWorld->SpawnActor<SkillIndicator>(CirclePointIndicatorName(), origin, identity);
                pIndicator->SetScale(Vector3(2 * s, 2 * s, 2 * s));
                break;
            case JS_DOUBLE_ARROW:
                pIndicator = pWorld->SpawnActor<LineSkillIndicator>(DoubleArrowIndicatorName(), origin, identity);
                pIndicator->SetScale(Vector3(s, 1, fRange));
                break;
            case JS_CURVE_DOUBLE:
            case JS_CURVE_TRIPLE: {
                const std::string& strName = config->Joysticktype == JS_CURVE_DOUBLE ? CurveDoubleIndicatorName() : CurveTripleIndicatorName();
                pIndicator = pWorld->SpawnActor<CurveSkillIndicator>(strName, origin, identity);
                // For the curve kinds the row's Angle field holds the depth, converted like a
                // length and not used as degrees. Size and Range don't affect their scale.
                const float fDepth = static_cast<float>(config->Angle) * ConstDefine::CONFIG_PLACE;
                pIndicator->SetScale(Vector3(1, 1, fDepth));
                break;
            }
            default:
                return;  // no indicator: the slot stays aimed, the cast uses the pawn's position
        }
        // Stored as a handle because the world owns the actor and may recycle it. CurIndicator
        // then gives null instead of a dangling pointer.
        curIndicator = ActorHandle(pIndicator);
        // Counted once the template is there: an indicator without its scene object shows nothing.
        // Also by template, so a run's report says which ones it showed.
        pIndicator->OnLoaded([szKind = IndicatorKindName(config->Joysticktype)] {
            RunReport::Instance().Count("indicator shown");
            RunReport::Instance().CountJoined({"indicator shown ", szKind});
        });
        pIndicator->SetLocation(origin);
        pIndicator->SetTick(TickType::Tick_EveryFrame);
        pIndicator->BlockByMapActor(config->JoystickMapBlock);
        // A path that outlived its indicator (which ended itself) goes with it.
        if (SkillIndicatorPath* pOld = CurIndicatorPath()) pOld->EndFX();
        // Stays null for rows without a path type. The handle below is assigned either way, so no
        // path from an earlier aim remains attached to this one.
        SkillIndicatorPath* pPath = nullptr;
        if (config->JoystickPathType == PATH_PROJECTILE) {
            pPath = pWorld->SpawnActor<SkillIndicatorParabolaPath>(ParabolaPathName(), origin, identity);
        } else if (config->JoystickPathType == PATH_LINE) {
            pPath = pWorld->SpawnActor<SkillIndicatorLinePath>(LinePathName(), origin, identity);
        }
        curIndicatorPath = ActorHandle(pPath);
        if (pPath != nullptr) {
            pPath->InitPath(config->JoystickPathBone, static_cast<float>(config->JoystickPathSpeed) * ConstDefine::CONFIG_PLACE);
            pPath->OnLoaded([szEvent = config->JoystickPathType == PATH_PROJECTILE ? "indicator path parabola" : "indicator path line"] {
                RunReport::Instance().Count(szEvent);
            });
        }
    }

    // pIndicator can't be null from here on: it was found through the handle or spawned above, and
    // the branches without one have returned.
    const int nType = config->Joysticktype;
    if (IsTurningKind(nType)) {
        // Pushing the stick to y = -1 means straight ahead: atan2(0, 1) gives 0 degrees. With x =
        // 1 and y = 0 the result is -90 degrees about the down axis, which equals +90 about up.
        const float fAngle = std::atan2(-x, -y) * Platform::Mathf::Rad2Deg;
        pIndicator->SetRotation(Quaternion::AngleAxis(fAngle, Vector3::down));
    } else if (nType == JS_AREA || nType == JS_AREAPOINT) {
        const float fRange = static_cast<float>(config->Range);
        // The stick scales the full range on each axis, and y is negated to match the turning
        // kinds. With a converted range of 10, a stick at (0.5, -1) gives the offset (5, 0, 10).
        // The pawn's position is not added here.
        const Vector3 offset(fRange * x * ConstDefine::CONFIG_PLACE, 0, -fRange * y * ConstDefine::CONFIG_PLACE);
        pIndicator->SetLocation(offset);
        if (SkillIndicatorPath* pPath = CurIndicatorPath()) pPath->SetLocation(offset);
    }
}

void PlayerController::CancelSkillByIndex(uint32_t index) {
    // Must be tested before EndSkillByIndex, which clears both the index and the handle. A slot
    // that was aimed without a visible indicator isn't counted.
    if (curIndicatorIndex >= 0 && static_cast<uint32_t>(curIndicatorIndex) == index && CurIndicator() != nullptr)
        RunReport::Instance().Count("indicator cancelled");
    EndSkillByIndex(index);
}

// The aim that ends is the current one, whichever slot it belongs to; index only tells the pawn
// which slot's foot marking to finish.
void PlayerController::EndSkillByIndex(uint32_t index) {
    ClearSkillIndicator();
    if (PlayerPawn* pPawn = GetPlayerPawn()) pPawn->EndMoveSkilFootlIndicator(index);
}

// Works through handles, so it may be called with nothing aimed or after the actors have ended
// themselves; calling it twice does no harm. Resetting the index also stops the colour updates in
// Tick.
void PlayerController::ClearSkillIndicator() {
    if (SkillIndicator* pIndicator = CurIndicator()) pIndicator->EndFX();
    curIndicator = ActorHandle();
    if (SkillIndicatorPath* pPath = CurIndicatorPath()) pPath->EndFX();
    curIndicatorPath = ActorHandle();
    curIndicatorIndex = -1;
}

// Only hides: the handles and the aimed index stay, so the aim still has to be ended by
// ClearSkillIndicator.
void PlayerController::HideSkillIndicator() {
    if (SkillIndicator* pIndicator = CurIndicator()) pIndicator->SetActive(false);
    if (SkillIndicatorPath* pPath = CurIndicatorPath()) pPath->SetActive(false);
}

void PlayerController::MoveToCancelRect(bool bInCancelRect) {
    if (curIndicatorIndex < 0) return;
    if (SkillIndicator* pIndicator = CurIndicator()) pIndicator->MoveToCancelRect(bInCancelRect);
    if (SkillIndicatorPath* pPath = CurIndicatorPath()) pPath->MoveToCancelRect(bInCancelRect);
}

// -- casting --

void PlayerController::CastSkillByIndex(uint32_t index, bool bSmart) {
    if (!IsLocalPlayerController()) return;
    // Passing true makes a refusal show its notice. A refused cast still reaches EndSkillByIndex
    // below, so the indicator goes away whether or not anything was cast.
    if (CheckCanCastSkill(index, true)) {
        const int nSkillID = GetSkillHandle() ? GetSkillHandle()->GetSkillID(index) : -1;
        if (bSmart) {
            SmartCastSkill(nSkillID);
        } else if (auto pRow = SkillRow(nSkillID)) {
            // Only this slot's own aim counts; a stick released without a drag aims by the pawn.
            SkillIndicator* pIndicator =
                (curIndicatorIndex >= 0 && static_cast<uint32_t>(curIndicatorIndex) == index) ? CurIndicator() : nullptr;
            Pawn* pPawn = GetPawn();
            const Vector3 origin = CastOrigin();
            // Gives a point one unit in front of the origin, because CastSkill expects a point.
            // The rotation comes from the indicator, else from the pawn, else from the controller.
            auto AimAhead = [&]() {
                const Quaternion rot = pIndicator ? pIndicator->GetSkillRot() : (pPawn ? pPawn->Rotation() : m_rotation);
                return origin + rot * Vector3::forward;
            };
            Vector3 point = origin;
            switch (pRow->Joysticktype) {
                case JS_SECTOR:
                case JS_ARROW:
                case JS_DOUBLE_ARROW:
                case JS_CURVE_DOUBLE:
                case JS_CURVE_TRIPLE: point = AimAhead(); break;
                case JS_AREA:
                case JS_AREAPOINT: point = pIndicator ? pIndicator->GetSkillPos() : origin; break;
                // A circle is normally cast on the caster's own position. For OP_DIR that point
                // would leave a zero vector once CastSkill subtracts the origin, so the aimed
                // direction is used instead.
                case JS_CIRCLE: point = pRow->Optype == OP_DIR ? AimAhead() : origin; break;
                default: break;
            }
            CastSkill(pRow.get(), point);
            if (pIndicator != nullptr) {
                RunReport::Instance().Count("aimed cast");
                RunReport::Instance().CountJoined({"aimed cast ", IndicatorKindName(pRow->Joysticktype)});
            }
        }
    }
    EndSkillByIndex(index);
}

void PlayerController::CastSkill(const ConfigSkillsUnit* config, const Vector3& skillVec) {
    if (config == nullptr) return;
    Vector3 vec = skillVec;
    uint32_t nTargetID = 0;
    if (config->Optype == OP_DIR) {
        // Turns the point back into a direction using the same origin that AimAhead added. From
        // origin (3, 1, 5), the point (3, 1, 6) becomes (0, 0, 1). Height is removed so that casts
        // stay level. The result isn't normalised: a smart cast at a target 6 units away sends a
        // vector of length 6.
        vec = skillVec - CastOrigin();
        vec.y = 0;
    } else if (config->Optype == OP_INST) {
        nTargetID = GetPlayer() ? GetPlayer()->UniqueNetID() : 0;
    }
    LocalPlayerCastSkill(config, nTargetID, vec);
}

void PlayerController::SmartCastSkill(int skillID) {
    if (!IsLocalPlayerController()) return;
    auto pRow = SkillRow(skillID);
    if (!pRow) return;
    const Vector3 ahead = m_rotation * Vector3::forward;
    // Summons ignore enemies and are placed one unit ahead of the controller, whatever the row's
    // range.
    if (pRow->Optype == OP_AREASUMMON) {
        CastSkill(pRow.get(), m_position + ahead);
        return;
    }
    const float fRange = static_cast<float>(pRow->Range) * ConstDefine::CONFIG_PLACE;
    // False lets repeated smart casts stick to the enemy chosen before, as long as it is still
    // valid and close enough.
    CheckEnemy(fRange, false);
    if (Pawn* pTarget = EnemyTarget()) {
        // The target's position is passed as a point even for directional skills; CastSkill does
        // the conversion.
        CastSkill(pRow.get(), pTarget->Position());
    } else {
        CastSkill(pRow.get(), m_position + ahead * fRange);
    }
}

// Leaves its result in enemyTarget, which callers read through EnemyTarget. After a search without
// a hit the handle is empty.
void PlayerController::CheckEnemy(float range, bool redirect) {
    Pawn* pPawn = GetPawn();
    if (range <= 0) range = pPawn ? kDefaultSearchRange : 0;
    // The search reaches somewhat past the skill's range, by more for short skills: range 4
    // searches 7 units, range 8 searches 10. Distances are compared squared, here 49 and 100,
    // which avoids square roots.
    const float fMargin = range >= 5 ? 2.f : 3.f;
    const float fRadius = range + fMargin;
    const float fRadiusSqr = fRadius * fRadius;

    if (redirect) {
        enemyTarget = ActorHandle();
    } else if (Pawn* pKept = EnemyTarget()) {
        // A kept target wins even if another enemy is now nearer, which stops the aim from jumping
        // between pawns. Once it can't be searched or has left the radius, it is dropped and the
        // search below runs.
        if (pKept->CanBeSearchEnemy() &&
            (pPawn == nullptr || (pKept->Position() - pPawn->Position()).sqrMagnitude() <= fRadiusSqr))
            return;
        enemyTarget = ActorHandle();
    }
    World* pWorld = GetWorld();
    if (pWorld == nullptr || pPawn == nullptr) return;
    PlayerState* pOwnState = pPawn->Stat();
    // Starting at the radius makes one comparison serve as both range limit and nearest test. At
    // equal distance the pawn listed first stays chosen.
    float fBest = fRadiusSqr;
    for (Pawn* pOther : pWorld->AllPawn()) {
        if (pOther == nullptr || !pOther->CanBeSearchEnemy()) continue;
        PlayerState* pOtherState = pOther->Stat();
        // A pawn without a state has no camp to be an enemy of.
        if (pOwnState == nullptr || pOtherState == nullptr || pOwnState->Camp() == pOtherState->Camp()) continue;
        const float fDistSqr = (pOther->Position() - pPawn->Position()).sqrMagnitude();
        if (fDistSqr < fBest) {
            fBest = fDistSqr;
            enemyTarget = ActorHandle(pOther);
        }
    }
}

bool PlayerController::CheckCanCastSkill(uint32_t index, bool bTip) {
    bool bCan = true;
    // A player state of another type gives null here, and both mount slots then count as not
    // ready.
    GamePlayerState* pState = GetPlayer() ? dynamic_cast<GamePlayerState*>(GetPlayer()->GetPlayerState()) : nullptr;
    switch (index) {
        case 0: {
            // The local controller asks its skill handler for the current hero skill; other
            // controllers use the id whose cooldown arrived last.
            const uint32_t nSkill = IsLocalPlayerController()
                                        ? static_cast<uint32_t>(GetSkillHandle() ? GetSkillHandle()->GetSkillID(0) : -1)
                                        : heroSkillID;
            bCan = GetSkillCD(nSkill) <= 0;
            break;
        }
        case 1: bCan = pState != nullptr && pState->IsLittleSkillCanCast(); break;
        case 2: bCan = pState != nullptr && pState->IsBigSkillCanCast(); break;
        // Slots beyond the three known ones have no readiness rule and are allowed without a
        // notice.
        default: return true;
    }
    if (bTip && !bCan && GetPlayer() != nullptr) Engine::Notices().CastSkillFail(GetPlayer()->UniqueNetID(), index);
    return bCan;
}

// -- skills and cooldowns --

void PlayerController::AddSkill(uint32_t skillID) {
    if (SkillHandler* pHandler = GetSkillHandle()) pHandler->AddSkill(skillID);
}

void PlayerController::SyncSkill() {
    SkillHandler* pHandler = GetSkillHandle();
    // Without a handler each slot is reported as -1, so the notice still goes out with three
    // values.
    auto Id = [&](uint32_t nSlot) { return pHandler ? pHandler->GetSkillID(nSlot) : -1; };
    Engine::Notices().SyncSkillInfo(Id(0), Id(1), Id(2));
}

void PlayerController::SyncSkillCD(uint32_t id, uint32_t cd) {
    // Room for a kit and its derived skills at the first: later ids of this participant and of
    // those the pool hands the controller to then take no heap.
    constexpr size_t kSkillCDRoom = 8;
    if (skillCD.capacity() == 0) skillCD.reserve(kSkillCDRoom);
    bSkillCDSynced = true;
    const float fSeconds = static_cast<float>(cd) / 1000.f;
    // Stored as an end time on the unscaled clock, so nothing has to count down and time scaling
    // doesn't stretch it. At time 20, a cd of 1500 ends at 21.5.
    const float fEnd = Platform::Time::unscaledTime() + fSeconds;
    auto it = std::find_if(skillCD.begin(), skillCD.end(), [id](const SkillCDEntry& e) { return e.nId == id; });
    // A second message for the same id replaces the end time, so a cooldown can be shortened as
    // well as extended; a cd of 0 makes the skill ready at once.
    if (it != skillCD.end()) it->fEnd = fEnd;
    else skillCD.push_back({id, fEnd});
    if (!ConfigUtils::IsHeroSkill(id)) return;
    if (id >= kDerivedSkillBegin) {
        // The notice carries milliseconds, unlike the seconds used for the timer and by
        // GetSkillCD.
        if (IsLocalPlayerController()) Engine::Notices().SyncSkillCD(id, static_cast<float>(cd));
        return;
    }
    heroSkillID = id;
    if (!timerHeroSkill) timerHeroSkill = std::make_unique<CTimer>();
    timerHeroSkill->Startup(fSeconds);
    if (IsLocalPlayerController()) Engine::Notices().SyncSkillCD(id, static_cast<float>(cd));
    // Refreshes the foot marking as the cooldown starts; Tick does it again when the timer has run
    // out.
    if (PlayerPawn* pPawn = GetPlayerPawn()) pPawn->CheckSkillFootIndicator();
}

float PlayerController::GetSkillCD(uint32_t id) const {
    if (!bSkillCDSynced) return kNoCooldownYet;
    auto it = std::find_if(skillCD.begin(), skillCD.end(), [id](const SkillCDEntry& e) { return e.nId == id; });
    // After the first synchronisation, an id without an entry counts as ready. Expired entries
    // stay in the list and give 0 as well.
    if (it == skillCD.end()) return 0;
    const float fLeft = it->fEnd - Platform::Time::unscaledTime();
    return fLeft > 0 ? fLeft : 0;
}

void PlayerController::Tick(float fDeltaSeconds) {
    Controller::Tick(fDeltaSeconds);
    if (curIndicatorIndex >= 0) {
        // False keeps this per-frame check silent; with true, a held stick would raise the failure
        // notice every frame.
        const bool bCan = CheckCanCastSkill(static_cast<uint32_t>(curIndicatorIndex), false);
        if (SkillIndicator* pIndicator = CurIndicator()) pIndicator->SetCanCast(bCan);
        if (SkillIndicatorPath* pPath = CurIndicatorPath()) pPath->SetCanCast(bCan);
    }
    if (timerHeroSkill && timerHeroSkill->TimeOver()) {
        if (PlayerPawn* pPawn = GetPlayerPawn()) pPawn->CheckSkillFootIndicator();
    }
}

}  // namespace Engine
