/*
 * Exercises the geometry, rotation and motion helpers of MathUtils, mostly through tables of small
 * inputs whose answers can be worked out by hand. The plain tests are pure calls, while two
 * fixtures cover helpers that depend on outside state. MathUtilsSamplingTest drives the frame
 * clock and the stored samples, which outlive a single call and must be reset around a test.
 * MathUtilsSceneTest creates scene objects and destroys them afterwards, so that no camera or
 * object leaks into a later test. Vector results are compared through one tolerance helper,
 * because exact float equality would be too strict for them.
 */
#include "util/MathUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/engine/Camera.h"
#include "platform/engine/Input.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"

namespace {

using Platform::Matrix4x4;
using Platform::Quaternion;
using Platform::Vector2;
using Platform::Vector3;
using Util::MathUtils;

// Compares component by component with an absolute tolerance, and a NaN component fails too. A
// failure is reported at these lines rather than at the caller, so the message prints both whole
// vectors to identify the case.
void ExpectNear(const Vector3& got, const Vector3& want, float fTol = 1e-4f) {
    EXPECT_NEAR(got.x, want.x, fTol) << got.ToString() << " vs " << want.ToString();
    EXPECT_NEAR(got.y, want.y, fTol) << got.ToString() << " vs " << want.ToString();
    EXPECT_NEAR(got.z, want.z, fTol) << got.ToString() << " vs " << want.ToString();
}
bool IsFinite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Touching counts as crossing, whether at an end point, in a T or along a shared line. Zero-length
// segments are legal input and behave as points: they cross only when they lie on the other
// segment or coincide with the other point.
TEST(MathUtils, SegmentsCrossing2DTable) {
    struct Case { const char* strName; Vector2 s0, e0, s1, e1; bool bWant; };
    const Case kCases[] = {
        {"X shape", {0, 0}, {2, 2}, {0, 2}, {2, 0}, true},
        {"one line, apart", {0, 0}, {1, 0}, {2, 0}, {3, 0}, false},
        {"one line, overlapping", {0, 0}, {2, 0}, {1, 0}, {3, 0}, true},
        {"one line, touching ends", {0, 0}, {1, 0}, {1, 0}, {2, 0}, true},
        {"one line, reversed and inside", {0, 0}, {4, 0}, {3, 0}, {1, 0}, true},
        {"one diagonal line, apart", {0, 0}, {1, 1}, {2, 2}, {3, 3}, false},
        {"parallel, apart", {0, 0}, {1, 0}, {0, 1}, {1, 1}, false},
        {"touching at an end point", {0, 0}, {1, 1}, {1, 1}, {2, 0}, true},
        {"T touching", {0, 0}, {2, 0}, {1, 0}, {1, 5}, true},
        {"lines cross beyond the segments", {0, 0}, {1, 0}, {2, -1}, {2, 1}, false},
        {"point on the segment", {0, 0}, {2, 0}, {1, 0}, {1, 0}, true},
        {"point beside the line", {0, 0}, {2, 0}, {1, 1}, {1, 1}, false},
        {"point off the end", {0, 0}, {2, 0}, {3, 0}, {3, 0}, false},
        {"two equal points", {1, 1}, {1, 1}, {1, 1}, {1, 1}, true},
        {"two distinct points", {1, 1}, {1, 1}, {2, 1}, {2, 1}, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        EXPECT_EQ(MathUtils::AreLineSegmentsCrossing2D(c.s0, c.e0, c.s1, c.e1), c.bWant);
        // Swaps the two segments and also reverses one table row's segment order of evaluation, so
        // a special case handled only for the first segment would show up here.
        EXPECT_EQ(MathUtils::AreLineSegmentsCrossing2D(c.s1, c.e1, c.s0, c.e0), c.bWant) << "order of the segments";
    }
}

TEST(MathUtils, RectangleCircleAndGroundDistance) {
    // The deciding distance runs from the circle's centre to the nearest point of the rectangle,
    // and half holds half extents. For the circle at (2, 2) that point is the corner (1, 1), about
    // 1.414 away, so radius 1.42 reaches it and 1.41 does not. A circle whose centre is inside
    // hits even with radius 0.
    struct Case { Vector2 centre, half, circle; float fRadius; bool bWant; };
    const Case kCases[] = {
        {{0, 0}, {1, 1}, {2, 0}, 1.f, true},    {{0, 0}, {1, 1}, {2, 0}, 0.99f, false}, {{0, 0}, {1, 1}, {0.5f, 0.5f}, 0.f, true},
        {{0, 0}, {1, 1}, {2, 2}, 1.42f, true},  {{0, 0}, {1, 1}, {2, 2}, 1.41f, false}, {{5, 5}, {0.5f, 0.5f}, {5, 6.2f}, 0.7f, true},
    };
    for (const Case& c : kCases) EXPECT_EQ(MathUtils::AreRectangleCircleIntersection(c.centre, c.half, c.circle, c.fRadius), c.bWant);

    // Only x and z count: differences of 3 and 4 give a distance of 5, and the height difference
    // of 12 is ignored. A distance equal to the limit is still close enough.
    EXPECT_TRUE(MathUtils::TwoPointClosedIgnoreY({0, 5, 0}, {3, -7, 4}, 5.f));
    EXPECT_FALSE(MathUtils::TwoPointClosedIgnoreY({0, 5, 0}, {3, -7, 4}, 4.99f));
}

// The result is 0 between the ends, 1 on the side of p1 and 2 beyond p2. Distance from the line
// does not matter, only the position along it.
TEST(MathUtils, PointOnSideOfSegment) {
    const Vector3 p1{0, 0, 0}, p2{2, 0, 0};
    struct Case { Vector3 point; int nWant; };
    // The ends are not treated alike: p1 itself gives 1, while p2 itself gives 0. A point straight
    // above p1 also gives 1, since it has no advance along the segment.
    const Case kCases[] = {{{0, 0, 0}, 1}, {{1, 0, 0}, 0}, {{1, 0.5f, 0}, 0}, {{2, 0, 0}, 0}, {{3, 0, 0}, 2}, {{-1, 0, 0}, 1}, {{0, 3, 0}, 1}};
    for (const Case& c : kCases) EXPECT_EQ(MathUtils::PointOnWhichSideOfLineSegment(p1, p2, c.point), c.nWant) << c.point.ToString();

    // The projection is clamped to the segment: x = 1 stays, x = -4 falls back to p1 and x = 9 to
    // p2.
    ExpectNear(MathUtils::ProjectPointOnLineSegment(p1, p2, {1, 3, 0}), {1, 0, 0});
    ExpectNear(MathUtils::ProjectPointOnLineSegment(p1, p2, {-4, 1, 0}), p1);
    ExpectNear(MathUtils::ProjectPointOnLineSegment(p1, p2, {9, 1, 0}), p2);
}

// SignedVectorAngle answers in degrees, while DotProductAngle and AngleVectorPlane answer in
// radians. The sign depends on the normal given last: seen about +y, turning from +x to +z is
// negative and from +x to -z is positive.
TEST(MathUtils, SignedAngles) {
    EXPECT_NEAR(MathUtils::SignedVectorAngle({1, 0, 0}, {0, 0, 1}, {0, 1, 0}), -90.f, 1e-3f);
    EXPECT_NEAR(MathUtils::SignedVectorAngle({1, 0, 0}, {0, 0, -1}, {0, 1, 0}), 90.f, 1e-3f);
    EXPECT_NEAR(MathUtils::SignedVectorAngle({1, 0, 0}, {1, 0, 0}, {0, 1, 0}), 0.f, 1e-3f);
    // The signed dot product has the same sign as the signed angle for the same inputs. Here it
    // equals the dot of (normal x first) with second, which is (0, 0, -1) . (0, 0, 1) = -1.
    EXPECT_NEAR(MathUtils::SignedDotProduct({1, 0, 0}, {0, 0, 1}, {0, 1, 0}), -1.f, 1e-6f);
    // Rounding past 1 must not turn into NaN.
    const Vector3 v = Vector3{1, 1, 1}.normalized();
    EXPECT_FALSE(std::isnan(MathUtils::DotProductAngle(v * 1.0000001f, v * 1.0000001f)));
    // The dot product here is about 1.0002, outside the domain of the arc cosine, so the input has
    // to be clamped first.
    EXPECT_FALSE(std::isnan(MathUtils::AngleVectorPlane(v * 1.0001f, v * 1.0001f)));
    // The angle is measured from the plane, not from its normal: a vector along the normal gives
    // pi / 2 and one lying in the plane gives 0.
    EXPECT_NEAR(MathUtils::AngleVectorPlane({0, 1, 0}, {0, 1, 0}), 1.5707964f, 1e-6f);
    EXPECT_NEAR(MathUtils::AngleVectorPlane({1, 0, 0}, {0, 1, 0}), 0.f, 1e-6f);
    EXPECT_NEAR(MathUtils::DotProductAngle({1, 0, 0}, {-1, 0, 0}), 3.14159265f, 1e-6f);
}

// The line is unbounded in both directions and neither vector has to be normalized. In the slanted
// row the line falls 0.2 per step, so it needs 20 steps from height 4 and lands at x = 20 * 0.1 =
// 2.
TEST(MathUtils, LinePlaneIntersectionIgnoresDirectionLength) {
    struct Case { const char* strName; Vector3 linePoint, lineVec, n, planePoint; bool bOk; Vector3 want; };
    const Case kCases[] = {
        {"unit direction", {0, 5, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, 0}, true, {0, 0, 0}},
        {"long direction", {0, 5, 0}, {0, -10, 0}, {0, 1, 0}, {0, 0, 0}, true, {0, 0, 0}},
        {"short slanted direction", {0, 4, 0}, {0.1f, -0.2f, 0}, {0, 1, 0}, {0, 0, 0}, true, {2, 0, 0}},
        {"long normal", {1, 3, 1}, {0, -2, 0}, {0, 7, 0}, {0, 1, 0}, true, {1, 1, 1}},
        {"pointing away still meets the plane", {0, 5, 0}, {0, 3, 0}, {0, 1, 0}, {0, 0, 0}, true, {0, 0, 0}},
        {"parallel", {0, 5, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, false, {0, 0, 0}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        // Starts from a value no row expects, so the parallel row proves that a failed call writes
        // zero instead of leaving the old contents.
        Vector3 got{9, 9, 9};
        EXPECT_EQ(MathUtils::LinePlaneIntersection(got, c.linePoint, c.lineVec, c.n, c.planePoint), c.bOk);
        ExpectNear(got, c.want);
    }
}

TEST(MathUtils, LinesAndPlanes) {
    Vector3 point, vec;
    // The planes y = 2 and x = 3 meet in a line parallel to z.
    ASSERT_TRUE(MathUtils::PlanePlaneIntersection(point, vec, {0, 1, 0}, {0, 2, 0}, {1, 0, 0}, {3, 0, 0}));
    // Either direction along the line is a valid answer, so only the size of z is checked.
    EXPECT_NEAR(std::fabs(vec.z), 1.f, 1e-6f);
    // The returned point may lie anywhere on the line, so its z is left out of the comparison.
    ExpectNear({point.x, point.y, 0}, {3, 2, 0});
    EXPECT_FALSE(MathUtils::PlanePlaneIntersection(point, vec, {0, 1, 0}, {0, 0, 0}, {0, 1, 0}, {0, 5, 0}));
    ExpectNear(point, Vector3::zero);

    ASSERT_TRUE(MathUtils::LineLineIntersection(point, {0, 0, 0}, {1, 0, 0}, {2, -1, 0}, {0, 1, 0}));
    ExpectNear(point, {2, 0, 0});
    EXPECT_FALSE(MathUtils::LineLineIntersection(point, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}));  // parallel
    // The second line runs at z = 1, so the two never meet even though they are not parallel.
    EXPECT_FALSE(MathUtils::LineLineIntersection(point, {0, 0, 0}, {1, 0, 0}, {2, -1, 1}, {0, 1, 0}));  // skew

    Vector3 c1, c2;
    // The same skew pair succeeds here, since closest points need no intersection: the gap is the
    // step from z = 0 to z = 1 at x = 2.
    ASSERT_TRUE(MathUtils::ClosestPointsOnTwoLines(c1, c2, {0, 0, 0}, {1, 0, 0}, {2, -1, 1}, {0, 1, 0}));
    ExpectNear(c1, {2, 0, 0});
    ExpectNear(c2, {2, 0, 1});
    // Parallel lines have no unique closest pair, so the call fails and the first point is checked
    // to be zeroed.
    EXPECT_FALSE(MathUtils::ClosestPointsOnTwoLines(c1, c2, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}));
    ExpectNear(c1, Vector3::zero);

    ExpectNear(MathUtils::ProjectPointOnLine({1, 1, 0}, {1, 0, 0}, {5, 7, 3}), {5, 1, 0});
    EXPECT_NEAR(MathUtils::SignedDistancePlanePoint({0, 1, 0}, {0, 2, 0}, {4, -1, 4}), -3.f, 1e-6f);
    // Normals of length 1, 3 and 0.5, the last one flipped, must give the same projection. Scaling
    // the offset by an unnormalized normal without dividing its length out would miss the plane y
    // = 2.
    for (const Vector3& n : {Vector3{0, 1, 0}, Vector3{0, 3, 0}, Vector3{0, -0.5f, 0}})
        ExpectNear(MathUtils::ProjectPointOnPlane(n, {0, 2, 0}, {4, -1, 4}), {4, 2, 4});
    ExpectNear(MathUtils::ProjectVectorOnPlane({0, 1, 0}, {1, 2, 3}), {1, 0, 3});

    Vector3 n, centre;
    MathUtils::PlaneFrom3Points(n, centre, {0, 0, 0}, {3, 0, 0}, {0, 0, 3});
    // The winding of the points decides which way the normal faces, so its sign is not fixed here.
    ExpectNear({0, std::fabs(n.y), 0}, {0, 1, 0});
    ExpectNear(centre, {1, 0, 1});  // the centroid
    // Collinear points span no plane and their cross product is zero, so normalizing it must not
    // divide by zero.
    MathUtils::PlaneFrom3Points(n, centre, {0, 0, 0}, {1, 0, 0}, {2, 0, 0});  // collinear: defined zeros
    EXPECT_TRUE(IsFinite(n));
    EXPECT_TRUE(IsFinite(centre));
}

TEST(MathUtils, VectorLengthAndRotationAlgebra) {
    // (3, 4, 0) has length 5, so adding 5 and setting 10 both double it to (6, 8, 0). The zero
    // vector has no direction to stretch and stays zero.
    ExpectNear(MathUtils::AddVectorLength({3, 4, 0}, 5), {6, 8, 0});
    ExpectNear(MathUtils::SetVectorLength({3, 4, 0}, 10), {6, 8, 0});
    ExpectNear(MathUtils::AddVectorLength(Vector3::zero, 5), Vector3::zero);
    ExpectNear(MathUtils::SetVectorLength(Vector3::zero, 5), Vector3::zero);

    const Quaternion A = Quaternion::Euler(0, 90, 0), B = Quaternion::Euler(30, 45, 10);
    // Rotations do not commute, so this holds only for this argument order. B turns about three
    // axes, which keeps a swapped product from passing by chance.
    EXPECT_TRUE(MathUtils::AddRotation(A, MathUtils::SubtractRotation(B, A)) == B);
    // A yaw of 90 degrees carries +z onto +x and +x onto -z, while +y, the axis of the turn, stays
    // put.
    ExpectNear(MathUtils::GetForwardVector(A), {1, 0, 0});
    ExpectNear(MathUtils::GetRightVector(A), {0, 0, -1});
    ExpectNear(MathUtils::GetUpVector(A), {0, 1, 0});
    ExpectNear(MathUtils::InverseTransformDirectionMath(A, MathUtils::TransformDirectionMath(A, {1, 2, 3})), {1, 2, 3});
    // from == to leaves v as it is.
    ExpectNear(MathUtils::RotateVectorFromTo(A, A, {1, 2, 3}), {1, 2, 3});
    // A quarter turn about up, expressed in any start frame, turns forward to right.
    ExpectNear(MathUtils::RotateVectorFromTo(Quaternion::identity, A, {0, 0, 1}), {1, 0, 0});

    const Matrix4x4 m = Matrix4x4::TRS({1, 2, 3}, B, Vector3::one);
    EXPECT_TRUE(MathUtils::QuaternionFromMatrix(m) == B);
    ExpectNear(MathUtils::PositionFromMatrix(m), {1, 2, 3});

    // A turn of -30 degrees in half a second is -60 degrees per second. The angle has to be taken
    // the short way round: reading it as 330 would give 660.
    ExpectNear(MathUtils::RotDiffToSpeedVec(Quaternion::Euler(0, -30, 0), 0.5f), {0, -60, 0}, 1e-2f);
    // Zero elapsed time gives zero speed rather than a division by zero.
    ExpectNear(MathUtils::RotDiffToSpeedVec(Quaternion::Euler(10, 0, 0), 0.f), Vector3::zero);
}

TEST(MathUtils, RectangleTests) {
    // A 4 x 2 rectangle in the ground plane, corners A B C D in order.
    const Vector3 A{0, 0, 0}, B{4, 0, 0}, C{4, 0, 2}, D{0, 0, 2};
    struct Case { Vector3 p; bool bWant; };
    // Edges and corners belong to the rectangle. Mind the argument order: IsPointInRectangle takes
    // A, C, B, D, while IsLineInRectangle below takes A, B, C, D.
    const Case kPoints[] = {{{2, 0, 1}, true}, {{0, 0, 0}, true}, {{4, 0, 2}, true}, {{4.1f, 0, 1}, false}, {{2, 0, 2.1f}, false}, {{-1, 0, 1}, false}};
    for (const Case& c : kPoints) EXPECT_EQ(MathUtils::IsPointInRectangle(c.p, A, C, B, D), c.bWant) << c.p.ToString();

    struct Seg { Vector3 p1, p2; bool bWant; };
    // A segment counts when an end lies inside or when it crosses a side. The second row has both
    // ends outside and is found only by crossing the sides at x = 0 and x = 4.
    const Seg kSegs[] = {
        {{1, 0, 1}, {9, 0, 9}, true},     // one end inside
        {{-1, 0, 1}, {5, 0, 1}, true},    // passes through
        {{-1, 0, 3}, {5, 0, 3}, false},   // above it
        {{5, 0, -1}, {6, 0, 5}, false},   // beside it
    };
    for (const Seg& s : kSegs) EXPECT_EQ(MathUtils::IsLineInRectangle(s.p1, s.p2, A, B, C, D), s.bWant) << s.p1.ToString() << s.p2.ToString();

    EXPECT_TRUE(MathUtils::AreLineSegmentsCrossing({0, 0, 0}, {2, 0, 2}, {0, 0, 2}, {2, 0, 0}));
    EXPECT_FALSE(MathUtils::AreLineSegmentsCrossing({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}));  // parallel
    // The lines meet at (2, 0, 0), past the first segment's end at x = 1.
    EXPECT_FALSE(MathUtils::AreLineSegmentsCrossing({0, 0, 0}, {1, 0, 0}, {2, 0, -1}, {2, 0, 1}));
}

// The first argument is x. Basic runs a line through the origin and the given point, so 3 * 4 / 2
// = 6. Full runs it through two points: 1 + (3 - 1) * (3 - 1) / (2 - 1) = 5. A vertical line has
// no slope, and then Basic gives 0 and Full gives the first point's y.
TEST(MathUtils, LinearFunctions) {
    EXPECT_FLOAT_EQ(MathUtils::LinearFunction2DBasic(3, 2, 4), 6.f);
    EXPECT_FLOAT_EQ(MathUtils::LinearFunction2DFull(3, 1, 1, 2, 3), 5.f);
    EXPECT_FLOAT_EQ(MathUtils::LinearFunction2DBasic(3, 0, 4), 0.f);
    EXPECT_FLOAT_EQ(MathUtils::LinearFunction2DFull(3, 2, 7, 2, 9), 7.f);
}

class MathUtilsSamplingTest : public ::testing::Test {
protected:
    // The clock and the samples are static and shared by the whole process, so samples taken
    // elsewhere would otherwise count towards the required number here.
    void SetUp() override {
        Platform::Time::Reset();
        MathUtils::ResetSamples();
    }
    void TearDown() override {
        Platform::Time::Reset();
        MathUtils::ResetSamples();
    }
};

TEST_F(MathUtilsSamplingTest, LinearAccelerationNeedsDistinctSamples) {
    // x = t^2 sampled at t = 1, 2, 3: speeds 3 and 5 over 1 s steps -> (5 - 3) / 1 / 2 s.
    Vector3 acc{9, 9, 9};
    Platform::Time::AdvanceFrame(1.f);
    EXPECT_FALSE(MathUtils::LinearAcceleration(acc, {1, 0, 0}, 3));
    ExpectNear(acc, Vector3::zero);
    Platform::Time::AdvanceFrame(1.f);
    EXPECT_FALSE(MathUtils::LinearAcceleration(acc, {4, 0, 0}, 3));
    Platform::Time::AdvanceFrame(1.f);
    ASSERT_TRUE(MathUtils::LinearAcceleration(acc, {9, 0, 0}, 3));
    // The speed change of 2 is divided by the 2 s between the first and last sample.
    ExpectNear(acc, {1, 0, 0});
    // A second sample in the same frame: no time passed between two entries.
    EXPECT_FALSE(MathUtils::LinearAcceleration(acc, {9, 0, 0}, 3));
    ExpectNear(acc, Vector3::zero);
}

TEST_F(MathUtilsSamplingTest, SmallSampleCountCountsAsThreeAndSizeIsKept) {
    Vector3 acc;
    // A count of 1 is raised to three, because two speeds, and so three positions, are needed for
    // one acceleration.
    for (int i = 1; i <= 2; ++i) {
        Platform::Time::AdvanceFrame(0.5f);
        EXPECT_FALSE(MathUtils::LinearAcceleration(acc, {static_cast<float>(i), 0, 0}, 1));
    }
    Platform::Time::AdvanceFrame(0.5f);
    EXPECT_TRUE(MathUtils::LinearAcceleration(acc, {3, 0, 0}, 1));
    ExpectNear(acc, Vector3::zero);  // constant speed
    // A larger count later waits for that many samples in total, over the register of three.
    for (int i = 4; i <= 8; ++i) {
        Platform::Time::AdvanceFrame(0.5f);
        const float t = static_cast<float>(i);
        // The three samples taken above still count, so i = 8 is the eighth in total. By then
        // those linear positions have left the register and only squares remain in it.
        EXPECT_EQ(MathUtils::LinearAcceleration(acc, {t * t, 0, 0}, 8), i == 8) << i;
    }
    // Speeds over the last three samples (6, 7, 8 at 0.5 s steps): 26 and 30 -> 4 / 1 s.
    ExpectNear(acc, {4, 0, 0}, 1e-3f);
}

// Speeds of 10 and 20 degrees per second differ by 10 over the 2 s the samples span, which gives 5
// about y.
TEST_F(MathUtilsSamplingTest, AngularAccelerationFromTurningSpeed) {
    Vector3 acc;
    const float kYaw[] = {0.f, 10.f, 30.f};  // 10 then 20 degrees per second
    for (int i = 0; i < 3; ++i) {
        Platform::Time::AdvanceFrame(1.f);
        const bool bOk = MathUtils::AngularAcceleration(acc, Quaternion::Euler(0, kYaw[i], 0), 3);
        EXPECT_EQ(bOk, i == 2);
    }
    ExpectNear(acc, {0, 5, 0}, 1e-2f);
}

class MathUtilsSceneTest : public ::testing::Test {
protected:
    void TearDown() override { Platform::SceneObject::DestroyAll(); }
};

// The child must follow its parent as if rigidly attached. Undoing the parent's starting rotation
// expresses the child's offset in the parent's own frame, and the parent's new rotation and
// position then carry it to its new place.
TEST_F(MathUtilsSceneTest, TransformWithParentMatchesTheClosedForm) {
    const Quaternion startParentRot = Quaternion::Euler(0, 30, 0), parentRot = Quaternion::Euler(10, 120, 5);
    const Vector3 startParentPos{1, 0, 2}, parentPos{-3, 1, 4};
    const Quaternion startChildRot = Quaternion::Euler(0, 45, 20);
    const Vector3 startChildPos{2, 1, 3};
    Quaternion childRot;
    Vector3 childPos;
    for (int nRound = 0; nRound < 2; ++nRound) {  // the second round after a scene reset took the helpers
        SCOPED_TRACE(nRound);
        MathUtils::TransformWithParent(childRot, childPos, parentRot, parentPos, startParentRot, startParentPos, startChildRot,
                                       startChildPos);
        const Quaternion inv = Quaternion::Inverse(startParentRot);
        EXPECT_TRUE(childRot == parentRot * inv * startChildRot);
        ExpectNear(childPos, parentPos + parentRot * (inv * (startChildPos - startParentPos)), 1e-3f);
        // Destroys scene objects between the rounds, so the next call must not rely on pointers
        // kept from this one.
        Platform::SceneObject::DestroyAll();
    }
}

TEST_F(MathUtilsSceneTest, PlacementOperations) {
    Platform::SceneObject* pObj = Platform::SceneObject::Create("obj");
    MathUtils::VectorsToTransform(pObj, {1, 2, 3}, {1, 0, 0}, {0, 1, 0});
    ExpectNear(pObj->transform()->position(), {1, 2, 3});
    ExpectNear(pObj->transform()->forward(), {1, 0, 0});

    // Align the object's local +x (with +y up) to world -z.
    MathUtils::LookRotationExtended(pObj, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0});
    ExpectNear(pObj->transform()->TransformDirection({1, 0, 0}), {0, 0, -1});

    // Then put its local point (1, 0, 0) on the world point (5, 5, 5).
    MathUtils::PreciseAlign(pObj, {0, 0, -1}, {0, 1, 0}, {5, 5, 5}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0});
    ExpectNear(pObj->transform()->TransformPoint({1, 0, 0}), {5, 5, 5});
    ExpectNear(pObj->transform()->TransformDirection({1, 0, 0}), {0, 0, -1});

    MathUtils::VectorsToTransform(nullptr, {1, 2, 3}, {1, 0, 0}, {0, 1, 0});  // nothing to place
    // A null object has nothing to assert on; the test passes if both calls return.
    MathUtils::PreciseAlign(nullptr, {0, 0, 1}, {0, 1, 0}, {}, {0, 0, 1}, {0, 1, 0}, {});
}

}  // namespace

namespace {

TEST_F(MathUtilsSceneTest, PointerDistancesOnTheMainCamerasScreen) {
    // Has to run before the camera is created, as it covers the case of no main camera.
    EXPECT_EQ(MathUtils::MouseDistanceToCircle({0, 0, 10}, 30), 0.f) << "no main camera: nothing is on screen";
    auto* pCamera = Platform::SceneObject::Create("MainCamera")->AddComponent<Platform::Camera>();
    pCamera->SetMainCameraTag(true);
    // The camera at the origin looks along +z: (0, 0, 10) is the screen's centre (640, 360).
    Platform::Input::SetMousePosition({740, 360, 5});
    // The pointer is 100 pixels right of the centre, and taking off the radius of 30 leaves 70.
    EXPECT_NEAR(MathUtils::MouseDistanceToCircle({0, 0, 10}, 30), 70.f, 1e-2f) << "depth plays no part";
    Platform::Input::SetMousePosition({660, 400, 0});
    // The segment lies on the screen row y = 360, so a pointer at y = 400 is 40 away, its offset
    // of 20 along x falling within the segment.
    EXPECT_NEAR(MathUtils::MouseDistanceToLine({-1, 0, 10}, {1, 0, 10}), 40.f, 1e-2f);
    // Beyond the segment's end the distance is to that end.
    const Vector3 end = pCamera->WorldToScreenPoint({1, 0, 10});
    // Offsets of 30 and 40 from the end make a distance of 50; measured to the unbounded line it
    // would be only 40.
    Platform::Input::SetMousePosition({end.x + 30, end.y + 40, 0});
    EXPECT_NEAR(MathUtils::MouseDistanceToLine({-1, 0, 10}, {1, 0, 10}), 50.f, 1e-2f);
    // TearDown destroys only scene objects, so the pointer position has to be put back by hand.
    Platform::Input::SetMousePosition({0, 0, 0});
}

}  // namespace
