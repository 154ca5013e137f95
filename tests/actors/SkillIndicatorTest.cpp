/*
 * Checks the circle, arrow, sector and foot ring shown while a skill is aimed. An indicator keeps
 * its position and rotation relative to the local pawn, and its tick turns them into what is
 * shown, mirrored for camp 1. Once BlockByMapActor has set a mode, the tick also fills a mask mesh
 * from the map elements near the aim. Tests load a map from text rows, spawn through the pool, set
 * scale, mode and aim, tick once and read the transform, colour or mask corners. EndFX has to undo
 * all of this state, because the next spawn gets the same object.
 */
#include "actors/SkillIndicator.h"

#include <gtest/gtest.h>

#include <array>

#include "actors/CombinedMesh.h"
#include "actors/LineSkillIndicator.h"
#include "actors/SkillFootIndicator.h"
#include "actors/SkillIndicatorSector.h"
#include "platform/engine/Mesh.h"
#include "platform/engine/Transform.h"
#include "support/AimWorld.h"
#include "support/MathExpect.h"

namespace {

using Engine::ConstDefine;
using Engine::LineSkillIndicator;
using Engine::SkillIndicator;
using Engine::SkillIndicatorSector;
using Platform::Quaternion;
using Platform::Vector3;

// BlockByMapActor takes the mode as an int. 0 means no mask, which is what an ended indicator goes
// back to.
constexpr int kNormal = static_cast<int>(Engine::BLOCKBYMAPACTOR_LINEMODE::NORMAL);
constexpr int kIndependent = static_cast<int>(Engine::BLOCKBYMAPACTOR_LINEMODE::INDEPENDENT);
// The aim that turns forward to +x, as a joystick pushed right gives it.
const Quaternion kAimRight = Quaternion::AngleAxis(-90.f, Vector3::down);

class Indicators : public ActorTest::AimWorld {
protected:
    template <class T>
    T* Spawn(const std::string& strName) {
        // Ending an indicator sets its ticking to none, so one taken from the pool has to be
        // switched on again. The model is answered here as well; tests that need the time before
        // it arrives call SpawnActor themselves.
        T* p = pWorld->SpawnActor<T>(strName, Vector3::zero, Quaternion::identity);
        p->SetTick(Engine::TickType::Tick_EveryFrame);
        AnswerModels();
        return p;
    }
    // The place of the shown object in the world. Position() on the actor is the offset from the
    // pawn, so the two differ once a tick has run.
    static Vector3 ObjectPos(const Engine::GameActor* p) { return p->gameObj()->transform()->position(); }
    static void ExpectVec(const Vector3& got, const Vector3& want) {
        EXPECT_NEAR(got.x, want.x, 1e-4f);
        EXPECT_NEAR(got.y, want.y, 1e-4f);
        EXPECT_NEAR(got.z, want.z, 1e-4f);
    }
    // The quad in slot nSlot of a mask: its four corners.
    static std::vector<Vector3> Quad(const Engine::CombinedMesh* pMesh, int nSlot) {
        // Each slot owns four vertices in a row, so slot 2 starts at vertex 8.
        const auto& v = pMesh->Verts();
        return {v[nSlot * 4], v[nSlot * 4 + 1], v[nSlot * 4 + 2], v[nSlot * 4 + 3]};
    }
    static int UsedQuads(const Engine::CombinedMesh* pMesh) {
        // The mesh may have more slots than marks, so only those in use are counted.
        int n = 0;
        for (int i = 0; i < pMesh->QuadSlots(); ++i) n += pMesh->IsQuadUsed(i) ? 1 : 0;
        return n;
    }
};

// Easing applies while the squared distance is below 2, about 1.41 units. The three steps have
// squared distances of 200, 1 and 4, so the only one that eases is the middle one.
TEST_F(Indicators, FollowsThePawnEasedWhenCloseAndJumpsWhenFar) {
    Engine::Player* pLocal = MakePlayer(7, 0, Vector3(10, 0, 10));
    auto* pCircle = Spawn<SkillIndicator>("SkillInput/Indicator/CircleIndicator");
    pCircle->Tick(0.033f);
    ExpectVec(ObjectPos(pCircle), Vector3(10, 0, 10));  // 200 squared units away: jumps
    EXPECT_EQ(pCircle->Position(), Vector3::zero) << "the logical position stays the local offset";

    pLocal->GetPawn()->SetLocation(Vector3(11, 0, 10));
    pCircle->Tick(0.033f);
    ExpectVec(ObjectPos(pCircle), Vector3(10.618f, 0, 10));  // 1 unit: 0.618 of the way
    pLocal->GetPawn()->SetLocation(Vector3(12.618f, 0, 10));
    pCircle->Tick(0.033f);
    ExpectVec(ObjectPos(pCircle), Vector3(12.618f, 0, 10));  // 2 units: squared 4 is not below 2
}

TEST_F(Indicators, MirroredCampTurnsWhatIsShownAndWhatIsCast) {
    struct Case { const char* strName; uint32_t nCamp; Vector3 wantCircle; Vector3 wantForward; };
    // The offset (3, 0, -2) is added to the pawn at (10, 0, 10) for camp 0, giving (13, 0, 8).
    // Camp 1 subtracts it and gets (7, 0, 12).
    const Case kCases[] = {
        {"camp 0 sees the map as it is", 0, Vector3(13, 0, 8), Vector3(1, 0, 0)},
        {"camp 1 sees it turned by half a turn", 1, Vector3(7, 0, 12), Vector3(-1, 0, 0)},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        Reset();
        MakePlayer(7, c.nCamp, Vector3(10, 0, 10));
        auto* pCircle = Spawn<SkillIndicator>("SkillInput/Indicator/CircleIndicator");
        pCircle->SetLocation(Vector3(3, 0, -2));
        pCircle->Tick(0.033f);
        ExpectVec(ObjectPos(pCircle), c.wantCircle);
        // What is cast must land where the circle is drawn, so the skill position has to go
        // through the same half turn. The arrow's rotation is checked in the same way below.
        ExpectVec(pCircle->GetSkillPos(), c.wantCircle);

        auto* pArrow = Spawn<LineSkillIndicator>("SkillInput/Indicator/ArrowIndicator");
        pArrow->SetRotation(kAimRight);
        pArrow->Tick(0.033f);
        ExpectVec(pArrow->gameObj()->transform()->forward(), c.wantForward);
        ExpectVec(pArrow->GetSkillRot() * Vector3::forward, c.wantForward);
    }
}

TEST_F(Indicators, ColourFollowsCastabilityAndCancelAreaAndSurvivesTheModelLoad) {
    MakePlayer(7, 0, Vector3(0, 0, 0));
    auto* pIndicator = pWorld->SpawnActor<SkillIndicator>("SkillInput/Indicator/CircleIndicator", Vector3::zero,
                                                          Quaternion::identity);
    // There is no material to colour yet. The flag has to be remembered and applied when the model
    // arrives.
    pIndicator->SetCanCast(false);  // before the model arrived
    AnswerModels();
    EXPECT_EQ(ColorOf(pIndicator), ConstDefine::COLOR_INDICATOR_CANNOTCAST);
    pIndicator->SetCanCast(true);
    EXPECT_EQ(ColorOf(pIndicator), ConstDefine::COLOR_INDICATOR_CANCAST);
    pIndicator->MoveToCancelRect(true);
    EXPECT_EQ(ColorOf(pIndicator), ConstDefine::COLOR_INDICATOR_CANNOTCAST);
    pIndicator->MoveToCancelRect(false);
    EXPECT_EQ(ColorOf(pIndicator), ConstDefine::COLOR_INDICATOR_CANCAST);

    // The same value again does not touch the material.
    const Platform::Color marker(0.5f, 0.5f, 0.5f, 1);
    // A colour the indicator never sets itself. If setting an unchanged flag wrote the material
    // again, the marker would be gone.
    pIndicator->gameObj()->GetComponentInChildren<Platform::Renderer>()->material()->SetColor(ConstDefine::COLOR_ID, marker);
    pIndicator->SetCanCast(true);
    pIndicator->MoveToCancelRect(false);
    EXPECT_EQ(ColorOf(pIndicator), marker);

    // Ending puts it back to castable for its next life in the pool.
    pIndicator->SetCanCast(false);
    pIndicator->MoveToCancelRect(true);
    // Both flags are set to their bad values first, so the checks show that ending resets each of
    // them and the colour.
    pIndicator->EndFX();
    EXPECT_TRUE(pIndicator->Recycled());
    EXPECT_TRUE(pIndicator->CanCast());
    EXPECT_FALSE(pIndicator->InCancelRect());
    EXPECT_EQ(ColorOf(pIndicator), ConstDefine::COLOR_INDICATOR_CANCAST);
    EXPECT_EQ(pIndicator->tickFunction.TickType, Engine::TickType::Tick_None);
    pIndicator->EndFX();  // a second end of a recycled indicator changes nothing
    // The pool hands the same object out again, which is why leftover flags would show up in the
    // next aim.
    EXPECT_EQ(pWorld->SpawnActor<SkillIndicator>("SkillInput/Indicator/CircleIndicator", Vector3::zero,
                                                 Quaternion::identity),
              pIndicator);
}

TEST_F(Indicators, EndsItselfWithoutLocalPawnAndFallsBackToLocalValues) {
    auto* pCircle = Spawn<SkillIndicator>("SkillInput/Indicator/CircleIndicator");
    pCircle->SetLocation(Vector3(3, 0, -2));
    pCircle->SetRotation(kAimRight);
    // With no pawn to measure from, the getters return the offset and the aim as they were set.
    // The circle ends itself only when the next frame ticks it.
    EXPECT_EQ(pCircle->GetSkillPos(), Vector3(3, 0, -2));
    EXPECT_EQ(pCircle->GetSkillRot(), kAimRight);
    Frame();
    EXPECT_TRUE(pCircle->Recycled());
}

TEST_F(Indicators, ArrowMaskInNormalModeShadesTheArrowBeyondTheFirstElement) {
    // One wall, cell (8, 2), centre (8.5, 2.5); the arrow of length 6 aims along +x on row 2.
    struct Case { const char* strName; float fCentreDistance; bool bMarks; float fFrom; };
    // d is the distance to the element's near side, 0.5 short of its centre. The quad runs from d
    // to the arrow's end at 6: a centre at 3.2 gives 2.7 to 6. Outside this range there is no
    // mark, be it -0.2 behind the origin or 6.2 past the end.
    const Case kCases[] = {
        {"element 3.2 ahead", 3.2f, true, 2.7f},
        {"element 6.4 ahead, its near side inside the arrow", 6.4f, true, 5.9f},
        {"element 0.3 from the origin (d = -0.2)", 0.3f, false, 0},
        {"element 6.7 ahead (d = 6.2)", 6.7f, false, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        Reset();
        ASSERT_TRUE(LoadMap({"............", "............", "........#...", "............", "............"}));
        // The wall stays in its cell and the hero moves, so the distance need not be a whole
        // number of cells.
        const Vector3 origin(8.5f - c.fCentreDistance, 0, 2.5f);
        MakePlayer(7, 0, origin);
        auto* pArrow = Spawn<LineSkillIndicator>("SkillInput/Indicator/ArrowIndicator");
        // The z scale is the arrow's length and the x scale its width, which is why the corners
        // lie 0.5 to either side of the aim.
        pArrow->SetScale(Vector3(1, 1, 6));
        pArrow->BlockByMapActor(kNormal);
        pArrow->SetRotation(kAimRight);
        pArrow->Tick(0.033f);
        const Engine::CombinedMesh* pMesh = pArrow->MaskMesh();
        ASSERT_NE(pMesh, nullptr);
        ASSERT_EQ(UsedQuads(pMesh), c.bMarks ? 1 : 0);
        if (!c.bMarks) continue;
        const std::vector<Vector3> q = Quad(pMesh, 0);
        // The corners run far left, far right, near right, near left as seen along the aim. With
        // the aim along +x, left is +z.
        ExpectVec(q[0], origin + Vector3(6, 0, 0.5f));
        ExpectVec(q[1], origin + Vector3(6, 0, -0.5f));
        ExpectVec(q[2], origin + Vector3(c.fFrom, 0, -0.5f));
        ExpectVec(q[3], origin + Vector3(c.fFrom, 0, 0.5f));
    }
}

TEST_F(Indicators, ArrowMaskInIndependentModeMarksEveryElementInTheBand) {
    // The walls have their centres at (4.5, 2.5) and (6.5, 3.5). The second centre lies exactly on
    // the border of the band and still counts.
    ASSERT_TRUE(LoadMap({"..........", "..........", "....#.....", "......#...", ".........."}));
    MakePlayer(7, 0, Vector3(0.5f, 0, 2.5f));
    auto* pArrow = Spawn<LineSkillIndicator>("SkillInput/Indicator/ArrowIndicator");
    pArrow->SetScale(Vector3(2, 1, 6));  // the band reaches from z 1.5 to 3.5
    pArrow->BlockByMapActor(kIndependent);
    pArrow->SetRotation(kAimRight);
    pArrow->Tick(0.033f);
    const Engine::CombinedMesh* pMesh = pArrow->MaskMesh();
    ASSERT_NE(pMesh, nullptr);
    // Two quads for each element, a mark and a strip. The first element does not hide the second,
    // unlike in normal mode, where one quad covers all that lies behind.
    ASSERT_EQ(UsedQuads(pMesh), 4);
    const Vector3 centres[2] = {Vector3(4.5f, 0, 2.5f), Vector3(6.5f, 0, 3.5f)};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const Vector3& c = centres[i];
        const std::vector<Vector3> mark = Quad(pMesh, 2 * i);  // the 1.1 x 1.1 square
        ExpectVec(mark[0], c + Vector3(-0.55f, 0, 0.55f));
        ExpectVec(mark[2], c + Vector3(0.55f, 0, -0.55f));
        // The strip starts at the element's centre, not at its far side, and is as long as the
        // whole arrow. For the first wall it runs from x 4.5 to 10.5, past the arrow's own end at
        // 6.5.
        const std::vector<Vector3> strip = Quad(pMesh, 2 * i + 1);  // 1.1 wide, the arrow's length behind
        ExpectVec(strip[0], c + Vector3(6, 0, 0.55f));
        ExpectVec(strip[1], c + Vector3(6, 0, -0.55f));
        ExpectVec(strip[2], c + Vector3(0, 0, -0.55f));
        ExpectVec(strip[3], c + Vector3(0, 0, 0.55f));
    }

    // Ending hides and clears the mask; the next life shows it again without a new mesh.
    const Engine::CombinedMesh* pFirst = pMesh;
    // The mesh stays with the pooled arrow, so it must be both hidden and emptied. Otherwise the
    // next aim would open with the old marks.
    pArrow->EndFX();
    EXPECT_FALSE(pFirst->meshRenderer()->enabled());
    EXPECT_EQ(UsedQuads(pFirst), 0);
    EXPECT_EQ(pArrow->BlockByMapActor(), 0);
    auto* pAgain = Spawn<LineSkillIndicator>("SkillInput/Indicator/ArrowIndicator");
    ASSERT_EQ(pAgain, pArrow);
    pAgain->BlockByMapActor(kNormal);
    EXPECT_EQ(pAgain->MaskMesh(), pFirst);
    EXPECT_TRUE(pFirst->meshRenderer()->enabled());
}

TEST_F(Indicators, MaskMaterialIsAskedForOnceAndAppliedWhenItArrives) {
    MakePlayer(7, 0, Vector3(0.5f, 0, 2.5f));
    auto* pArrow = Spawn<LineSkillIndicator>("SkillInput/Indicator/ArrowIndicator");
    // The second call comes while the first load is still open and must not start another one.
    pArrow->BlockByMapActor(kNormal);
    pArrow->BlockByMapActor(kNormal);
    ASSERT_EQ(assets.size(), 1u);
    EXPECT_EQ(assets[0].strBundle, "maskmat");
    EXPECT_EQ(assets[0].nType, Engine::MODEL_LOAD_TYPE_MAPELEMENT);
    EXPECT_FALSE(pArrow->MaskMesh()->meshRenderer()->sharedMaterial()) << "built, but without material until it loads";
    assets[0].fnDone(nullptr);  // a load that brought nothing changes nothing
    EXPECT_FALSE(pArrow->MaskMesh()->meshRenderer()->sharedMaterial());
    auto pMat = std::make_shared<Platform::Material>("maskmat", Platform::Shader::Fallback());
    // The callback is run a second time, now with a material. The empty answer before it must not
    // have used up the request or broken the mesh.
    assets[0].fnDone(pMat);
    EXPECT_EQ(pArrow->MaskMesh()->meshRenderer()->sharedMaterial(), pMat);

    // A sector whose mesh is gone before its material arrives drops the material.
    auto* pSector = Spawn<SkillIndicatorSector>("SkillInput/Indicator/SectorialIndicator_60");
    pSector->BlockByMapActor(kNormal);
    ASSERT_EQ(assets.size(), 2u);
    pSector->Dispose();
    EXPECT_EQ(pSector->MaskMesh(), nullptr);
    // No check follows: the call itself is the test. The answer arrives after Dispose has taken
    // the mesh, so the callback must cope with having nothing to put the material on.
    assets[1].fnDone(pMat);
}

TEST_F(Indicators, SectorShadowsExtendTheEdgesFacingAwayFromTheHero) {
    // The element of cell (5, 5), centre (5.5, 5.5).
    std::vector<std::string> rows(11, "...........");
    rows[5][5] = '#';
    ASSERT_TRUE(LoadMap(rows));
    const Vector3 c(5.5f, 0, 5.5f);
    const Vector3 lt = SkillIndicatorSector::lt, rt = SkillIndicatorSector::rt, rb = SkillIndicatorSector::rb,
                  lb = SkillIndicatorSector::lb;
    struct Case {
        const char* strName;
        Vector3 hero;           // relative to the element's centre
        Quaternion aim;         // towards the element
        std::vector<int> wantIndices;
        std::vector<Vector3> wantPushed;  // corners 4.. relative to the centre
    };
    // Expected place of a shadow corner, with k the corner and r the hero. It moves away from the
    // hero by ten times their distance, but by no less than 10: a corner 3 away moves 30, one 0.5
    // away moves 10. Without that floor, shadows close to the hero would be too short.
    auto Ext = [](const Vector3& k, const Vector3& r) {
        const Vector3 to = r - k;
        return k - (to.sqrMagnitude() > 1 ? to : to.normalized()) * 10.f;
    };
    // From 3 units south every corner is more than 1 away. From 0.6 north the top corners are
    // within 1, so both branches of Ext get used.
    const Vector3 south(0, 0, -3), north(0, 0, 0.6f);
    // The first six indices are the element's own square, with corners 0 to 3 as lt, rt, rb, lb.
    // Each edge facing away from the hero adds six more, so three edges make 24. The missing edge
    // faces the hero: 2-3 from the south, 0-1 from the north. Pushed corners are numbered from 4
    // in the order the edges first use them, so the northern case starts with rt.
    const Case kCases[] = {
        {"hero due south: top and both sides", south, Quaternion::identity,
         {0, 1, 3, 1, 2, 3, 0, 4, 5, 0, 5, 1, 1, 5, 6, 1, 6, 2, 3, 7, 4, 3, 4, 0},
         {Ext(lt, south), Ext(rt, south), Ext(rb, south), Ext(lb, south)}},
        {"hero just north, within a unit of the top corners: pushed out by exactly 10", north,
         Quaternion::AngleAxis(180, Vector3::up),
         {0, 1, 3, 1, 2, 3, 1, 4, 5, 1, 5, 2, 2, 5, 6, 2, 6, 3, 3, 6, 7, 3, 7, 0},
         {Ext(rt, north), Ext(rb, north), Ext(lb, north), Ext(lt, north)}},
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.strName);
        Reset();
        // Reset comes first in each round, so the map has to be loaded again before the hero is
        // placed on it.
        ASSERT_TRUE(LoadMap(rows));
        MakePlayer(7, 0, c + k.hero);
        auto* pSector = Spawn<SkillIndicatorSector>("SkillInput/Indicator/SectorialIndicator_60");
        pSector->SetScale(Vector3(3, 3, 3));  // searches 4.5 around
        pSector->SetParam(std::array{90.f});
        pSector->BlockByMapActor(kNormal);
        pSector->SetRotation(k.aim);
        pSector->Tick(0.033f);
        // The key is row * width + column, here 5 * 11 + 5 = 60. This makes sure that the search
        // reached the element before its shadow is compared.
        ASSERT_TRUE(pTerrain->FoundActors().Contains(5 * 11 + 5));
        const Engine::CombinedMesh* pMesh = pSector->MaskMesh();
        ASSERT_NE(pMesh, nullptr);
        // Only the leading indices are compared, as the buffer may be longer than one element
        // needs.
        std::vector<int> indices(pMesh->Indices().begin(), pMesh->Indices().begin() + k.wantIndices.size());
        EXPECT_EQ(indices, k.wantIndices);
        ExpectVec(pMesh->Verts()[0], c + lt);
        ExpectVec(pMesh->Verts()[2], c + rb);
        for (size_t i = 0; i < k.wantPushed.size(); ++i) {
            SCOPED_TRACE(i);
            ExpectVec(pMesh->Verts()[4 + i], c + k.wantPushed[i]);
        }
        EXPECT_EQ(pMesh->Verts()[8], Vector3::zero) << "eight vertices for one element";
    }
    // The unit push-out: the top-right corner moves 10 straight away from the hero.
    const Vector3 pushed = Ext(rt, north);
    // Checks the expectation helper itself: exactly 10 in length, and the negative dot product
    // shows that the corner moved away from the hero.
    EXPECT_NEAR((pushed - rt).magnitude(), 10.f, 1e-4f);
    EXPECT_LT(Vector3::Dot(pushed - rt, north - rt), 0.f);
}

// The angle is kept in radians and starts at 90 degrees whatever the model name says. An empty
// list leaves it alone; with {60, 10} only the first value counts, as 60 degrees are 1.0471976.
TEST_F(Indicators, SectorAngleComesFromItsParameter) {
    auto* pSector = Spawn<SkillIndicatorSector>("SkillInput/Indicator/SectorialIndicator_60");
    EXPECT_FLOAT_EQ(pSector->Angle(), 1.5707964f);
    pSector->SetParam({});
    EXPECT_FLOAT_EQ(pSector->Angle(), 1.5707964f);
    pSector->SetParam(std::array{60.f, 10.f});
    EXPECT_NEAR(pSector->Angle(), 1.0471976f, 1e-6f);
}

TEST_F(Indicators, FootRingOutlivesAWorldPauseAndAimingIndicatorsDoNot) {
    MakePlayer(7, 0, Vector3(0, 0, 0));
    auto* pRing = Spawn<Engine::SkillFootIndicator>("SkillInput/FootRing");
    auto* pArrow = Spawn<LineSkillIndicator>("SkillInput/Indicator/ArrowIndicator");
    // The ring and the arrow are spawned in the same way, so the difference after the pause comes
    // from their classes alone.
    pWorld->PauseWorld();
    EXPECT_FALSE(pRing->Recycled());
    EXPECT_TRUE(pArrow->Recycled());
}

}  // namespace
