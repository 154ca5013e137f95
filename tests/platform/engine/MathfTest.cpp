/*
 * Pins the results of the float helpers, mostly through small tables of inputs and wanted values,
 * with SCOPED_TRACE naming the row that failed. The helpers keep no state between calls, except
 * that SmoothDamp hands its velocity back through the caller's variable. Exact comparison is used
 * where the result must be that very float, and a tolerance where rounding may creep in. The edge
 * cases matter most: halves, NaN, infinity, empty ranges and angles across 0.
 */
#include "platform/engine/Mathf.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace {

using Platform::Mathf;

TEST(Mathf, RoundToIntSendsHalvesToTheEvenNeighbour) {
    struct Case { float f; int nWant; };
    // 2.5 goes down to 2 while 3.5 goes up to 4, so adding 0.5 and flooring would fail on 2.5 by
    // giving 3.
    const Case kCases[] = {{0.5f, 0},  {1.5f, 2},  {2.5f, 2},   {3.5f, 4},  {-0.5f, 0}, {-1.5f, -2},
                           {-2.5f, -2}, {2.4f, 2}, {2.6f, 3},   {-2.6f, -3}, {0.f, 0},  {7.f, 7}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.f);
        EXPECT_EQ(Mathf::RoundToInt(c.f), c.nWant);
        EXPECT_EQ(Mathf::Round(c.f), static_cast<float>(c.nWant));
    }
}

// Casting a NaN or an out-of-range float to int is undefined in C++, so the limits have to be
// applied before the cast.
TEST(Mathf, IntConversionsSaturateInsteadOfOverflowing) {
    EXPECT_EQ(Mathf::RoundToInt(NAN), 0);
    EXPECT_EQ(Mathf::RoundToInt(1e20f), INT_MAX);
    EXPECT_EQ(Mathf::FloorToInt(-1e20f), INT_MIN);
    EXPECT_EQ(Mathf::CeilToInt(Mathf::Infinity), INT_MAX);
    EXPECT_EQ(Mathf::FloorToInt(-0.5f), -1);
    EXPECT_EQ(Mathf::CeilToInt(-0.5f), 0);
}

TEST(Mathf, Approximately) {
    struct Case { float a, b; bool bWant; };
    // The allowance grows with the values: near 1000 it is about 0.001, so a gap of 0.0005 passes,
    // while near 1 a gap of 0.00001 is ten times too wide.
    const Case kCases[] = {
        {1.f, 1.f + 5e-7f, true},   // within a millionth
        {1.f, 1.00001f, false},
        {1000.f, 1000.0005f, true},  // relative to the larger magnitude
        {0.f, 1e-44f, true},         // below 8 * Epsilon near zero
        {0.f, 1e-30f, false},
        {-1.f, 1.f, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
        EXPECT_EQ(Mathf::Approximately(c.a, c.b), c.bWant);
        // Swapping the arguments must not change the answer.
        EXPECT_EQ(Mathf::Approximately(c.b, c.a), c.bWant);
    }
}

TEST(Mathf, ClampLerpAndInverseLerp) {
    EXPECT_EQ(Mathf::Clamp(5.f, 0.f, 2.f), 2.f);
    EXPECT_EQ(Mathf::Clamp(-5.f, 0.f, 2.f), 0.f);
    EXPECT_EQ(Mathf::Clamp(7, 1, 3), 3);
    EXPECT_EQ(Mathf::Clamp01(1.5f), 1.f);
    EXPECT_EQ(Mathf::Lerp(2.f, 4.f, 0.25f), 2.5f);
    EXPECT_EQ(Mathf::Lerp(2.f, 4.f, 3.f), 4.f);  // t clamped
    EXPECT_EQ(Mathf::LerpUnclamped(2.f, 4.f, 3.f), 8.f);
    EXPECT_EQ(Mathf::InverseLerp(2.f, 4.f, 3.f), 0.5f);
    // (9 - 2) / (4 - 2) is 3.5, which is clamped to 1.
    EXPECT_EQ(Mathf::InverseLerp(2.f, 4.f, 9.f), 1.f);
    EXPECT_EQ(Mathf::InverseLerp(3.f, 3.f, 3.f), 0.f);  // no division by zero
}

TEST(Mathf, SignCountsZeroAsPositive) {
    EXPECT_EQ(Mathf::Sign(0.f), 1.f);
    EXPECT_EQ(Mathf::Sign(-0.001f), -1.f);
    EXPECT_EQ(Mathf::Sign(3.f), 1.f);
}

TEST(Mathf, AngleHelpersWrapTheShortWay) {
    struct Case { float a, b, fDelta; };
    // From 10 to 350 is +340 the long way, so the answer is 340 - 360 = -20. An exact half turn
    // comes out as +180, not -180.
    const Case kCases[] = {{10.f, 350.f, -20.f}, {350.f, 10.f, 20.f}, {0.f, 180.f, 180.f},
                           {0.f, 540.f, 180.f},  {-90.f, 90.f, 180.f}, {720.f, 30.f, 30.f}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.a << " -> " << c.b);
        EXPECT_NEAR(Mathf::DeltaAngle(c.a, c.b), c.fDelta, 1e-4f);
    }
    // The result is not wrapped: 350 + 20 * 0.5 stays 360 and does not become 0.
    EXPECT_NEAR(Mathf::LerpAngle(350.f, 10.f, 0.5f), 360.f, 1e-4f);
    EXPECT_NEAR(Mathf::MoveTowardsAngle(350.f, 10.f, 5.f), 355.f, 1e-4f);
    // Only 20 degrees remain, less than the step of 50, so the target comes back as it was given,
    // 10 and not 370.
    EXPECT_NEAR(Mathf::MoveTowardsAngle(350.f, 10.f, 50.f), 10.f, 1e-4f);
}

TEST(Mathf, RepeatAndPingPong) {
    struct Case { float t, fLen, fRepeat, fPing; };
    // Negative t still lands inside the range: -0.5 repeats as -0.5 + 2 = 1.5. At t = 4 Repeat
    // starts again at 0, and PingPong has gone up to 2 and back down.
    const Case kCases[] = {{0.5f, 2.f, 0.5f, 0.5f}, {2.5f, 2.f, 0.5f, 1.5f}, {-0.5f, 2.f, 1.5f, 0.5f},
                           {4.f, 2.f, 0.f, 0.f},    {3.f, 2.f, 1.f, 1.f}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.t);
        EXPECT_NEAR(Mathf::Repeat(c.t, c.fLen), c.fRepeat, 1e-6f);
        EXPECT_NEAR(Mathf::PingPong(c.t, c.fLen), c.fPing, 1e-6f);
    }
}

TEST(Mathf, MoveTowardsStopsAtTheTarget) {
    EXPECT_EQ(Mathf::MoveTowards(0.f, 10.f, 3.f), 3.f);
    EXPECT_EQ(Mathf::MoveTowards(0.f, -10.f, 3.f), -3.f);
    EXPECT_EQ(Mathf::MoveTowards(9.f, 10.f, 3.f), 10.f);
}

TEST(Mathf, SmoothDampApproachesWithoutOvershoot) {
    // fVel carries the speed from one call to the next, so each motion needs a variable of its own
    // that starts at 0.
    float fVel = 0.f, f = 0.f;
    // 200 frames are about 3.3 seconds, some eleven times the smoothing time, enough to settle
    // within the tolerance.
    for (int i = 0; i < 200; ++i) {
        f = Mathf::SmoothDamp(f, 10.f, fVel, 0.3f, Mathf::Infinity, 1.f / 60.f);
        ASSERT_LE(f, 10.f);
    }
    EXPECT_NEAR(f, 10.f, 1e-3f);
    // The speed limit holds: 1 unit/s for half a second moves about half a unit.
    float fVel2 = 0.f, g = 0.f;
    for (int i = 0; i < 30; ++i) g = Mathf::SmoothDamp(g, 100.f, fVel2, 0.1f, 1.f, 1.f / 60.f);
    EXPECT_LT(g, 0.6f);
}

TEST(Mathf, PowersOfTwo) {
    struct Case { int n, nNext, nClosest; bool bPow; };
    // 5 is 1 away from 4 and 3 away from 8, so the closest is 4. 3 and 6 lie midway and go up.
    // Zero and negative numbers give 0 and are not powers.
    const Case kCases[] = {{0, 0, 0, false}, {1, 1, 1, true},  {3, 4, 4, false},     {5, 8, 4, false},
                           {6, 8, 8, false}, {64, 64, 64, true}, {100, 128, 128, false}, {-4, 0, 0, false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(Mathf::NextPowerOfTwo(c.n), c.nNext);
        EXPECT_EQ(Mathf::ClosestPowerOfTwo(c.n), c.nClosest);
        EXPECT_EQ(Mathf::IsPowerOfTwo(c.n), c.bPow);
    }
}

TEST(Mathf, SinglePrecisionConstants) {
    EXPECT_EQ(Mathf::Rad2Deg, 57.29578f);
    EXPECT_EQ(Mathf::PI, static_cast<float>(M_PI));
    EXPECT_NEAR(Mathf::Deg2Rad * 180.f, Mathf::PI, 1e-6f);
}

}  // namespace
