#pragma once
#include <cstdint>
#include <string_view>

#include "platform/engine/Color.h"
#include "platform/engine/Quaternion.h"
#include "platform/engine/Vector3.h"
#include "platform/engine/Vector4.h"

namespace Engine {

// Shared constants of battle, camera, indicator, effect, sound and resource code, read instead
// of repeating literals. Read-only; nothing writes them. Everything but the rotations made
// from Euler angles and the shader property ids is a compile-time constant; those are set
// during static initialisation, so do not read them from another static initialiser.
class ConstDefine {
public:
    // -- build-time constants --
    static constexpr int GRAVITY = 20;                       // units / s^2 of jump paths and flying effects
    static constexpr float MIN_DISTANCE = 0.01f;             // a moving effect closer than this has arrived
    static constexpr float MIN_TIME = 0.001f;                // smallest time step, seconds
    static constexpr float CONFIG_PLACE = 0.01f;             // table hundredths -> units
    static constexpr float CONFIG_PLACE_TIME = 0.001f;       // table milliseconds -> seconds
    static constexpr int DERIVE_SKILL_BEGIN = 100000000;     // first derived skill id
    static constexpr int MORVANE_HERO_PLACE = 100;           // hero / Morvane id = type id * 100 + suffix
    static constexpr int INVALID_MAP_INDEX = -1;             // no map cell
    static constexpr int UIMODELLOADTYPE_NORMAL = 0;         // interface model shown directly
    static constexpr int UIMODELLOADTYPE_RENDERTEXTURE = 1;  // interface model through a render texture
    static constexpr std::string_view ResourcePath = "";     // resource path prefix

    // -- values of the first use --
    static constexpr uint32_t ONE_FRAME_TIME = 50;  // milliseconds of one logic frame
    // Half a turn about up; the exact quaternion, so (0, 0, 1) becomes exactly (0, 0, -1).
    static constexpr Platform::Quaternion revertQuat{0.f, 1.f, 0.f, 0.f};
    static constexpr int SKILL_FOOT_ROTATESPEED_NORMAL = 180;  // degrees / s of the foot ring at rest
    static constexpr int SKILL_FOOT_ROTATESPEED_MOVE = 240;    // degrees / s of the foot ring while moving
    static constexpr float SKILL_MORVANE_CLOAK_DIS = 1.f;      // a cloaked enemy this close to a team mate stays visible
    static constexpr float ALIVE_TIP_TIME = 2.05f;             // seconds of the revival-tip timer
    static constexpr float TIME_GRASS_NOTHIDE = 0.5f;          // seconds an enemy entering grass is still drawn
    static constexpr int SMOG_MAPID = 100001;                  // map element id of the fog effect
    static constexpr int SKILLFOOTINDICATOR_HERO = 10001;      // effect ids
    static constexpr int SKILLFOOTINDICATOR_MORVANE = 10002;
    static constexpr int SKILLFOOTINDICATOR_ALL = 10003;
    static constexpr int DEBUGCIRCLE_EFFECTID = 10004;
    static constexpr int ALIVE_TIP_EFFECTID = 10005;
    static constexpr int GRASS_DESTROY_SOUNDID = 2100;  // sound ids
    static constexpr int WALL_HIT_SOUNDID = 2101;
    static constexpr int WALL_DESTROY_SOUNDID = 2102;
    // Parking place far outside every map for objects that must not be seen.
    static constexpr Platform::Vector3 DISVISIBLE_POS{10000.f, 10000.f, 10000.f};
    static inline const Platform::Quaternion rotCampA = Platform::Quaternion::Euler(55.f, 0.f, 0.f);    // camera of camp A
    static inline const Platform::Quaternion rotCampB = Platform::Quaternion::Euler(55.f, 180.f, 0.f);  // camera of camp B
    static constexpr float CamDist = 32.f;                                     // camera distance from its target
    static constexpr float CAMERA_MOVE_SPEED = 5.f;                            // champion modes' camera speed
    static constexpr Platform::Vector4 CamBorder{5.8f, -5.8f, 2.f, -2.f};      // camera clamping borders
    static constexpr float CamFieldOfView = 20.f;                              // degrees
    static constexpr int CamFieldOfViewEffectNormal = 10000001;                // camera-effect row of the normal view
    static const int TINT_COLOR_ID;  // shader property id of "_TintColor" (effects, indicators)
    static const int COLOR_ID;       // shader property id of "_Color" (effects, indicators, interface models)
    static constexpr std::string_view TRIGGER_CHARGE_END = "charge_end";       // animator triggers
    static constexpr std::string_view TRIGGER_WIN = "win";
    static constexpr std::string_view TRIGGER_LOSE = "lose";
    static constexpr std::string_view TRIGGER_STOP_CHEER = "stopcheer";
    static constexpr std::string_view osDir = "android";  // platform folder at the root of the resource tree

    // -- colours, channels n / 255 --
    static constexpr Platform::Color COLOR_HIDE = Platform::Color::FromBytes(255, 255, 255, 0);
    static constexpr Platform::Color COLOR_INDICATOR_SELF = Platform::Color::FromBytes(0, 253, 23, 128);
    static constexpr Platform::Color COLOR_INDICATOR_TEAMATED = Platform::Color::FromBytes(0, 192, 255, 128);
    static constexpr Platform::Color COLOR_INDICATOR_ENEMY = Platform::Color::FromBytes(236, 19, 19, 128);
    static constexpr Platform::Color COLOR_INDICATOR_SELF_TRANSPARENT = Platform::Color::FromBytes(0, 253, 23, 64);
    static constexpr Platform::Color COLOR_INDICATOR_TEAMATED_TRANSPARENT = Platform::Color::FromBytes(0, 192, 255, 64);
    static constexpr Platform::Color COLOR_INDICATOR_ENEMY_TRANSPARENT = Platform::Color::FromBytes(236, 19, 19, 64);
    static constexpr Platform::Color COLOR_INDICATOR_CANCAST = Platform::Color::FromBytes(15, 99, 182, 255);
    static constexpr Platform::Color COLOR_INDICATOR_CANNOTCAST = Platform::Color::FromBytes(244, 57, 100, 255);
    static constexpr Platform::Color COLOR_RANGETIP_TEAMATED = Platform::Color::FromBytes(0, 44, 174, 54);
    static constexpr Platform::Color COLOR_RANGETIP_ENEMY = Platform::Color::FromBytes(174, 0, 18, 54);
    static constexpr Platform::Color COLOR_SKILL_FOOT_MOVE = Platform::Color::FromBytes(137, 122, 36, 255);
    static constexpr Platform::Color COLOR_SKILL_FOOT_NORMAL = Platform::Color::FromBytes(95, 143, 208, 255);
    static constexpr Platform::Color COLOR_SKILL_FOOT_NORMAL_ENEMY = Platform::Color::FromBytes(255, 105, 105, 255);
    static constexpr Platform::Color COLOR_SKILL_FOOT_MOVE_TRANSPARENT = Platform::Color::FromBytes(137, 122, 36, 90);
    static constexpr Platform::Color COLOR_SKILL_FOOT_NORMAL_TRANSPARENT = Platform::Color::FromBytes(95, 143, 208, 90);
    static constexpr Platform::Color COLOR_SKILL_FOOT_NORMAL_ENEMY_TRANSPARENT =
        Platform::Color::FromBytes(255, 105, 105, 90);
};

}  // namespace Engine
