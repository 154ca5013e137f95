/*
 * Checks the mapping between server space, where z is the height, and world space, where y is.
 * Positions and yaw are tested apart, then against each other.
 */
#include "util/Converter.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/MathExpect.h"

namespace {

using Platform::Quaternion;
using Platform::Vector3;
using TestSupport::AngleNear;
using TestSupport::SameRotation;
using TestSupport::Vec3Near;
using Util::Converter;

TEST(Converter, PositionsSwapTheSecondAndThirdComponents) {
    EXPECT_TRUE(Converter::Vector3FromServer(1.f, 2.f, 3.f).Equals({1.f, 3.f, 2.f}));
    EXPECT_TRUE(Converter::Vector3ToServer({1.f, 3.f, 2.f}).Equals({1.f, 2.f, 3.f}));
    // Spawn positions come with z = 0: server (x, y) is world (x, 0, y).
    EXPECT_TRUE(Converter::Vector3FromServer(-4.5f, 7.25f, 0.f).Equals({-4.5f, 0.f, 7.25f}));
    // The values are all different, so a swap of the wrong pair would show in the round trip.
    const Vector3 v{0.1f, -2.f, 33.f};
    const Vector3 s = Converter::Vector3ToServer(v);
    EXPECT_TRUE(Converter::Vector3FromServer(s.x, s.y, s.z).Equals(v));
}

TEST(Converter, YawBecomesATurnAboutUp) {
    struct Case { const char* strName; float fRadian; float fDegrees; Vector3 facing; };
    const float kPi = static_cast<float>(M_PI);
    // The world angle is 90 degrees minus the yaw: pi / 2 gives 90 - 90 = 0, and -pi / 2 gives 90
    // + 90 = 180.
    const Case kCases[] = {
        {"yaw 0 faces server +x", 0.f, 90.f, {1.f, 0.f, 0.f}},
        {"yaw pi/2 faces server +y", kPi / 2.f, 0.f, {0.f, 0.f, 1.f}},
        {"yaw pi faces server -x", kPi, -90.f, {-1.f, 0.f, 0.f}},
        {"yaw -pi/2 faces server -y", -kPi / 2.f, 180.f, {0.f, 0.f, -1.f}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        const Quaternion q = Converter::QuatFromServer(c.fRadian);
        EXPECT_TRUE(SameRotation(q, Quaternion::AngleAxis(c.fDegrees, Vector3::up)));
        EXPECT_TRUE(AngleNear(q.eulerAngles().y, c.fDegrees));
        EXPECT_NEAR(q.eulerAngles().x, 0.f, 1e-4f);
        // The engine's forward ends up along the server's facing, mapped into the world.
        EXPECT_TRUE(Vec3Near(q * Vector3::forward, c.facing, 1e-5f));
        // The facing is built a second way, as a unit vector in server space sent through the
        // position mapping, so both conversions have to agree.
        const Vector3 server{std::cos(c.fRadian), std::sin(c.fRadian), 0.f};
        EXPECT_TRUE(Vec3Near(q * Vector3::forward, Converter::Vector3FromServer(server.x, server.y, server.z), 1e-5f));
    }
}

}  // namespace
