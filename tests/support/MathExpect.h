/*
 * Compares vectors, rotations and angles within a tolerance and puts the values into the failure
 * message, so a failed expectation shows what differed.
 */
#pragma once
#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine/Quaternion.h"
#include "platform/engine/Vector2.h"
#include "platform/engine/Vector3.h"

namespace TestSupport {

// Component-wise closeness with a readable failure: EXPECT_TRUE(Vec3Near(got, want)).
inline ::testing::AssertionResult Vec3Near(const Platform::Vector3& a, const Platform::Vector3& b,
                                           float fEps = 1e-5f) {
    // A NaN component makes its comparison false, so it is reported as a failure.
    if (std::fabs(a.x - b.x) <= fEps && std::fabs(a.y - b.y) <= fEps && std::fabs(a.z - b.z) <= fEps)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a << " is not within " << fEps << " of " << b;
}

inline ::testing::AssertionResult Vec2Near(const Platform::Vector2& a, const Platform::Vector2& b,
                                           float fEps = 1e-5f) {
    if (std::fabs(a.x - b.x) <= fEps && std::fabs(a.y - b.y) <= fEps) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a << " is not within " << fEps << " of " << b;
}

// Same rotation: q and -q are one rotation, so compare |dot| with 1.
inline ::testing::AssertionResult SameRotation(const Platform::Quaternion& a, const Platform::Quaternion& b,
                                               float fEps = 1e-5f) {
    // Expects unit quaternions, for which the dot product is the cosine of half the angle between
    // them. Near 1 that changes slowly, so the default tolerance accepts about half a degree of
    // difference.
    const float fDot = std::fabs(Platform::Quaternion::Dot(a, b));
    if (fDot >= 1.f - fEps) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a << " and " << b << " differ (|dot| = " << fDot << ")";
}

// Angles in degrees equal modulo 360 (359.99997 and 0 are the same facing).
inline ::testing::AssertionResult AngleNear(float a, float b, float fEps = 1e-3f) {
    float d = std::fmod(std::fabs(a - b), 360.f);
    // Takes the shorter way round: 359 and 1 differ by 358, which becomes 2. The fmod above has
    // already removed full turns, so 370 and 0 give 10.
    if (d > 180.f) d = 360.f - d;
    if (d <= fEps) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a << " and " << b << " differ by " << d << " degrees";
}

}  // namespace TestSupport
