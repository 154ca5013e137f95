/*
 * Pins down the shared constants: colours, rotations and shader property ids. Each is compared
 * with a value worked out another way, such as integer channels, a rotation built from angles or a
 * fresh lookup by name. The tests are independent of each other and share no state.
 */
#include "util/ConstDefine.h"

#include <gtest/gtest.h>

#include "platform/engine/Shader.h"
#include "support/MathExpect.h"

namespace {

using Engine::ConstDefine;
using Platform::Color;
using Platform::Quaternion;
using Platform::Vector3;
using TestSupport::SameRotation;
using TestSupport::Vec3Near;

TEST(ConstDefine, ColoursAreExactlyNOver255) {
    struct Case { const char* strName; Color c; int r, g, b, a; };
    // Channels are listed as integers from 0 to 255. Each _TRANSPARENT entry repeats the red,
    // green and blue of its base colour and changes alpha only, such as 128 to 64 for the
    // indicators and 255 to 90 for the skill foot colours.
    const Case kCases[] = {
        {"COLOR_HIDE", ConstDefine::COLOR_HIDE, 255, 255, 255, 0},
        {"COLOR_INDICATOR_SELF", ConstDefine::COLOR_INDICATOR_SELF, 0, 253, 23, 128},
        {"COLOR_INDICATOR_TEAMATED", ConstDefine::COLOR_INDICATOR_TEAMATED, 0, 192, 255, 128},
        {"COLOR_INDICATOR_ENEMY", ConstDefine::COLOR_INDICATOR_ENEMY, 236, 19, 19, 128},
        {"COLOR_INDICATOR_SELF_TRANSPARENT", ConstDefine::COLOR_INDICATOR_SELF_TRANSPARENT, 0, 253, 23, 64},
        {"COLOR_INDICATOR_TEAMATED_TRANSPARENT", ConstDefine::COLOR_INDICATOR_TEAMATED_TRANSPARENT, 0, 192, 255, 64},
        {"COLOR_INDICATOR_ENEMY_TRANSPARENT", ConstDefine::COLOR_INDICATOR_ENEMY_TRANSPARENT, 236, 19, 19, 64},
        {"COLOR_INDICATOR_CANCAST", ConstDefine::COLOR_INDICATOR_CANCAST, 15, 99, 182, 255},
        {"COLOR_INDICATOR_CANNOTCAST", ConstDefine::COLOR_INDICATOR_CANNOTCAST, 244, 57, 100, 255},
        {"COLOR_RANGETIP_TEAMATED", ConstDefine::COLOR_RANGETIP_TEAMATED, 0, 44, 174, 54},
        {"COLOR_RANGETIP_ENEMY", ConstDefine::COLOR_RANGETIP_ENEMY, 174, 0, 18, 54},
        {"COLOR_SKILL_FOOT_MOVE", ConstDefine::COLOR_SKILL_FOOT_MOVE, 137, 122, 36, 255},
        {"COLOR_SKILL_FOOT_NORMAL", ConstDefine::COLOR_SKILL_FOOT_NORMAL, 95, 143, 208, 255},
        {"COLOR_SKILL_FOOT_NORMAL_ENEMY", ConstDefine::COLOR_SKILL_FOOT_NORMAL_ENEMY, 255, 105, 105, 255},
        {"COLOR_SKILL_FOOT_MOVE_TRANSPARENT", ConstDefine::COLOR_SKILL_FOOT_MOVE_TRANSPARENT, 137, 122, 36, 90},
        {"COLOR_SKILL_FOOT_NORMAL_TRANSPARENT", ConstDefine::COLOR_SKILL_FOOT_NORMAL_TRANSPARENT, 95, 143, 208, 90},
        {"COLOR_SKILL_FOOT_NORMAL_ENEMY_TRANSPARENT", ConstDefine::COLOR_SKILL_FOOT_NORMAL_ENEMY_TRANSPARENT, 255, 105,
         105, 90},
    };
    // Single-precision n / 255, computed here at run time from the integer channels.
    volatile float fDivisor = 255.f;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        // EXPECT_EQ on floats is exact, so a constant that is off by its last bit fails, for
        // example one rounded to too few digits.
        EXPECT_EQ(c.c.r, static_cast<float>(c.r) / fDivisor);
        EXPECT_EQ(c.c.g, static_cast<float>(c.g) / fDivisor);
        EXPECT_EQ(c.c.b, static_cast<float>(c.b) / fDivisor);
        EXPECT_EQ(c.c.a, static_cast<float>(c.a) / fDivisor);
    }
    // Two literals check the table's arithmetic from outside: 253 / 255 is 0.99215686 and 128 /
    // 255 is 0.5019608.
    EXPECT_EQ(ConstDefine::COLOR_INDICATOR_SELF.g, 0.99215686f);
    EXPECT_EQ(ConstDefine::COLOR_INDICATOR_SELF.a, 0.5019608f);
}

TEST(ConstDefine, RevertQuatIsAHalfTurnAboutUp) {
    // Forward must come out as backward, right as left, and up must stay put; together these three
    // fix the rotation completely.
    EXPECT_TRUE((ConstDefine::revertQuat * Vector3{0.f, 0.f, 1.f}).Equals({0.f, 0.f, -1.f}));
    EXPECT_TRUE(Vec3Near(ConstDefine::revertQuat * Vector3::right, Vector3::left));
    EXPECT_TRUE(Vec3Near(ConstDefine::revertQuat * Vector3::up, Vector3::up));
    EXPECT_TRUE(SameRotation(ConstDefine::revertQuat, Quaternion::AngleAxis(180.f, Vector3::up)));
}

TEST(ConstDefine, CampCameraRotations) {
    EXPECT_TRUE(SameRotation(ConstDefine::rotCampA, Quaternion::Euler(55.f, 0.f, 0.f)));
    EXPECT_TRUE(SameRotation(ConstDefine::rotCampB, Quaternion::Euler(55.f, 180.f, 0.f)));
    // Camp A looks forward and down; camp B looks back and down, mirrored.
    const Vector3 a = ConstDefine::rotCampA * Vector3::forward;
    const Vector3 b = ConstDefine::rotCampB * Vector3::forward;
    EXPECT_LT(a.y, 0.f);
    EXPECT_GT(a.z, 0.f);
    // Turning by 180 degrees about up negates x and z and keeps y. With a 55 degree pitch, A looks
    // along about (0, -0.82, 0.57) and B along (0, -0.82, -0.57).
    EXPECT_TRUE(Vec3Near(b, {-a.x, a.y, -a.z}));
}

TEST(ConstDefine, ShaderPropertyIdsMatchTheRegistry) {
    EXPECT_EQ(ConstDefine::TINT_COLOR_ID, Platform::Shader::PropertyToID("_TintColor"));
    EXPECT_EQ(ConstDefine::COLOR_ID, Platform::Shader::PropertyToID("_Color"));
    // If both names shared an id, setting one property would overwrite the other.
    EXPECT_NE(ConstDefine::TINT_COLOR_ID, ConstDefine::COLOR_ID);
}

}  // namespace
