#pragma once

namespace Engine {

// Which kind of world a context builds; a switch between worlds of the same kind is ignored.
enum class WorldType : int { Lobby = 0, Battle = 1 };

// Where the battle runs: NM_CLIENT on the device (tutorial), NM_SERVER against remote servers.
enum class NetMode : int { NM_CLIENT = 0, NM_SERVER = 1 };

// How a battle was entered: arranged in the lobby, an in-house test battle, or the tutorial.
enum class DirectBattleType : int { Normal = 0, InsideTest = 1, NewbieGuide = 2 };

}  // namespace Engine
