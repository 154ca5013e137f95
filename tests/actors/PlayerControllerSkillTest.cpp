/*
 * Drives the local player's skill aiming and casting through the controller and reads the results
 * off the current indicator, the recorded casts and the UI commands. The tests follow a touch:
 * MoveSkillIndicator starts or moves an aim, MoveToCancelRect marks it, and CastSkillByIndex or
 * CancelSkillByIndex ends it. Indicator models arrive when AnswerModels is called and colours
 * follow on a Frame, so checks of what is drawn need those calls first. The table tests that need
 * a fresh world per row call Reset before building their players, because casts and pawns would
 * otherwise carry over.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "actors/CurveSkillIndicator.h"
#include "actors/LineSkillIndicator.h"
#include "actors/PlayerController.h"
#include "actors/SkillIndicator.h"
#include "actors/SkillIndicatorPath.h"
#include "actors/SkillIndicatorSector.h"
#include "core/RunReport.h"
#include "messages/MsgSkillActive.h"
#include "platform/engine/Transform.h"
#include "support/AimWorld.h"
#include "util/Converter.h"

namespace {

using Engine::ConstDefine;
using Engine::PlayerController;
using Engine::SkillIndicator;
using Platform::Quaternion;
using Platform::Vector3;

// Skill ids as the server hands them out: a hero skill, the mount's little and big skills.
constexpr int kHero = 81000101, kLittle = 82000101, kBig = 82000102;
// Values for the op of a skill row. In the casts checked below it decides what the vector means:
// with OP_DIR a direction such as (1, 0, 0), otherwise a world point such as (11, 0, 10). OP_INST
// also names the caster as the target.
constexpr int OP_INST = 0, OP_TARGET = 1, OP_DIR = 2, OP_AREA = 3, OP_AREASUMMON = 4;
// Away from the origin on purpose of the checks: a direction (1, 0, 0) and the point one unit
// ahead of the pawn, (11, 0, 10), cannot be mistaken for each other.
const Vector3 kPawn(10, 0, 10);

// Reads a command argument as a number whether it was passed as an integer or a double. Another
// type gives NaN, which equals nothing, so an EXPECT_EQ on it fails instead of passing by chance.
double Num(const Morvane::UI::LuaArg& a) {
    if (const int64_t* n = std::get_if<int64_t>(&a)) return static_cast<double>(*n);
    if (const double* d = std::get_if<double>(&a)) return *d;
    return std::numeric_limits<double>::quiet_NaN();
}

// Adds to the aim world a local player with filled slots, and helpers to set anger, compare
// vectors and send a cast through the message codec.
class Aiming : public ActorTest::AimWorld {
protected:
    // The local player (id 7) in the camp, with the three skills; the hero skill is ready.
    PlayerController* MakeLocal(uint32_t nCamp, const std::vector<Config::ConfigSkillsUnit>& lstSkills) {
        PutSkills(lstSkills);
        Engine::Player* p = MakePlayer(7, nCamp, kPawn);
        PlayerController* pc = p->GetPlayerController();
        // The skills are added out of order, yet the tests find the hero skill in slot 0, the
        // little one in 1 and the big one in 2: the slot comes from the id, not from the order of
        // adding.
        for (int nId : {kBig, kHero, kLittle}) pc->AddSkill(static_cast<uint32_t>(nId));
        // A cooldown of 0 ms counts as a synchronisation. Without one the hero slot reports a
        // cooldown of 999999 and refuses the cast.
        pc->SyncSkillCD(static_cast<uint32_t>(kHero), 0);
        static_cast<Engine::GamePlayerState*>(p->GetPlayerState())->BigSkillAngryMax = 100;  // no anger yet
        // Delivers the models asked for up to here. An indicator made later by a drag needs
        // another call before it has a material to colour.
        AnswerModels();
        return pc;
    }
    // The big slot opens when the anger reaches the maximum, so both are set together: 50 of 50 is
    // ready just as 100 of 100 is.
    void SetAnger(PlayerController* pc, float fAnger, int nMax) {
        auto* pState = static_cast<Engine::GamePlayerState*>(pc->GetPlayer()->GetPlayerState());
        pState->BigSkillAngryMax = nMax;
        pState->SetAttribute(Engine::GamePlayerState::kAttrAngry, fAnger);
    }
    // Compares with a small tolerance, since turning a vector in float arithmetic leaves rounding
    // errors. The height is compared too, so a cast that tilts is caught.
    static void ExpectVec(const Vector3& got, const Vector3& want) {
        EXPECT_NEAR(got.x, want.x, 1e-4f);
        EXPECT_NEAR(got.y, want.y, 1e-4f);
        EXPECT_NEAR(got.z, want.z, 1e-4f);
    }
    // The request the world sends for a cast, built with the codec and decoded back.
    static GameMsg::MsgSkillActive Encoded(uint32_t nUser, const Cast& c) {
        GameMsg::MsgSkillActive msg;
        msg.IdUser = nUser;
        msg.IdTarget = c.nTargetID;
        msg.Idskill = static_cast<uint32_t>(c.nSkillID);
        // The server has its height in z, so the converter swaps y and z: the point (11, 0, 10)
        // goes out as (11, 10, 0).
        const Vector3 server = Util::Converter::Vector3ToServer(c.vec);
        msg.Dx = server.x;
        msg.Dy = server.y;
        msg.Dz = server.z;
        msg.Action = GameMsg::MsgSkillActive::ACTION_SKILL;
        // Serialising and reading back means the caller checks what survives the wire format, not
        // the fields just assigned above.
        const std::vector<uint8_t> bytes = GameMsg::MsgSkillActive::SerializeToBytes(msg);
        return GameMsg::MsgSkillActive::Deserialize(std::span<const uint8_t>(bytes));
    }
};

TEST_F(Aiming, DragAndReleaseCastTheAimedPointForEachJoystickAndCamp) {
    // The stick pushed right, (1, 0): the turning kinds aim along +x, the circles sit Range to
    // the right; the mirrored camp 1 sees both turned by half a turn.
    struct Case {
        const char* strName;
        int nJoystick, nOp;
        uint32_t nCamp;
        Vector3 want;
        uint32_t nWantTarget;
    };
    // The turning kinds with a point op cast one unit ahead: 10 + 1 = 11, mirrored 10 - 1 = 9. The
    // circles of kinds 2 and 3 use the default range of 6 units: 10 + 6 = 16, mirrored 10 - 6 = 4.
    // Where the pawn's own position is expected, the camp makes no difference.
    const Case kCases[] = {
        {"sector, target op", 0, OP_TARGET, 0, Vector3(11, 0, 10), 0},
        {"sector, mirrored", 0, OP_TARGET, 1, Vector3(9, 0, 10), 0},
        {"arrow, direction", 1, OP_DIR, 0, Vector3(1, 0, 0), 0},
        {"arrow, direction, mirrored", 1, OP_DIR, 1, Vector3(-1, 0, 0), 0},
        {"area", 2, OP_AREA, 0, Vector3(16, 0, 10), 0},
        {"area, mirrored", 2, OP_AREA, 1, Vector3(4, 0, 10), 0},
        {"area point, mirrored", 3, OP_AREA, 1, Vector3(4, 0, 10), 0},
        {"circle, direction", 4, OP_DIR, 0, Vector3(1, 0, 0), 0},
        {"circle, area op: the pawn", 4, OP_AREA, 1, kPawn, 0},
        {"double arrow, mirrored", 5, OP_TARGET, 1, Vector3(9, 0, 10), 0},
        {"double curve, own target", 6, OP_INST, 0, Vector3(11, 0, 10), 7},
        {"triple curve, direction, mirrored", 7, OP_DIR, 1, Vector3(-1, 0, 0), 0},
        {"unnamed 8: the pawn", 8, OP_AREA, 0, kPawn, 0},
        {"none: the pawn", 9, OP_INST, 1, kPawn, 7},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        // Each row makes player 7 again and expects exactly one cast, so the world and the
        // recorded casts must start fresh.
        Reset();
        PlayerController* pc = MakeLocal(c.nCamp, {Skill(kHero, c.nJoystick, c.nOp), Skill(kLittle, 1, 1), Skill(kBig, 1, 1)});
        pc->MoveSkillIndicator(0, 1, 0);
        AnswerModels();
        // Kinds 8 and 9 make no indicator, but the slot is still remembered as aimed, and their
        // release casts at the pawn.
        EXPECT_EQ(pc->CurIndicatorIndex(), 0) << "aimed, with or without an indicator";
        Frame();
        // The second argument tells a released drag (false), which uses the aimed point, from a
        // tap (true), which searches for a target itself.
        pc->CastSkillByIndex(0, false);
        ASSERT_EQ(casts.size(), 1u);
        EXPECT_EQ(casts[0].nSkillID, kHero);
        EXPECT_EQ(casts[0].nTargetID, c.nWantTarget);
        ExpectVec(casts[0].vec, c.want);
        EXPECT_EQ(pc->CurIndicator(), nullptr) << "the release ends the aim";
        EXPECT_EQ(pc->CurIndicatorIndex(), -1);

        // The same cast seen from the server's side: the expected z is looked for in Dy and the
        // expected height in Dz.
        const GameMsg::MsgSkillActive msg = Encoded(7, casts[0]);
        EXPECT_EQ(msg.IdUser, 7u);
        EXPECT_EQ(msg.IdTarget, c.nWantTarget);
        EXPECT_EQ(msg.Idskill, static_cast<uint32_t>(kHero));
        EXPECT_NEAR(msg.Dx, c.want.x, 1e-4f);
        EXPECT_NEAR(msg.Dy, c.want.z, 1e-4f) << "the server's plane is x, y";
        EXPECT_NEAR(msg.Dz, c.want.y, 1e-4f);
        EXPECT_EQ(msg.Action, GameMsg::MsgSkillActive::ACTION_SKILL);
    }
}

TEST_F(Aiming, EachJoystickTypeMakesItsIndicatorScaledByTheRow) {
    struct Case {
        const char* strName;
        int nJoystick;
        const char* szTemplate;
        Vector3 wantScale;
        bool (*isKind)(SkillIndicator*);
    };
    // These three accept a derived class as well, which is enough to tell the special kinds apart.
    auto Sector = [](SkillIndicator* p) { return dynamic_cast<Engine::SkillIndicatorSector*>(p) != nullptr; };
    auto Line = [](SkillIndicator* p) { return dynamic_cast<Engine::LineSkillIndicator*>(p) != nullptr; };
    auto Curve = [](SkillIndicator* p) { return dynamic_cast<Engine::CurveSkillIndicator*>(p) != nullptr; };
    // An exact type match is needed here: the sector, line and curve kinds are SkillIndicators
    // too, so a dynamic_cast would accept them and prove nothing.
    auto Plain = [](SkillIndicator* p) {
        return typeid(*p) == typeid(SkillIndicator);
    };
    // Range 600, Size 150, Angle 500.
    const Case kCases[] = {
        {"sector", 0, "SkillInput/Indicator/SectorialIndicator_60", Vector3(1.5f, 1.5f, 1.5f), Sector},
        {"arrow", 1, "SkillInput/Indicator/ArrowIndicator", Vector3(1.5f, 1, 6), Line},
        {"area", 2, "SkillInput/Indicator/CircleIndicator", Vector3(3, 3, 3), Plain},
        {"area point", 3, "SkillInput/Indicator/CirclePointIndicator", Vector3(3, 3, 3), Plain},
        {"circle", 4, "SkillInput/Indicator/CircleIndicator", Vector3(3, 3, 3), Plain},
        {"double arrow", 5, "SkillInput/Indicator/DoubleArrowIndicator", Vector3(1.5f, 1, 6), Line},
        {"double curve", 6, "SkillInput/Indicator/CurveDoubleIndicator", Vector3(1, 1, 5), Curve},
        {"triple curve", 7, "SkillInput/Indicator/CurveTripleIndicator", Vector3(1, 1, 5), Curve},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        Reset();
        // Size and Range are hundredths of a unit. The arrow is thus 150 / 100 = 1.5 wide and 600
        // / 100 = 6 long, and the circles are scaled to twice the size, 2 * 1.5 = 3.
        Config::ConfigSkillsUnit row = Skill(kHero, c.nJoystick, OP_TARGET, 600, 150);
        row.Angle = 500;
        PlayerController* pc = MakeLocal(0, {row});
        pc->MoveSkillIndicator(0, 0, -1);
        // The indicator exists at once after the drag, before any model has been answered, so its
        // kind, name and scale can be checked without AnswerModels.
        SkillIndicator* p = pc->CurIndicator();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GetName(), c.szTemplate);
        EXPECT_TRUE(c.isKind(p));
        EXPECT_EQ(p->Scale(), c.wantScale);
        EXPECT_EQ(p->tickFunction.TickType, Engine::TickType::Tick_EveryFrame);
        EXPECT_EQ(pc->CurIndicatorPath(), nullptr);
        // Kinds 2 and 3 are placed by the stick instead of turned by it, so a rotation says
        // nothing about them.
        if (c.nJoystick != 2 && c.nJoystick != 3) {
            EXPECT_EQ(p->Rotation(), Quaternion::identity) << "(0, -1) aims at atan2(0, 1) = 0";
        }
        if (auto* pSector = dynamic_cast<Engine::SkillIndicatorSector*>(p)) {
            EXPECT_NEAR(pSector->Angle(), 1.5707964f, 1e-6f);
        }
    }
}

TEST_F(Aiming, PathsComeWithTheirIndicatorAndMoveWithTheCircle) {
    // Path type 2 gives a parabola and type 1 a straight line. The path's speed is in hundredths
    // like the range: 850 becomes 8.5.
    Config::ConfigSkillsUnit row = Skill(kHero, 2, OP_AREA, 500, 100);
    row.JoystickPathType = 2;
    row.JoystickPathBone = "dummy_head_0";
    row.JoystickPathSpeed = 850;
    Config::ConfigSkillsUnit line = Skill(kLittle, 1, OP_DIR);
    line.JoystickPathType = 1;
    PlayerController* pc = MakeLocal(0, {row, line, Skill(kBig, 1, OP_DIR)});
    // Stick y points down the screen, so -0.8 means forward. With a range of 5 units the offset is
    // (0.6 * 5, 0, 0.8 * 5) = (3, 0, 4), measured from the pawn and not from the world's origin.
    pc->MoveSkillIndicator(0, 0.6f, -0.8f);
    auto* pPath = dynamic_cast<Engine::SkillIndicatorParabolaPath*>(pc->CurIndicatorPath());
    ASSERT_NE(pPath, nullptr);
    EXPECT_EQ(pPath->GetName(), "SkillInput/Indicator/ParabolaPath");
    EXPECT_EQ(pPath->Bone(), "dummy_head_0");
    EXPECT_FLOAT_EQ(pPath->Speed(), 8.5f);
    ExpectVec(pc->CurIndicator()->Position(), Vector3(3, 0, 4));
    ExpectVec(pPath->Position(), Vector3(3, 0, 4));
    // Kept aside because the controller lets go of the indicator on a cancel, and the test still
    // has to ask this object whether it was recycled.
    SkillIndicator* pFirst = pc->CurIndicator();
    pc->MoveSkillIndicator(0, -1, 0);
    EXPECT_EQ(pc->CurIndicator(), pFirst) << "the same hold keeps its indicator";
    ExpectVec(pPath->Position(), Vector3(-5, 0, 0));

    pc->MoveToCancelRect(true);
    // The cancel colour is read from the model's material, so the model has to be there before
    // ColorOf is asked.
    AnswerModels();
    EXPECT_TRUE(pFirst->InCancelRect());
    EXPECT_TRUE(pPath->InCancelRect());
    EXPECT_EQ(ColorOf(pFirst), ConstDefine::COLOR_INDICATOR_CANNOTCAST);
    pc->CancelSkillByIndex(0);
    EXPECT_TRUE(casts.empty()) << "a cancel sends nothing";
    EXPECT_TRUE(pFirst->Recycled());
    EXPECT_TRUE(pPath->Recycled());

    // The little skill has been given no charges here and can still be aimed: being unable to cast
    // does not stop the drag. Its row has path type 1, so a line must replace the parabola of the
    // cancelled aim.
    pc->MoveSkillIndicator(1, 1, 0);
    EXPECT_NE(dynamic_cast<Engine::SkillIndicatorLinePath*>(pc->CurIndicatorPath()), nullptr);
}

TEST_F(Aiming, ADragOnAnotherSlotMakesThatSlotsIndicator) {
    Config::ConfigSkillsUnit arrow = Skill(kHero, 1, OP_DIR);
    arrow.JoystickMapBlock = 1;
    arrow.JoystickPathType = 1;
    Config::ConfigSkillsUnit area = Skill(kLittle, 2, OP_AREA, 500, 150);
    PlayerController* pc = MakeLocal(0, {arrow, area, Skill(kBig, 0, OP_TARGET, 600, 300)});
    // One charge for the mount's little skill. Without it the release in slot 1 at the end would
    // be refused and no cast recorded.
    pc->GetPlayer()->GetPlayerState()->SetAttribute(Engine::GamePlayerState::kAttrLittleNum, 1);
    pc->MoveSkillIndicator(0, 1, 0);
    auto* pArrow = dynamic_cast<Engine::LineSkillIndicator*>(pc->CurIndicator());
    ASSERT_NE(pArrow, nullptr);
    EXPECT_EQ(pArrow->BlockByMapActor(), 1);
    Engine::SkillIndicatorPath* pLine = pc->CurIndicatorPath();
    ASSERT_NE(pLine, nullptr);

    // There is no release or cancel in between: the drag on slot 1 itself has to put away the
    // arrow and its line, or they would stay behind with nobody left to recycle them.
    pc->MoveSkillIndicator(1, 1, 0);
    SkillIndicator* pArea = pc->CurIndicator();
    ASSERT_NE(pArea, nullptr);
    // Checks the exact class, because a leftover arrow is a SkillIndicator as well and would pass
    // a looser test.
    EXPECT_EQ(typeid(*pArea), typeid(SkillIndicator)) << "the area row's own kind";
    EXPECT_EQ(pArea->Scale(), Vector3(3, 3, 3));
    EXPECT_EQ(pArea->BlockByMapActor(), 0);
    ExpectVec(pArea->Position(), Vector3(5, 0, 0));
    EXPECT_EQ(pc->CurIndicatorPath(), nullptr) << "the area row draws no path";
    EXPECT_TRUE(pArrow->Recycled());
    EXPECT_TRUE(pLine->Recycled());
    EXPECT_EQ(pc->CurIndicatorIndex(), 1);
    Frame();
    pc->CastSkillByIndex(1, false);
    ASSERT_EQ(casts.size(), 1u);
    EXPECT_EQ(casts[0].nSkillID, kLittle);
    // The indicator's position is an offset, the cast a world point: (10, 0, 10) + (5, 0, 0) =
    // (15, 0, 10).
    ExpectVec(casts[0].vec, kPawn + Vector3(5, 0, 0));
}

TEST_F(Aiming, JoystickInputIsClampedAndNaNIsAReleasedStick) {
    struct Case { const char* strName; float x, y; Vector3 wantOffset; };
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    const float kInf = std::numeric_limits<float>::infinity();
    // Each axis is clamped on its own to -1..1 and then multiplied by the range of 6. The input
    // (5, -3) becomes (1, -1) and lands at (6, 0, 6), which is farther than 6 from the pawn. A NaN
    // in either axis drops both, so (NaN, 0.5) gives no offset at all.
    const Case kCases[] = {
        {"inside", 0.5f, -0.5f, Vector3(3, 0, 3)},
        {"beyond the rim", 5, -3, Vector3(6, 0, 6)},
        {"infinite", -kInf, kInf, Vector3(-6, 0, -6)},
        {"NaN x", kNaN, 0.5f, Vector3(0, 0, 0)},
        {"NaN y", 1, kNaN, Vector3(0, 0, 0)},
    };
    PlayerController* pc = MakeLocal(0, {Skill(kHero, 2, OP_AREA, 600), Skill(kLittle, 1, OP_DIR)});
    // The rows share one hold without a Reset. The NaN rows therefore also show that the offset of
    // the row before is not left standing.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        pc->MoveSkillIndicator(0, c.x, c.y);
        ASSERT_NE(pc->CurIndicator(), nullptr);
        ExpectVec(pc->CurIndicator()->Position(), c.wantOffset);
    }
    pc->MoveSkillIndicator(1, kNaN, kNaN);  // a turning kind at rest aims along its default
    ASSERT_NE(pc->CurIndicator(), nullptr);
    // A NaN angle would spread into the quaternion's components, so it is enough to require that
    // the four are finite; the direction itself is not checked.
    const Quaternion rot = pc->CurIndicator()->Rotation();
    EXPECT_TRUE(std::isfinite(rot.x) && std::isfinite(rot.y) && std::isfinite(rot.z) && std::isfinite(rot.w));
}

TEST_F(Aiming, OnlyTheLocalControllerAimsAndCasts) {
    // MakeLocal adds the three skill ids, but only the hero's row is put, which leaves slot 2 with
    // an id and no row for the last check.
    PlayerController* pc = MakeLocal(0, {Skill(kHero, 1, OP_DIR)});
    Engine::Player* pOther = MakePlayer(8, 1, Vector3(20, 0, 20));
    PlayerController* pOtherPc = pOther->GetPlayerController();
    pOtherPc->AddSkill(static_cast<uint32_t>(kHero));
    // Player 8 has the same hero skill, so what stops the aim and both forms of cast is that its
    // controller is not the local one.
    pOtherPc->MoveSkillIndicator(0, 1, 0);
    EXPECT_EQ(pOtherPc->CurIndicatorIndex(), -1);
    pOtherPc->CastSkillByIndex(0, false);
    pOtherPc->CastSkillByIndex(0, true);
    EXPECT_TRUE(casts.empty());
    // A slot without a skill row does nothing either.
    pc->MoveSkillIndicator(2, 1, 0);
    EXPECT_EQ(pc->CurIndicatorIndex(), -1);
}

TEST_F(Aiming, SmartCastSearchRadiusAndTies) {
    struct Case { const char* strName; int nRange; float fDistance; bool bFound; };
    // Enemies stand 0.1 inside and 0.1 outside the radius, which pins it from both sides. The
    // search reaches beyond the skill's range: by 3 units at range 3 and by 2 at range 5.
    const Case kCases[] = {
        {"no range: radius 10", 0, 9.9f, true},   {"no range: not at 10.1", 0, 10.1f, false},
        {"range 3: radius 6", 300, 5.9f, true},   {"range 3: not at 6.1", 300, 6.1f, false},
        {"range 5: radius 7", 500, 6.9f, true},   {"range 5: not at 7.1", 500, 7.1f, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        Reset();
        PlayerController* pc = MakeLocal(0, {Skill(kHero, 1, OP_TARGET, c.nRange)});
        const Vector3 enemy = kPawn + Vector3(0, 0, c.fDistance);
        MakePlayer(8, 1, enemy);
        MakePlayer(9, 0, kPawn + Vector3(0, 0, 1));  // a team mate right beside: never a target
        // With range 3 and the enemy at 6.1 nothing is found, and the cast goes to (10, 0, 13).
        // With range 0 the same fallback gives the pawn's own position.
        pc->CastSkillByIndex(0, true);
        ASSERT_EQ(casts.size(), 1u);
        // Without a target the cast goes Range ahead along the controller's facing (+z).
        ExpectVec(casts[0].vec, c.bFound ? enemy : kPawn + Vector3(0, 0, c.nRange * 0.01f));
    }

    // Two enemies at exactly the same distance: the one earlier in the pawn list.
    Reset();
    PlayerController* pc = MakeLocal(0, {Skill(kHero, 1, OP_TARGET, 500), Skill(kLittle, 1, OP_AREASUMMON)});
    // Both stand 3 units away, on opposite sides, so distance cannot decide and the order of
    // creation does.
    Engine::Player* pFirst = MakePlayer(8, 1, kPawn + Vector3(3, 0, 0));
    Engine::Player* pSecond = MakePlayer(9, 1, kPawn + Vector3(-3, 0, 0));
    // The first argument is the search radius in units. The second forces a new search; with false
    // a living target inside the radius is kept.
    pc->CheckEnemy(5, false);
    EXPECT_EQ(pc->EnemyTarget(), pFirst->GetPawn());
    // A kept target within the radius stays, even with a nearer enemy; once out of it, a new search.
    Engine::Player* pNear = MakePlayer(10, 1, kPawn + Vector3(0, 0, 1));
    pc->CheckEnemy(5, false);
    EXPECT_EQ(pc->EnemyTarget(), pFirst->GetPawn());
    pc->CheckEnemy(5, true);
    EXPECT_EQ(pc->EnemyTarget(), pNear->GetPawn()) << "redirect searches anew";
    // At 8 units the target is outside the radius of 5 and is dropped. The new search finds the
    // two at 3 units again, and the tie goes to the earlier one as before.
    pNear->GetPawn()->SetLocation(kPawn + Vector3(0, 0, 8));
    pc->CheckEnemy(5, false);
    EXPECT_EQ(pc->EnemyTarget(), pFirst->GetPawn());
    pFirst->GetPlayerState()->SetHealth(0);
    pc->CheckEnemy(5, false);
    EXPECT_EQ(pc->EnemyTarget(), pSecond->GetPawn()) << "a dead target is not kept";

    // A summon aims one unit ahead, whoever is around.
    pc->GetPlayer()->GetPlayerState()->SetAttribute(Engine::GamePlayerState::kAttrLittleNum, 1);
    // The kept enemy stands 3 units away at (7, 0, 10), yet the summon goes to (10, 0, 11), and
    // not to that enemy.
    pc->CastSkillByIndex(1, true);
    ASSERT_EQ(casts.size(), 1u);
    ExpectVec(casts[0].vec, kPawn + Vector3(0, 0, 1));
}

// Automatic targeting goes only for what the player can see: an enemy hidden in grass, cloaked
// away from our players or a ghost is passed over for a farther one in the open.
TEST_F(Aiming, SmartCastPassesOverHiddenEnemies) {
    // A handle of 0 means that no state is added; the grass row hides its enemy through the map
    // alone.
    struct Case { const char* strName; bool bGrass; int nHandle; };
    const Case kCases[] = {{"in grass, out of every view", true, 0}, {"cloaked", false, 3}, {"ghost", false, 5}};
    // Out of the local pawn's sight (2 units), both in reach (8), the hidden one the nearer.
    const Vector3 hidden(10.5f, 0, 14.5f), open(15.5f, 0, 10.5f);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        Reset();
        std::vector<std::string> rows(16, std::string(16, '.'));
        if (c.bGrass) {
            // Grass in columns 9 to 11 of rows 13 to 15, a patch of 3 by 3 cells whose middle cell
            // holds the hidden enemy at (10.5, 14.5).
            for (int z = 13; z <= 15; ++z) rows[static_cast<size_t>(z)].replace(9, 3, "\"\"\"");
        }
        ASSERT_TRUE(LoadMap(rows));
        PlayerController* pc = MakeLocal(0, {Skill(kHero, 1, OP_TARGET)});
        Engine::Player* pHidden = MakePlayer(8, 1, hidden);
        Engine::Player* pOpen = MakePlayer(9, 1, open);
        AnswerModels();
        if (c.nHandle != 0) {
            Config::ConfigStatesUnit state;
            state.Id = 1;
            state.HandleType = c.nHandle;
            pHidden->GetPawn()->TakeAddState(1, 5, &state);
        }
        for (int i = 0; i < 20; ++i) Frame();  // past the first half second in the grass
        // This must hold before the cast is worth checking: with the nearer enemy still visible,
        // the rest would not test the passing over.
        ASSERT_EQ(pHidden->GetPawn()->GetPawnRenderType(), Engine::RenderType::HIDE);
        EXPECT_FALSE(pHidden->GetPawn()->CanBeSearchEnemy());
        EXPECT_TRUE(pOpen->GetPawn()->CanBeSearchEnemy());
        pc->CastSkillByIndex(0, true);
        ASSERT_EQ(casts.size(), 1u);
        ExpectVec(casts[0].vec, pOpen->GetPawn()->Position());
    }
}

// A direction cast is level: an enemy in the air (jumping, flung) does not tilt it.
TEST_F(Aiming, ADirectionCastAtARaisedEnemyIsLevel) {
    PlayerController* pc = MakeLocal(0, {Skill(kHero, 1, OP_DIR)});
    Engine::Player* pEnemy = MakePlayer(8, 1, kPawn + Vector3(0, 0, 3));
    AnswerModels();
    // Raised by 1.5 units after the models are there, so the plain difference to the pawn would be
    // (0, 1.5, 3).
    pEnemy->GetPawn()->SetLocation(kPawn + Vector3(0, 1.5f, 3));
    pc->CastSkillByIndex(0, true);
    ASSERT_EQ(casts.size(), 1u);
    EXPECT_EQ(casts[0].nTargetID, 0u);
    // A tap's direction is the difference to the enemy with its height dropped. It is not
    // shortened to length 1, unlike the direction of a drag, so the receiver gets a vector of
    // length 3.
    ExpectVec(casts[0].vec, Vector3(0, 0, 3));
    EXPECT_EQ(Encoded(7, casts[0]).Dz, 0.f) << "the server's height";
}

TEST_F(Aiming, CooldownsGateTheHeroSlot) {
    // Sets the player up by hand, because MakeLocal already synchronises the hero cooldown and
    // this test begins before any synchronisation.
    PutSkills({Skill(kHero, 1, OP_DIR), Skill(kLittle, 1, OP_DIR), Skill(kBig, 1, OP_DIR)});
    Engine::Player* p = MakePlayer(7, 0, kPawn);
    PlayerController* pc = p->GetPlayerController();
    for (int nId : {kHero, kLittle, kBig}) pc->AddSkill(static_cast<uint32_t>(nId));
    pc->AddSkill(80000000);  // not a castable id
    // A skill added twice must not take a second slot: the command below still carries the three
    // ids in slot order.
    pc->AddSkill(static_cast<uint32_t>(kHero));
    pc->SyncSkill();
    const auto info = Commands("CmdSkillInfo");
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(Num(info[0].args[1]), kHero);
    EXPECT_EQ(Num(info[0].args[2]), kLittle);
    EXPECT_EQ(Num(info[0].args[3]), kBig);

    // Before the first synchronisation the hero slot waits; the failure is shown.
    EXPECT_FLOAT_EQ(pc->GetSkillCD(static_cast<uint32_t>(kHero)), 999999.f);
    pc->CastSkillByIndex(0, false);
    EXPECT_TRUE(casts.empty());
    const auto fails = Commands("CmdCastSkillFail");
    ASSERT_EQ(fails.size(), 1u);
    EXPECT_EQ(Num(fails[0].args[1]), 7);
    EXPECT_EQ(Num(fails[0].args[2]), 0);

    // After any synchronisation a skill without an entry is ready.
    pc->SyncSkillCD(81000999, 5000);
    EXPECT_FLOAT_EQ(pc->GetSkillCD(static_cast<uint32_t>(kHero)), 0.f);
    EXPECT_EQ(pc->HeroSkillID(), 81000999u);
    EXPECT_TRUE(pc->CheckCanCastSkill(0, false));

    pc->SyncSkillCD(static_cast<uint32_t>(kHero), 2000);
    EXPECT_FALSE(pc->CheckCanCastSkill(0, false));
    EXPECT_NEAR(pc->GetHeroSkillCD(), 2.f, 1e-4f);
    const auto cds = Commands("CmdSyncSkillCD");
    // Must stop the test here, since back() on an empty list is undefined.
    ASSERT_FALSE(cds.empty());
    EXPECT_EQ(Num(cds.back().args[1]), kHero);
    EXPECT_EQ(Num(cds.back().args[2]), 2000);
    // Ten frames of 0.25 s pass the 2 s cooldown with half a second to spare, so rounding at the
    // edge does not matter.
    for (int i = 0; i < 10; ++i) Frame(0.25f);  // 2.5 s of unscaled time
    EXPECT_TRUE(pc->CheckCanCastSkill(0, false));
    pc->SyncSkillCD(static_cast<uint32_t>(kHero), 0);
    EXPECT_TRUE(pc->CheckCanCastSkill(0, false)) << "a cooldown of 0 ms is over at once";

    // A derived hero skill is only shown; the hero skill stays the one last synchronised.
    pc->SyncSkillCD(181000101, 3000);
    EXPECT_EQ(pc->HeroSkillID(), static_cast<uint32_t>(kHero));
    EXPECT_EQ(Num(Commands("CmdSyncSkillCD").back().args[1]), 181000101);

    // The mount's slots follow the battle state; other slots are always castable.
    EXPECT_FALSE(pc->CheckCanCastSkill(1, false));
    p->GetPlayerState()->SetAttribute(Engine::GamePlayerState::kAttrLittleNum, 2);
    EXPECT_TRUE(pc->CheckCanCastSkill(1, false));
    // The maximum has to be above the current anger for the big slot to be closed.
    static_cast<Engine::GamePlayerState*>(p->GetPlayerState())->BigSkillAngryMax = 100;
    EXPECT_FALSE(pc->CheckCanCastSkill(2, false));
    SetAnger(pc, 100, 100);
    EXPECT_TRUE(pc->CheckCanCastSkill(2, false));
    EXPECT_TRUE(pc->CheckCanCastSkill(3, true));

    // Another participant's hero slot is gated by its own synchronised hero skill.
    Engine::Player* pOther = MakePlayer(8, 1, Vector3(0, 0, 0));
    PlayerController* pOtherPc = pOther->GetPlayerController();
    // Counted beforehand, so that the check at the end sees whether the other player's
    // synchronisation added a command.
    const size_t nShown = Commands("CmdSyncSkillCD").size();
    pOtherPc->SyncSkillCD(81000202, 4000);
    // No skill was added for player 8, so its slot 0 can be closed only by the synchronised
    // 81000202 with its 4 seconds.
    EXPECT_FALSE(pOtherPc->CheckCanCastSkill(0, false));
    EXPECT_EQ(Commands("CmdSyncSkillCD").size(), nShown) << "only the local player's cooldowns are shown";
}

TEST_F(Aiming, TickColoursTheAimAndDeathHidesIt) {
    Config::ConfigSkillsUnit big = Skill(kBig, 1, OP_DIR);
    big.JoystickPathType = 1;
    PlayerController* pc = MakeLocal(0, {Skill(kHero, 1, OP_DIR), Skill(kLittle, 1, OP_DIR), big});
    pc->MoveSkillIndicator(2, 1, 0);
    AnswerModels();
    Frame();
    SkillIndicator* pIndicator = pc->CurIndicator();
    Engine::SkillIndicatorPath* pPath = pc->CurIndicatorPath();
    ASSERT_NE(pIndicator, nullptr);
    ASSERT_NE(pPath, nullptr);
    EXPECT_FALSE(pIndicator->CanCast()) << "no anger yet";
    EXPECT_EQ(ColorOf(pIndicator), ConstDefine::COLOR_INDICATOR_CANNOTCAST);
    EXPECT_EQ(ColorOf(pPath), ConstDefine::COLOR_INDICATOR_CANNOTCAST);
    // Anger is raised and the maximum lowered to meet it. The colours change in the Frame that
    // follows, not at this call.
    SetAnger(pc, 50, 50);
    Frame();
    EXPECT_EQ(ColorOf(pIndicator), ConstDefine::COLOR_INDICATOR_CANCAST);
    EXPECT_EQ(ColorOf(pPath), ConstDefine::COLOR_INDICATOR_CANCAST);

    pc->TakeDead(3);
    EXPECT_FALSE(pIndicator->gameObj()->activeSelf());
    EXPECT_FALSE(pPath->gameObj()->activeSelf());

    // A paused world takes the indicator away; the aim that named it is harmless afterwards.
    pWorld->PauseWorld();
    EXPECT_EQ(pc->CurIndicator(), nullptr);
    EXPECT_EQ(pc->CurIndicatorPath(), nullptr);
    Frame();
    pc->MoveToCancelRect(true);
    pc->CancelSkillByIndex(2);
    EXPECT_EQ(pc->CurIndicatorIndex(), -1);
}

// What the run's figures say of the aim: an indicator counts as shown once its template is
// there (a drag whose template never comes shows nothing), a release with an indicator is an
// aimed cast, a tap is not, and a release in the cancel area cancels the shown indicator only.
TEST_F(Aiming, TheRunCountsShownCancelledAndAimedIndicators) {
    PlayerController* pc = MakeLocal(0, {Skill(kHero, 0, OP_DIR), Skill(kLittle, 2, OP_AREA), Skill(kBig, 9, OP_INST)});
    // Three charges cover the release and the later tap on slot 1; without charges both would be
    // refused.
    pc->GetPlayer()->GetPlayerState()->SetAttribute(Engine::GamePlayerState::kAttrLittleNum, 3);
    // The report is shared by the whole process and may already hold counts from other tests, so
    // the checks use differences and not totals.
    Engine::RunReport& report = Engine::RunReport::Instance();
    auto Counts = [&report]() {
        return std::vector<int>{report.Counted("indicator shown"), report.Counted("aimed cast"), report.Counted("indicator cancelled")};
    };
    // Returns the growth since the snapshot, in the order shown, aimed, cancelled.
    auto Added = [&Counts](const std::vector<int>& before) {
        std::vector<int> now = Counts();
        for (size_t i = 0; i < now.size(); ++i) now[i] -= before[i];
        return now;
    };

    std::vector<int> before = Counts();
    pc->MoveSkillIndicator(1, 0.5f, 0);  // the template is not there yet
    // A second move of the same hold, still without a template. It must not lead to a second count
    // when the template arrives.
    pc->MoveSkillIndicator(1, 0.6f, 0);
    EXPECT_EQ(Added(before), (std::vector<int>{0, 0, 0}));
    AnswerModels();
    EXPECT_EQ(Added(before), (std::vector<int>{1, 0, 0})) << "shown once, when the template came";
    pc->CastSkillByIndex(1, false);
    EXPECT_EQ(Added(before), (std::vector<int>{1, 1, 0}));
    ASSERT_EQ(casts.size(), 1u);

    before = Counts();
    pc->MoveSkillIndicator(0, 1, 0);
    AnswerModels();
    pc->MoveToCancelRect(true);
    pc->CancelSkillByIndex(0);
    EXPECT_EQ(Added(before), (std::vector<int>{1, 0, 1}));
    pc->CancelSkillByIndex(0);  // nothing aimed any more
    pc->CastSkillByIndex(1, true);
    EXPECT_EQ(Added(before), (std::vector<int>{1, 0, 1})) << "a tap is no aimed cast";
    EXPECT_EQ(casts.size(), 2u);

    before = Counts();
    // The slot is aimed but has no indicator, so cancelling it must leave both the shown and the
    // cancelled figure alone.
    pc->MoveSkillIndicator(2, 1, 0);  // a kind without an indicator: aimed, nothing shown
    pc->CancelSkillByIndex(2);
    // No AnswerModels follows: the reused sector already has its model and is counted as shown
    // right away.
    pc->MoveSkillIndicator(0, 1, 0);  // the pooled sector comes back with its scene object
    pc->CastSkillByIndex(0, false);
    EXPECT_EQ(Added(before), (std::vector<int>{1, 1, 0}));

    before = Counts();
    pc->MoveSkillIndicator(0, 0, 1);  // the hero skill waits for its cooldown: no cast at all
    // The cooldown starts while the stick is held. The release is refused, so the indicator was
    // shown but no aimed cast is added.
    pc->SyncSkillCD(static_cast<uint32_t>(kHero), 5000);
    pc->CastSkillByIndex(0, false);
    EXPECT_EQ(Added(before), (std::vector<int>{1, 0, 0}));
}

}  // namespace
