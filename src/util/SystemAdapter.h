#pragma once

namespace Util {

// Device settings of the running game: frame rate, texture upload budget, screen sleep.
// Main thread only.
struct SystemAdapter {
    static constexpr int S_FRAMERATE_NORMAL = 60;              // frames per second while the game runs
    static constexpr int S_FRAMERATE_HIGH = -1;                // the platform's default; applied by nothing
    static constexpr int S_ASYNCUPLOADTIMESLICE_NORMAL = 4;    // ms per frame of texture upload
    static constexpr int S_ASYNCUPLOADBUFFERSIZE_NORMAL = 32;  // MB of the upload buffer
    static constexpr int S_ASYNCUPLOADTIMESLICE_HIGH = 12;     // ms per frame while loading heavily

    static constexpr int SLEEP_NEVER = -1;          // the engine's "never sleep"
    static constexpr int SLEEP_SYSTEM_SETTING = -2;  // the engine's "as the system says"

    static void InitSystemInfo();                        // 60 fps, 4 ms, 32 MB, the screen never sleeps
    static void EnableHighLoadingMode(bool bEnable);     // 12 ms when true, 4 ms when false
    static void DisposeSystemInfo();                     // screen sleep back to the system's own
};

}  // namespace Util
