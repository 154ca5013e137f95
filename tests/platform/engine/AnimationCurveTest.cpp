/*
 * Checks the curve's key order, tangents and interpolation with values small enough to work out by
 * hand, then how a line's point list treats bad counts and indexes. The curve tests add all keys
 * before smoothing, because a smoothed slope is taken from the neighbouring keys.
 */
#include "platform/engine/AnimationCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/engine/LineRenderer.h"

namespace {

using Platform::AnimationCurve;

TEST(AnimationCurve, InterpolatesThroughItsKeysAndHoldsBeyondThem) {
    AnimationCurve curve;
    EXPECT_EQ(curve.Evaluate(1), 0) << "no keys";
    // AddKey returns the index where the key landed, or -1 if refused. Times 2, 0, 1 land at 0, 0,
    // 1 and end up as the values 0, 1, 4 in time order.
    EXPECT_EQ(curve.AddKey(2, 4), 0);
    EXPECT_EQ(curve.AddKey(0, 0), 0) << "kept in time order";
    EXPECT_EQ(curve.AddKey(1, 1), 1);
    EXPECT_EQ(curve.AddKey(1, 9), -1) << "one key per time";
    EXPECT_EQ(curve.AddKey(std::numeric_limits<float>::quiet_NaN(), 9), -1);
    for (int i = 0; i < curve.length(); ++i) curve.SmoothTangents(i, 0);
    EXPECT_FLOAT_EQ(curve.Evaluate(0), 0);
    EXPECT_FLOAT_EQ(curve.Evaluate(1), 1);
    EXPECT_FLOAT_EQ(curve.Evaluate(2), 4);
    EXPECT_FLOAT_EQ(curve.Evaluate(-5), 0);
    EXPECT_FLOAT_EQ(curve.Evaluate(7), 4);
    EXPECT_FLOAT_EQ(curve.Evaluate(std::numeric_limits<float>::quiet_NaN()), 0);
    // Smoothed: the middle key's slope is the slope between its neighbours, (4 - 0) / 2.
    EXPECT_FLOAT_EQ(curve[1].inTangent, 2);
    EXPECT_FLOAT_EQ(curve[1].outTangent, 2);
    EXPECT_FLOAT_EQ(curve[0].outTangent, 1) << "an end key takes its one-sided slope";
    // Between keys the curve stays between its neighbours for monotone data.
    for (float t = 0.05f; t < 2; t += 0.1f) {
        SCOPED_TRACE(t);
        const float v = curve.Evaluate(t);
        EXPECT_GE(v, 0.f);
        EXPECT_LE(v, 4.f);
        // Compares with the point half a step earlier, so a dip between keys fails even within 0
        // to 4.
        EXPECT_LE(curve.Evaluate(t - 0.05f), v);
    }
    curve.SmoothTangents(1, 1);
    EXPECT_FLOAT_EQ(curve[1].outTangent, 0) << "weight 1 flattens the key";
    curve.SmoothTangents(7, 0);  // out of range: ignored
}

TEST(AnimationCurve, StraightDataStaysStraight) {
    AnimationCurve curve;
    for (int i = 0; i < 9; ++i) curve.AddKey(static_cast<float>(i), 3.f * static_cast<float>(i) - 1.f);
    for (int i = 0; i < 9; ++i) curve.SmoothTangents(i, 0);
    // Neighbouring keys rise by 3 per unit, so each smoothed slope is 3 and the cubic between keys
    // falls together with the line. Steps of a sixth also test points between keys; the tolerance
    // covers rounding.
    for (float t = 0; t <= 8; t += 1.f / 6) EXPECT_NEAR(curve.Evaluate(t), 3 * t - 1, 1e-4f);
}

TEST(LineRenderer, KeepsItsPointsAndIgnoresIndexesOutsideThem) {
    Platform::LineRenderer line;
    line.SetPositionCount(-3);
    EXPECT_EQ(line.positionCount(), 0);
    line.SetPositionCount(3);
    const Platform::Vector3 pts[4] = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}};
    // Four points are offered to three places: the count stays 3 and the last point is dropped.
    line.SetPositions(pts, 4);
    EXPECT_EQ(line.GetPosition(2), Platform::Vector3(3, 0, 0));
    line.SetPosition(3, Platform::Vector3(9, 9, 9));
    line.SetPosition(-1, Platform::Vector3(9, 9, 9));
    EXPECT_EQ(line.positionCount(), 3);
    EXPECT_EQ(line.GetPosition(3), Platform::Vector3::zero);
    line.SetPosition(0, Platform::Vector3(5, 5, 5));
    EXPECT_EQ(line.Points()[0], Platform::Vector3(5, 5, 5));
    EXPECT_EQ(line.WriteCount(), 4);
}

}  // namespace
