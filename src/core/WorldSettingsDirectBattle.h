#pragma once

namespace Engine {

// Parameters of a battle started directly (in-house test or tutorial); the test-battle request
// copies them.
struct WorldSettingsDirectBattle {
    int nRoomType = 0;
    int nMapID = 0;
    int nHeroID = 0;
    int nMorvaneID = 0;
    int nRobotNum = 0;

    bool operator==(const WorldSettingsDirectBattle&) const = default;
};

}  // namespace Engine
