#pragma once
#include <cstdint>

namespace Engine {

// Kind of actor, set by the spawner.
enum class ActorType : int { NORMAL = 0, HERO = 1, MORVANE = 2, EFFECT = 3, MONSTER = 4, MONSTERLINK = 5 };

// How a character or map element is drawn.
enum class RenderType : int { NORMAL = 0, TRANSPARENT = 1, HIDE = 2 };

// Tick registration kinds (byte constants).
struct TickType {
    static constexpr uint8_t Tick_None = 0;        // not ticked
    static constexpr uint8_t Tick_EveryFrame = 1;  // Tick every frame, TickSlow at the slow rate, LateTick
    static constexpr uint8_t Tick_Interval = 2;    // only TickSlow at the slow rate
};

}  // namespace Engine

namespace Engine {

// A participant's camp as seen from the local player.
enum class PlayerCamp : int { me = 0, teamate = 1, enemy = 2 };

}  // namespace Engine
