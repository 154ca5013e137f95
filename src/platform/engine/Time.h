#pragma once
#include <cstdint>

namespace Platform {

// The engine's clocks, in seconds. The frame driver advances them once per frame; tests set
// them by hand. Game code reads time only through here (never the system clock) unless it
// needs wall-clock time. Main thread only.
class Time {
public:
    static float deltaTime();                // scaled frame time of the current frame
    static float unscaledDeltaTime();        // frame time before the time scale
    static float time();                     // scaled time since start
    static float unscaledTime();             // unscaled time since start
    static double exactTime();               // scaled time since start, summed as a double (no drift)
    static double realtimeSinceStartup();    // real time, also advancing while paused
    static int64_t frameCount();             // frames begun since start
    static float timeScale();
    static void SetTimeScale(float fScale);  // negative values read as 0

    // -- frame driver and tests --
    // Begins a frame of fUnscaledDelta seconds: advances every clock and the frame count.
    static void AdvanceFrame(float fUnscaledDelta);
    // Moves only the real-time clock (time that passed outside frames, or in a test).
    static void AdvanceRealtime(double fSeconds);
    // Back to zero clocks, frame 0, scale 1.
    static void Reset();
};

}  // namespace Platform
