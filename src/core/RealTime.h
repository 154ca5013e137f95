#pragma once

namespace Engine {

// The engine's real clock: keeps running while the game time is scaled or paused.
struct RealTime {
    static float time();       // seconds of real time since start
    static float deltaTime();  // unscaled duration of the last frame, seconds
};

}  // namespace Engine
