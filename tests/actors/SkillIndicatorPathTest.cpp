/*
 * Checks the two aiming paths that draw from the local pawn to an end given as an offset from it.
 * Each test places both ends, ticks the path and compares the LineRenderer's points with the
 * expected ones. The parabola first takes nine samples of a throw and, when the ends are far
 * enough apart, smooths them into 49 points; the straight line has two. MakePath needs the model
 * answered before it can place the object, and Reset has to come before a new starting point.
 */
#include "actors/SkillIndicatorPath.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine/LineRenderer.h"
#include "platform/engine/Transform.h"
#include "support/AimWorld.h"

namespace {

using Engine::ConstDefine;
using Engine::SkillIndicatorLinePath;
using Engine::SkillIndicatorParabolaPath;
using Platform::Quaternion;
using Platform::Vector3;

class IndicatorPaths : public ActorTest::AimWorld {
protected:
    // The local pawn at begin; the path's end offset brings its end to end.
    template <class T>
    T* MakePath(const Vector3& begin, const Vector3& end, float fSpeed) {
        // The pawn is made only when there is none, so a second path in the same world keeps the
        // first begin. Tests that need another start call Reset first.
        if (Local() == nullptr) MakePlayer(7, 0, begin);
        T* p = pWorld->SpawnActor<T>(std::is_same_v<T, SkillIndicatorLinePath> ? "SkillInput/Indicator/LinePath"
                                                                                : "SkillInput/Indicator/ParabolaPath",
                                     Vector3::zero, Quaternion::identity);
        AnswerModels();
        p->InitPath("", fSpeed);
        // The location is relative to the pawn: from (1, 0, 1) to (4, 0, 5) it is (3, 0, 4). The
        // end therefore moves along when the pawn does.
        p->SetLocation(end - begin);
        p->gameObj()->transform()->SetPosition(end);  // already there: no easing towards it
        return p;
    }
    static Platform::LineRenderer* Line(const Engine::GameActor* p) {
        return p->gameObj()->GetComponent<Platform::LineRenderer>();
    }
    static void ExpectVec(const Vector3& got, const Vector3& want, float fEps = 1e-4f) {
        EXPECT_NEAR(got.x, want.x, fEps);
        EXPECT_NEAR(got.y, want.y, fEps);
        EXPECT_NEAR(got.z, want.z, fEps);
    }
};

TEST_F(IndicatorPaths, ParabolaWorkedExampleRisesToItsApexAndIsSmoothedInto49Points) {
    // Start 1.5 above the ground, end 6 away on the ground, speed 6: t 1, u 8.5, apex at 0.425.
    auto* pPath = MakePath<SkillIndicatorParabolaPath>(Vector3(0, 1.5f, 0), Vector3(6, 0, 0), 6);
    pPath->Tick(0.033f);
    const auto& p = pPath->LinePositions();
    ExpectVec(p[0], Vector3(0, 1.5f, 0));
    // Samples 1 to 3 split the rise evenly. With a fall of 10 t² the apex comes at 8.5 / 20 =
    // 0.425 and lies 8.5² / 40 = 1.80625 above the start.
    const float kRise[3] = {0.425f / 3, 0.425f * 2 / 3, 0.425f};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i + 1);
        const float t = kRise[i];
        ExpectVec(p[static_cast<size_t>(i + 1)], Vector3(6 * t, 1.5f + 8.5f * t - 10 * t * t, 0));
    }
    EXPECT_NEAR(p[3].y, 1.5f + 1.80625f, 1e-4f) << "the apex rise is 1.80625";
    // From the apex 1 - 0.425 = 0.575 of the flight remains, in five steps of 0.115. Four of them
    // are inner samples and the fifth is the end: 3.30625 - 10 * 0.575² = 0.
    for (int j = 1; j <= 4; ++j) {
        SCOPED_TRACE(j + 3);
        const float h = 0.115f * static_cast<float>(j);
        ExpectVec(p[static_cast<size_t>(j + 3)], Vector3(6 * (0.425f + h), 3.30625f - 10 * h * h, 0));
    }
    ExpectVec(p[8], Vector3(6, 0, 0));

    Platform::LineRenderer* pLine = Line(pPath);
    ASSERT_EQ(pLine->positionCount(), 49) << "6 units apart: smoothed";
    const auto& seg = pPath->LineSegments();
    // Eight spans of six points and the last end make 8 * 6 + 1 = 49. Smoothing must keep the
    // samples themselves, so every sixth point is one of them.
    for (int i = 0; i < 9; ++i) ExpectVec(seg[static_cast<size_t>(6 * i)], p[static_cast<size_t>(i)]);
    for (int i = 0; i < 49; ++i) {
        SCOPED_TRACE(i);
        ExpectVec(pLine->GetPosition(i), seg[static_cast<size_t>(i)]);
        if (i > 0) {
            EXPECT_GT(seg[static_cast<size_t>(i)].x, seg[static_cast<size_t>(i - 1)].x) << "moves steadily on";
        }
    }
}

TEST_F(IndicatorPaths, ParabolaTable) {
    struct Case {
        const char* strName;
        Vector3 begin, end;
        float fSpeed;
        int nWantPoints;
    };
    // The point count goes by the horizontal distance: 1 and 1.5 give the nine samples, 4 and 6
    // give 49. The end at (1, 5, 0) is more than 5 away in space but still draws nine.
    const Case kCases[] = {
        // t 0.1, u -29: the seven inner points follow the falling branch; 1 unit draws 9 points.
        {"falls from 3 above, 1 away", Vector3(0, 3, 0), Vector3(1, 0, 0), 10, 9},
        {"1.5 away: no smoothing", Vector3(0, 1, 0), Vector3(0, 0, 1.5f), 3, 9},
        // The end lies above the start: the arc still meets it (signed height).
        {"end 1.5 above the start", Vector3(0, 0, 0), Vector3(6, 1.5f, 0), 6, 49},
        // Still rising when it arrives: sampled evenly, never past the end.
        {"end far above", Vector3(0, 0, 0), Vector3(1, 5, 0), 10, 9},
        {"start and end at different heights off the ground", Vector3(2, 4, 2), Vector3(2, 1, 6), 4, 49},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        Reset();
        auto* pPath = MakePath<SkillIndicatorParabolaPath>(c.begin, c.end, c.fSpeed);
        pPath->Tick(0.033f);
        const auto& p = pPath->LinePositions();
        ExpectVec(p[0], c.begin);
        ExpectVec(p[8], c.end);
        // Every sample lies on the throw through both ends: y = y0 + u tau - g tau^2 / 2.
        const Vector3 d = c.end - c.begin;
        const float fLength = Vector3(d.x, 0, d.z).magnitude();
        const float t = fLength / c.fSpeed;
        // Solves d.y = u t - 10 t² for the starting rise. For the first case t = 1 / 10 = 0.1 and
        // u = 1 - 3 / 0.1 = -29, so that throw has no rising part.
        const float u = t * 10 + d.y / t;
        float fLastTau = 0;
        for (int i = 1; i < 8; ++i) {
            SCOPED_TRACE(i);
            // The flight time is worked back from how far the sample has moved sideways, so the
            // check holds for the apex split as well as for even sampling.
            const float tau = Vector3(p[i].x - c.begin.x, 0, p[i].z - c.begin.z).magnitude() / c.fSpeed;
            EXPECT_GT(tau, fLastTau);
            EXPECT_LT(tau, t);
            EXPECT_NEAR(p[i].y, c.begin.y + u * tau - 10 * tau * tau, 1e-3f);
            fLastTau = tau;
        }
        EXPECT_EQ(Line(pPath)->positionCount(), c.nWantPoints);
    }
    // The falling example's own numbers.
    Reset();
    auto* pFall = MakePath<SkillIndicatorParabolaPath>(Vector3(0, 3, 0), Vector3(1, 0, 0), 10);
    pFall->Tick(0.033f);
    // Without a rising part the flight of 0.1 is cut into eight equal steps of 0.0125. Sample 4
    // has tau 0.05 and lies at x 0.5, y 3 - 1.45 - 0.025 = 1.525.
    for (int i = 1; i < 8; ++i) {
        const float tau = 0.1f / 8 * static_cast<float>(i);
        ExpectVec(pFall->LinePositions()[static_cast<size_t>(i)], Vector3(10 * tau, 3 - 29 * tau - 10 * tau * tau, 0));
    }
}

TEST_F(IndicatorPaths, ParabolaWithoutFiniteFlightTimeDrawsAStraightLine) {
    // 0 gives no flight time and -2 a negative one. With 1e-30 the time is 4e30, which a float
    // still holds, but its square overflows.
    for (float fSpeed : {0.f, -2.f, 1e-30f}) {
        SCOPED_TRACE(fSpeed);
        Reset();
        auto* pPath = MakePath<SkillIndicatorParabolaPath>(Vector3(0, 1, 0), Vector3(4, 0, 0), fSpeed);
        pPath->Tick(0.033f);
        Platform::LineRenderer* pLine = Line(pPath);
        ASSERT_EQ(pLine->positionCount(), 2);
        ExpectVec(pLine->GetPosition(0), Vector3(0, 1, 0));
        ExpectVec(pLine->GetPosition(1), Vector3(4, 0, 0));
    }
    // Both ends above the same point: the drawing of the last frame stays.
    Reset();
    auto* pPath = MakePath<SkillIndicatorParabolaPath>(Vector3(0, 1, 0), Vector3(4, 0, 0), 4);
    pPath->Tick(0.033f);
    ASSERT_EQ(Line(pPath)->positionCount(), 49);
    // The offset is now straight down, so the horizontal length and with it the flight time are 0.
    // Dividing the height by that time would put values that are not finite into the line, which
    // the last loop looks for.
    pPath->SetLocation(Vector3(0, -1, 0));
    for (int i = 0; i < 3; ++i) pPath->Tick(0.033f);  // the end is now above the start
    EXPECT_EQ(Line(pPath)->positionCount(), 49);
    for (int i = 0; i < 49; ++i) EXPECT_TRUE(std::isfinite(Line(pPath)->GetPosition(i).y));
}

TEST_F(IndicatorPaths, LinePathRedrawsOnlyWhenAnEndMoves) {
    auto* pPath = MakePath<SkillIndicatorLinePath>(Vector3(1, 0, 1), Vector3(4, 0, 5), 1);
    pPath->Tick(0.033f);
    Platform::LineRenderer* pLine = Line(pPath);
    ASSERT_EQ(pLine->positionCount(), 2);
    ExpectVec(pLine->GetPosition(0), Vector3(1, 0, 1));
    ExpectVec(pLine->GetPosition(1), Vector3(4, 0, 5));
    // The write count is compared rather than the points, since rewriting equal points would look
    // the same.
    const int nWrites = pLine->WriteCount();
    pPath->Tick(0.033f);
    pPath->Tick(0.033f);
    EXPECT_EQ(pLine->WriteCount(), nWrites) << "nothing moved: the renderer is not touched";

    // Only the pawn moves, by 10 along x. Both ends must follow, because the end is kept as an
    // offset.
    Local()->GetPawn()->SetLocation(Vector3(11, 0, 1));
    pPath->Tick(0.033f);
    EXPECT_GT(pLine->WriteCount(), nWrites);
    ExpectVec(pLine->GetPosition(0), Vector3(11, 0, 1));
    ExpectVec(pLine->GetPosition(1), Vector3(14, 0, 5));
}

TEST_F(IndicatorPaths, ColoursEndsAndSegmentWrites) {
    auto* pPath = MakePath<SkillIndicatorParabolaPath>(Vector3(0, 1, 0), Vector3(4, 0, 0), 4);
    EXPECT_EQ(pPath->Bone(), "");
    EXPECT_FLOAT_EQ(pPath->Speed(), 4);
    EXPECT_EQ(pPath->tickFunction.TickType, Engine::TickType::Tick_EveryFrame) << "InitPath starts the ticks";
    pPath->SetCanCast(false);
    EXPECT_EQ(ColorOf(pPath), ConstDefine::COLOR_INDICATOR_CANNOTCAST);
    pPath->SetCanCast(true);
    // The cancel area wins over castability: the path is castable here and still shows the other
    // colour.
    pPath->MoveToCancelRect(true);
    EXPECT_EQ(ColorOf(pPath), ConstDefine::COLOR_INDICATOR_CANNOTCAST);

    // The valid indices are 0 to 48. Writes to 49 and -1 are dropped, and the entries at both
    // borders are read again to show that nothing spilled over.
    pPath->SetSmoothLinePoint(48, Vector3(1, 2, 3));
    EXPECT_EQ(pPath->LineSegments()[48], Vector3(1, 2, 3));
    pPath->SetSmoothLinePoint(49, Vector3(9, 9, 9));
    pPath->SetSmoothLinePoint(-1, Vector3(9, 9, 9));
    EXPECT_EQ(pPath->LineSegments()[48], Vector3(1, 2, 3));
    EXPECT_EQ(pPath->LineSegments()[0], Vector3::zero);
    pPath->InitPath("dummy_head_0", 5);
    EXPECT_EQ(pPath->LineSegments()[48], Vector3::zero) << "a new start zeroes the segments";

    // Without a local pawn the path ends itself.
    pBattle->RemoveActorChannel(7);
    // The path finds out about the missing pawn in its own tick, where it recycles itself and
    // switches its ticking off.
    pPath->Tick(0.033f);
    EXPECT_TRUE(pPath->Recycled());
    EXPECT_EQ(pPath->tickFunction.TickType, Engine::TickType::Tick_None);
}

}  // namespace
