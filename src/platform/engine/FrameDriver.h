#pragma once

namespace Platform {

// The engine's main loop, headless. One frame, in order:
//   1. the clocks advance (Time::AdvanceFrame);
//   2. due asynchronous operations complete (bundle opens, asset loads, package reads) and web
//      requests move (WebRequest::Poll), and the log viewer hands over its typed lines;
//   3. every active component gets Start (first time) and Update;
//   4. routines whose wait is over resume;
//   5. LateUpdate;
//   6. objects and components destroyed during the frame go.
// An exception escaping a callback is logged and the frame goes on. Main thread only.
class FrameDriver {
public:
    static void Frame(float fUnscaledDelta);
    // Frames of a fixed length; stops early once Application::Quit was asked. Returns frames run.
    static int RunFixed(int nFrames, float fDelta);
    // Frames timed by the real clock (each capped at 1/3 s), paced to the target frame rate;
    // nMaxFrames <= 0 runs until Application::Quit. Returns frames run. Calls that follow each
    // other with no other frame between them time one frame to the next, so what the caller does
    // between them counts in the next frame's time.
    static int RunRealtime(int nMaxFrames);
    // The pause hook: OnApplicationPause(bPaused) on every active component.
    static void Pause(bool bPaused);
    // The quit hook: OnApplicationQuit on every active component, then every object goes.
    static void Quit();

    // -- tests --
    // A clean engine: scene emptied, pending operations dropped, clocks at zero, quit cleared.
    static void ResetForTest();
    // One frame as it was run before the component list: a copy of the walk of the scene taken
    // when the frame begins. The reference that Frame's calls are compared with.
    static void FrameByWalkForTest(float fUnscaledDelta);
};

}  // namespace Platform
