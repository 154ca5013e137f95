#pragma once
#include <cstdint>

#include "platform/engine/Vector3.h"
#include "util/TSingleton.h"

namespace Config { class ConfigSkillsUnit; }

namespace Engine {

// The tutorial battle's stand-in for the battle server and the simulation: the world hands it
// the local player's joystick and casts when the battle runs on the device (net mode NM_CLIENT).
// Process-wide; main thread only.
// TODO: the tutorial's movement along the distance field, scripted moves, damages, skills and
// camera moves come with the tutorial simulation; this holds what the world already hands over.
class VirtualServer : public Util::TSingleton<VirtualServer> {
public:
    // The joystick report (x right, y up on the screen): inside the dead zone of 0.1 it stops;
    // outside it the ground direction (x, -y) is kept, with small axes snapped to 0 and axes
    // near the rim to 1.
    void LocalPlayerJoystickMove(float x, float y);
    void LocalPlayerCastSkill(const Config::ConfigSkillsUnit* config, uint32_t targetID, const Platform::Vector3& skillVec);

    bool IsLocalPlayerJoystickMove() const { return bLocalPlayerJoystickMove; }
    float JoystickMoveX() const { return fLocalPlayerJoystickMoveX; }
    float JoystickMoveY() const { return fLocalPlayerJoystickMoveY; }

private:
    friend class Util::TSingleton<VirtualServer>;
    VirtualServer() = default;

    bool bLocalPlayerJoystickMove = false;  // out of the dead zone
    float fLocalPlayerJoystickMoveX = 0;    // ground direction, x
    float fLocalPlayerJoystickMoveY = 0;    // ground direction, z
};

}  // namespace Engine
