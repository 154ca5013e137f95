#include "world/VirtualServer.h"

#include <cmath>

namespace Engine {

namespace {
float SnapAxis(float v) {
    if (v >= -0.1f && v <= 0.1f) return 0;
    if (v >= 0.9f) return 1;
    if (v <= -0.9f) return -1;
    return v;
}
}  // namespace

void VirtualServer::LocalPlayerJoystickMove(float x, float y) {
    // Not a number is no direction: it would walk the player off the map.
    if (!std::isfinite(x) || !std::isfinite(y) || (x > -0.1f && x < 0.1f && y > -0.1f && y < 0.1f)) {
        bLocalPlayerJoystickMove = false;
        fLocalPlayerJoystickMoveX = 0;
        fLocalPlayerJoystickMoveY = 0;
        return;
    }
    bLocalPlayerJoystickMove = true;
    fLocalPlayerJoystickMoveX = SnapAxis(x);
    fLocalPlayerJoystickMoveY = SnapAxis(-y);
}

void VirtualServer::LocalPlayerCastSkill(const Config::ConfigSkillsUnit* /*config*/, uint32_t /*targetID*/,
                                         const Platform::Vector3& /*skillVec*/) {
    // TODO: the tutorial skills play the cast here; they come with the tutorial simulation.
}

}  // namespace Engine
