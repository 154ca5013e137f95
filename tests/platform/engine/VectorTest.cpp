/*
 * Vector arithmetic is compared with results worked out by hand, for three, two and four
 * components. Results that carry rounding go through the tolerant helpers, while Equals is used
 * where the outcome must be exact, such as zero for input that has no direction. The tests share
 * no state and may run in any order.
 */
#include <gtest/gtest.h>

#include "platform/engine/Vector2.h"
#include "platform/engine/Vector3.h"
#include "platform/engine/Vector4.h"
#include "support/MathExpect.h"

namespace {

using Platform::Vector2;
using Platform::Vector3;
using Platform::Vector4;
using TestSupport::Vec2Near;
using TestSupport::Vec3Near;

TEST(Vector3, AxesFollowTheLeftHandedFrame) {
    // right x up = forward only in a left-handed frame with this cross product.
    EXPECT_TRUE(Vector3::Cross(Vector3::right, Vector3::up).Equals(Vector3::forward));
    // Worked out: the x part is 1 * 1 - 0 * 0 = 1 and the others are 0. Only zeros and ones are
    // involved, so Equals can demand the exact result.
    EXPECT_TRUE(Vector3::Cross(Vector3::up, Vector3::forward).Equals(Vector3::right));
    EXPECT_TRUE(Vector3::up.Equals({0.f, 1.f, 0.f}));
    EXPECT_TRUE(Vector3::forward.Equals({0.f, 0.f, 1.f}));
    EXPECT_TRUE(Vector3::back.Equals(-Vector3::forward));
    EXPECT_TRUE(Vector3::left.Equals(-Vector3::right));
}

TEST(Vector3, EqualityIsApproximateAndEqualsIsExact) {
    const Vector3 a{1.f, 2.f, 3.f};
    // Near 1 a float moves in steps of about 1.2e-7, so adding 1e-6 gives a different number that
    // == still accepts. The tolerance lies between this and the 0.001 refused below.
    EXPECT_TRUE(a == Vector3(1.f + 1e-6f, 2.f, 3.f));
    EXPECT_FALSE(a.Equals(Vector3(1.f + 1e-6f, 2.f, 3.f)));
    EXPECT_TRUE(a != Vector3(1.001f, 2.f, 3.f));
}

TEST(Vector3, NormalizeLeavesTinyVectorsAtZero) {
    EXPECT_TRUE(Vec3Near(Vector3(3.f, 0.f, 4.f).normalized(), {0.6f, 0.f, 0.8f}));
    // Too short to give a dependable direction, so the result is zero and not right. Callers
    // cannot count on normalized() having length 1.
    EXPECT_TRUE(Vector3(1e-6f, 0.f, 0.f).normalized().Equals(Vector3::zero));
    EXPECT_TRUE(Vector3::zero.normalized().Equals(Vector3::zero));
    Vector3 v{0.f, 5.f, 0.f};
    v.Normalize();
    EXPECT_TRUE(v.Equals(Vector3::up));
}

TEST(Vector3, AnglesInDegrees) {
    // fAngle has no sign and stays within 0 to 180; fSigned is the same angle with a sign taken
    // about the up axis.
    struct Case { Vector3 from, to; float fAngle, fSigned; };
    const Case kCases[] = {
        {Vector3::right, Vector3::forward, 90.f, -90.f},  // about up: right to forward turns left
        {Vector3::right, Vector3::back, 90.f, 90.f},
        {Vector3::forward, Vector3::forward * 3.f, 0.f, 0.f},
        {Vector3::forward, Vector3::back, 180.f, 180.f},  // zero cross product counts as positive
        {Vector3::zero, Vector3::forward, 0.f, 0.f},      // undefined: 0, not NaN
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        EXPECT_NEAR(Vector3::Angle(c.from, c.to), c.fAngle, 1e-3f);
        // For right to forward the cross product is (0, -1, 0), which points against up, hence
        // -90.
        EXPECT_NEAR(Vector3::SignedAngle(c.from, c.to, Vector3::up), c.fSigned, 1e-3f);
    }
}

TEST(Vector3, ProjectionsAndReflection) {
    const Vector3 v{2.f, 3.f, 4.f};
    // The length of the axis cancels out: the dot product 6 over the squared length 4, times 2,
    // gives 3.
    EXPECT_TRUE(Vec3Near(Vector3::Project(v, {0.f, 2.f, 0.f}), {0.f, 3.f, 0.f}));
    EXPECT_TRUE(Vector3::Project(v, Vector3::zero).Equals(Vector3::zero));
    EXPECT_TRUE(Vec3Near(Vector3::ProjectOnPlane(v, Vector3::up), {2.f, 0.f, 4.f}));
    // Only the part along the normal turns round: -1 - 2 * (-1) = 1 in y, while x stays.
    EXPECT_TRUE(Vec3Near(Vector3::Reflect({1.f, -1.f, 0.f}, Vector3::up), {1.f, 1.f, 0.f}));
    EXPECT_NEAR(Vector3::Dot(v, {1.f, 1.f, 1.f}), 9.f, 1e-6f);
    EXPECT_NEAR(Vector3::Distance({1.f, 1.f, 1.f}, {4.f, 5.f, 1.f}), 5.f, 1e-6f);
}

TEST(Vector3, InterpolationAndMovement) {
    const Vector3 a{0.f, 0.f, 0.f}, b{10.f, 0.f, 0.f};
    EXPECT_TRUE(Vec3Near(Vector3::Lerp(a, b, 0.3f), {3.f, 0.f, 0.f}));
    EXPECT_TRUE(Vec3Near(Vector3::Lerp(a, b, 1.5f), b));  // clamped
    EXPECT_TRUE(Vec3Near(Vector3::LerpUnclamped(a, b, 1.5f), {15.f, 0.f, 0.f}));
    // The last argument is a distance, not a fraction: 4 of the 10 units.
    EXPECT_TRUE(Vec3Near(Vector3::MoveTowards(a, b, 4.f), {4.f, 0.f, 0.f}));
    EXPECT_TRUE(Vec3Near(Vector3::MoveTowards(a, b, 40.f), b));  // never past the target
    // The length is 50, so each component is scaled by 5 / 50; the shorter vector below stays as
    // it is.
    EXPECT_TRUE(Vec3Near(Vector3::ClampMagnitude({30.f, 0.f, 40.f}, 5.f), {3.f, 0.f, 4.f}));
    EXPECT_TRUE(Vec3Near(Vector3::ClampMagnitude({1.f, 0.f, 0.f}, 5.f), {1.f, 0.f, 0.f}));
}

TEST(Vector3, SlerpTurnsAndScales) {
    EXPECT_TRUE(Vec3Near(Vector3::Slerp(Vector3::right, Vector3::forward, 0.5f), {0.70710678f, 0.f, 0.70710678f}));
    // The length is interpolated too.
    EXPECT_NEAR(Vector3::Slerp(Vector3::right, Vector3::forward * 3.f, 0.5f).magnitude(), 2.f, 1e-5f);
    // Opposite directions still give a unit vector a quarter turn away, not NaN.
    const Vector3 mid = Vector3::Slerp(Vector3::forward, Vector3::back, 0.5f);
    // Any direction at right angles to forward would do, so only the length and the right angle
    // are checked.
    EXPECT_NEAR(mid.magnitude(), 1.f, 1e-5f);
    EXPECT_NEAR(Vector3::Dot(mid, Vector3::forward), 0.f, 1e-5f);
}

TEST(Vector3, SmoothDampReachesTheTargetWithoutPassingIt) {
    Vector3 vel, cur;
    const Vector3 target{4.f, 0.f, 3.f};
    // 300 steps of 1/60 s make 5 s, 25 times the smoothing time of 0.2 s.
    for (int i = 0; i < 300; ++i) {
        // vel carries the speed from one step to the next, so the same variable must be passed
        // each time.
        cur = Vector3::SmoothDamp(cur, target, vel, 0.2f, Platform::Mathf::Infinity, 1.f / 60.f);
        // The dot product is negative while cur is short of the target, -25 at the origin, and
        // turns positive once it is past.
        ASSERT_LE(Vector3::Dot(cur - target, target), 1e-4f) << "passed the target at step " << i;
    }
    EXPECT_TRUE(Vec3Near(cur, target, 1e-3f));
}

TEST(Vector3, IndexerStaysInside) {
    Vector3 v{1.f, 2.f, 3.f};
    EXPECT_EQ(v[0], 1.f);
    EXPECT_EQ(v[1], 2.f);
    EXPECT_EQ(v[2], 3.f);
    v[2] = 9.f;
    EXPECT_EQ(v.z, 9.f);
    EXPECT_EQ(v[7], 1.f);  // out of range reads x rather than leaving the object
}

TEST(Vector2, BasicsAndSignedAngle) {
    EXPECT_NEAR(Vector2::SignedAngle(Vector2::right, Vector2::up), 90.f, 1e-4f);  // counter-clockwise
    EXPECT_NEAR(Vector2::SignedAngle(Vector2::up, Vector2::right), -90.f, 1e-4f);
    EXPECT_TRUE(Vec2Near(Vector2::Perpendicular(Vector2::right), Vector2::up));
    EXPECT_TRUE(Vec2Near(Vector2(3.f, 4.f).normalized(), {0.6f, 0.8f}));
    EXPECT_TRUE(Vector2(1e-7f, 0.f).normalized().Equals(Vector2::zero));
    EXPECT_NEAR(Vector2::Distance({0.f, 0.f}, {3.f, 4.f}), 5.f, 1e-6f);
    EXPECT_TRUE(Vec2Near(Vector2::MoveTowards({0.f, 0.f}, {0.f, 10.f}, 2.f), {0.f, 2.f}));
    // Going to two components drops z; coming back fills it with 0.
    EXPECT_TRUE(Vector2(Vector3(1.f, 2.f, 3.f)).Equals({1.f, 2.f}));
    EXPECT_TRUE(Vector3(Vector2(1.f, 2.f)).Equals({1.f, 2.f, 0.f}));
}

TEST(Vector4, Basics) {
    const Vector4 v{1.f, 2.f, 2.f, 4.f};
    EXPECT_NEAR(v.magnitude(), 5.f, 1e-6f);
    EXPECT_NEAR(Vector4::Dot(v, Vector4::one), 9.f, 1e-6f);
    // The factor 2 is clamped to 1, so the result is the end value and not twice it.
    EXPECT_TRUE(Vector4::Lerp(Vector4::zero, v, 2.f) == v);
    EXPECT_TRUE(v.xyz().Equals({1.f, 2.f, 2.f}));
    EXPECT_TRUE(Vector4(Vector3(1.f, 2.f, 3.f), 1.f).Equals({1.f, 2.f, 3.f, 1.f}));
    EXPECT_EQ(v[3], 4.f);
    EXPECT_EQ(v.ToString(), "(1.00, 2.00, 2.00, 4.00)");
}

TEST(Vector3, TextForms) {
    // Two decimals, rounded: 0.126 prints as 0.13.
    EXPECT_EQ(Vector3(1.f, -2.5f, 0.126f).ToString(), "(1.00, -2.50, 0.13)");
    EXPECT_EQ(Vector2(1.f, 2.f).ToString(), "(1.00, 2.00)");
}

}  // namespace
