/*
 * Fixes the conventions of the quaternion class: which way a positive angle turns, the order of
 * the Euler axes, which operand of a product acts first, and what comes back when the input has no
 * answer. q and -q are the same turn, so results are mostly compared as rotations or by turning a
 * vector, and seldom by their components. Euler angles are read back in the range from 0 up to but
 * not including 360. Inputs without a direction, such as a zero axis, a zero forward or a zero
 * quaternion, must give the identity instead of NaN.
 */
#include "platform/engine/Quaternion.h"

#include <gtest/gtest.h>

#include "support/MathExpect.h"

namespace {

using Platform::Quaternion;
using Platform::Vector3;
using TestSupport::AngleNear;
using TestSupport::SameRotation;
using TestSupport::Vec3Near;

TEST(Quaternion, EulerTurnsAboutEachAxisTheEngineWay) {
    struct Case { const char* strName; Vector3 euler, v, want; };
    // In "x after z" the roll takes right to up, and the pitch then takes up to forward. With the
    // pitch first, right would stay right and the roll would end at up.
    const Case kCases[] = {
        {"yaw +90 turns forward to right", {0.f, 90.f, 0.f}, Vector3::forward, Vector3::right},
        {"pitch +90 turns forward down", {90.f, 0.f, 0.f}, Vector3::forward, Vector3::down},
        {"roll +90 turns right up", {0.f, 0.f, 90.f}, Vector3::right, Vector3::up},
        // The order: z first, then x, then y. Other orders give other results for these.
        {"x after z", {90.f, 0.f, 90.f}, Vector3::right, Vector3::forward},
        {"y after x", {90.f, 90.f, 0.f}, Vector3::forward, Vector3::down},
        {"y after x, up", {90.f, 90.f, 0.f}, Vector3::up, Vector3::right},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        EXPECT_TRUE(Vec3Near(Quaternion::Euler(c.euler) * c.v, c.want));
    }
}

TEST(Quaternion, EulerAnglesRoundTripInto0To360) {
    struct Case { Vector3 in, want; };
    // Every pitch here is within 90 degrees of level (300 counts as -60). Past that, another
    // triple describes the same turn, and the input need not come back. 735 degrees of yaw reads
    // as 15.
    const Case kCases[] = {
        {{10.f, 20.f, 30.f}, {10.f, 20.f, 30.f}},   {{-10.f, 0.f, 0.f}, {350.f, 0.f, 0.f}},
        {{0.f, -90.f, 0.f}, {0.f, 270.f, 0.f}},     {{45.f, 180.f, 10.f}, {45.f, 180.f, 10.f}},
        {{0.f, 0.f, 0.f}, {0.f, 0.f, 0.f}},         {{0.f, 720.f + 15.f, 0.f}, {0.f, 15.f, 0.f}},
        {{300.f, 200.f, 100.f}, {300.f, 200.f, 100.f}}, {{55.f, 180.f, 0.f}, {55.f, 180.f, 0.f}},
        // A hair below zero lands on 360 when added up in floats: it must read as 0.
        {{-1e-5f, 0.f, 0.f}, {0.f, 0.f, 0.f}},      {{0.f, -1e-5f, 0.f}, {0.f, 0.f, 0.f}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.in);
        const Vector3 e = Quaternion::Euler(c.in).eulerAngles();
        for (int i = 0; i < 3; ++i) {
            // The range is tested apart from the closeness, since 360 and 0 are the same direction
            // but only 0 may be returned.
            EXPECT_GE(e[i], 0.f);
            EXPECT_LT(e[i], 360.f);
            EXPECT_TRUE(AngleNear(e[i], c.want[i], 2e-3f)) << "axis " << i;
        }
    }
}

// A turn about the up axis alone takes a shorter way through both conversions: it must agree
// with the turn about the axis and with the general way a hair off that axis.
TEST(Quaternion, AYawAloneAgreesWithTheGeneralForms) {
    // 180 is where w comes down to about 0, and at 270 it is negative. 1000 is two full turns and
    // 280 more.
    for (const float fYaw : {0.f, 1.f, 45.f, 90.f, 179.5f, 180.f, 270.f, -30.f, 359.f, 1000.f}) {
        SCOPED_TRACE(fYaw);
        const Quaternion q = Quaternion::Euler(0.f, fYaw, 0.f);
        EXPECT_TRUE(SameRotation(q, Quaternion::AngleAxis(fYaw, Vector3::up), 1e-6f));
        const Vector3 e = q.eulerAngles();
        // Exactly zero and not merely close: a pure yaw must not pick up rounding in pitch or
        // roll.
        EXPECT_EQ(e.x, 0.f);
        EXPECT_EQ(e.z, 0.f);
        const Vector3 near = Quaternion::Euler(1e-3f, fYaw, 1e-3f).eulerAngles();  // the general way
        EXPECT_TRUE(AngleNear(e.y, near.y, 1e-2f)) << e.y << " against " << near.y;
        EXPECT_TRUE(SameRotation(Quaternion::Euler(e), q, 1e-6f));
        // Not normalised, or on the far side: the same turn, the same yaw.
        for (const float fScale : {0.25f, -1.f, 3.f}) {
            // A common factor cancels in the ratio of y to w, and that ratio alone fixes the yaw.
            const Quaternion scaled(0.f, q.y * fScale, 0.f, q.w * fScale);
            EXPECT_TRUE(AngleNear(scaled.eulerAngles().y, e.y, 1e-3f)) << "scale " << fScale;
        }
    }
    // Too small to have a direction: read as no turn, as the normalised form reads it.
    EXPECT_TRUE(Vec3Near(Quaternion(0.f, 1e-7f, 0.f, 1e-7f).eulerAngles(), Vector3::zero));
}

TEST(Quaternion, EulerAnglesAtThePolesStillRebuildTheRotation) {
    // At a pitch of 90 or -90, yaw and roll turn about the same line, so many triples give one
    // rotation. The angles read back may therefore differ from the input, and only the rebuilt
    // rotation is compared.
    for (const Vector3 in : {Vector3(90.f, 30.f, 0.f), Vector3(-90.f, 0.f, 40.f), Vector3(90.f, 10.f, 20.f)}) {
        SCOPED_TRACE(testing::Message() << in);
        const Quaternion q = Quaternion::Euler(in);
        EXPECT_TRUE(SameRotation(Quaternion::Euler(q.eulerAngles()), q, 1e-4f));
    }
}

TEST(Quaternion, AngleAxisAndBack) {
    const Quaternion q = Quaternion::AngleAxis(90.f, Vector3::up);
    EXPECT_TRUE(Vec3Near(q * Vector3::forward, Vector3::right));
    EXPECT_TRUE(SameRotation(Quaternion::AngleAxis(90.f, {0.f, 5.f, 0.f}), q));  // axis normalised
    // A zero axis cannot be normalised, so the answer is no turn whatever the angle.
    EXPECT_TRUE(Quaternion::AngleAxis(45.f, Vector3::zero).Equals(Quaternion::identity));
    float fAngle = 0.f;
    Vector3 axis;
    Quaternion::AngleAxis(70.f, {1.f, 1.f, 0.f}).ToAngleAxis(fAngle, axis);
    EXPECT_NEAR(fAngle, 70.f, 1e-3f);
    EXPECT_TRUE(Vec3Near(axis, Vector3(1.f, 1.f, 0.f).normalized()));
    // No turn has no axis of its own, so only the angle is checked.
    Quaternion::identity.ToAngleAxis(fAngle, axis);
    EXPECT_EQ(fAngle, 0.f);
}

TEST(Quaternion, ProductAppliesTheRightOperandFirst) {
    const Quaternion yaw = Quaternion::AngleAxis(90.f, Vector3::up);
    const Quaternion pitch = Quaternion::AngleAxis(90.f, Vector3::right);
    const Vector3 v{0.3f, -0.2f, 1.f};
    EXPECT_TRUE(Vec3Near((yaw * pitch) * v, yaw * (pitch * v)));
    // The pitch acts first and takes forward to down, which the yaw leaves alone. In the other
    // order the yaw takes forward to right, which the pitch leaves alone. The two results show
    // that the order counts.
    EXPECT_TRUE(Vec3Near((yaw * pitch) * Vector3::forward, Vector3::down));
    EXPECT_TRUE(Vec3Near((pitch * yaw) * Vector3::forward, Vector3::right));
}

TEST(Quaternion, InverseUndoes) {
    const Quaternion q = Quaternion::Euler(12.f, 34.f, 56.f);
    const Vector3 v{1.f, 2.f, 3.f};
    EXPECT_TRUE(Vec3Near(Quaternion::Inverse(q) * (q * v), v));
    EXPECT_TRUE(SameRotation(q * Quaternion::Inverse(q), Quaternion::identity));
    // A non-unit quaternion: the inverse still undoes the product.
    const Quaternion s{0.f, 0.f, 0.f, 2.f};
    // For w = 2 the conjugate alone would give a product of 4. Dividing by the squared length 4
    // makes the inverse 0.5 and the product 1.
    EXPECT_TRUE(SameRotation(s * Quaternion::Inverse(s), Quaternion::identity));
}

TEST(Quaternion, LookRotation) {
    struct Case { const char* strName; Vector3 forward, up; };
    // The up vector need not be at right angles to forward, nor need forward have unit length.
    // Only an up parallel to forward leaves the roll open, and that case is tested on its own
    // below.
    const Case kCases[] = {
        {"right", Vector3::right, Vector3::up},
        {"diagonal", {1.f, 1.f, 1.f}, Vector3::up},
        {"back with a tilted up", Vector3::back, {0.f, 1.f, 0.5f}},
        {"forward, up sideways", Vector3::forward, Vector3::right},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        const Quaternion q = Quaternion::LookRotation(c.forward, c.up);
        EXPECT_TRUE(Vec3Near(q * Vector3::forward, c.forward.normalized()));
        // The rotated up lies in the plane of forward and the requested up, on its side.
        const Vector3 up = q * Vector3::up;
        // The cross product is the normal of that plane, so a dot of 0 puts the rotated up inside
        // it. This alone would also accept an upside-down result, which the sign check after it
        // rules out.
        EXPECT_NEAR(Vector3::Dot(up, Vector3::Cross(c.forward, c.up).normalized()), 0.f, 1e-5f);
        EXPECT_GT(Vector3::Dot(up, c.up), 0.f);
    }
    EXPECT_TRUE(SameRotation(Quaternion::LookRotation(Vector3::forward), Quaternion::identity));
    EXPECT_TRUE(Quaternion::LookRotation(Vector3::zero).Equals(Quaternion::identity));
    // Up parallel to forward: still a rotation onto forward, not NaN.
    const Quaternion qUp = Quaternion::LookRotation(Vector3::up, Vector3::up);
    EXPECT_TRUE(Vec3Near(qUp * Vector3::forward, Vector3::up));
    // Looking straight up is a pitch of -90, which reads as 270.
    EXPECT_TRUE(AngleNear(qUp.eulerAngles().x, 270.f));
}

TEST(Quaternion, FromToRotation) {
    EXPECT_TRUE(Vec3Near(Quaternion::FromToRotation(Vector3::forward, Vector3::right) * Vector3::forward,
                         Vector3::right));
    // The lengths 2 and 3 must not matter; only the directions count.
    EXPECT_TRUE(Vec3Near(Quaternion::FromToRotation({0.f, 0.f, 2.f}, {0.f, 3.f, 0.f}) * Vector3::forward,
                         Vector3::up));
    // Opposite vectors have a zero cross product, so the turn axis has to be chosen some other
    // way. Trying all three coordinate axes catches a fixed choice that happens to be parallel to
    // one of them.
    for (const Vector3 from : {Vector3::forward, Vector3::right, Vector3::up}) {
        SCOPED_TRACE(testing::Message() << "opposite of " << from);
        EXPECT_TRUE(Vec3Near(Quaternion::FromToRotation(from, -from) * from, -from));
    }
}

TEST(Quaternion, SlerpTakesTheShortWay) {
    const Quaternion a = Quaternion::identity;
    const Quaternion b = Quaternion::AngleAxis(90.f, Vector3::up);
    EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, b, 0.5f), Quaternion::AngleAxis(45.f, Vector3::up)));
    EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, b, 2.f), b));  // clamped
    // Without the clamp the turn goes on at the same rate: twice 90 degrees is 180.
    EXPECT_TRUE(SameRotation(Quaternion::SlerpUnclamped(a, b, 2.f), Quaternion::AngleAxis(180.f, Vector3::up)));
    // -b is the same rotation; the result must not swing the long way round.
    const Quaternion negB{-b.x, -b.y, -b.z, -b.w};
    EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, negB, 0.5f), Quaternion::AngleAxis(45.f, Vector3::up)));
    EXPECT_TRUE(SameRotation(Quaternion::Lerp(a, negB, 0.5f), Quaternion::AngleAxis(45.f, Vector3::up)));
    // Nearly equal rotations: no division by a vanishing sine.
    const Quaternion c = Quaternion::AngleAxis(0.001f, Vector3::up);
    const Quaternion m = Quaternion::Slerp(a, c, 0.5f);
    // A squared length of 1 shows the result is still a unit quaternion; a NaN would fail this
    // check too.
    EXPECT_NEAR(Quaternion::Dot(m, m), 1.f, 1e-5f);
}

TEST(Quaternion, AngleAndRotateTowards) {
    const Quaternion b = Quaternion::AngleAxis(90.f, Vector3::up);
    EXPECT_NEAR(Quaternion::Angle(Quaternion::identity, b), 90.f, 1e-3f);
    // The same rotation with all signs turned must measure 0 and not 360.
    EXPECT_NEAR(Quaternion::Angle(b, Quaternion{-b.x, -b.y, -b.z, -b.w}), 0.f, 1e-3f);
    const Quaternion r = Quaternion::RotateTowards(Quaternion::identity, b, 30.f);
    EXPECT_NEAR(Quaternion::Angle(Quaternion::identity, r), 30.f, 1e-2f);
    // The step of 500 is more than the 90 degrees between them, so it stops at the target and does
    // not turn past it.
    EXPECT_TRUE(SameRotation(Quaternion::RotateTowards(Quaternion::identity, b, 500.f), b));
}

TEST(Quaternion, EqualityMeansSameRotation) {
    const Quaternion q = Quaternion::Euler(10.f, 20.f, 30.f);
    EXPECT_TRUE(q == Quaternion(-q.x, -q.y, -q.z, -q.w));
    // One degree of roll is already enough to count as a different rotation, so the comparison's
    // tolerance must stay below that.
    EXPECT_TRUE(q != Quaternion::Euler(10.f, 20.f, 31.f));
    EXPECT_TRUE(Quaternion::Normalize({0.f, 0.f, 0.f, 0.f}).Equals(Quaternion::identity));
}

}  // namespace
