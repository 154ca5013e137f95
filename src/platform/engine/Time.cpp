#include "platform/engine/Time.h"

#include <cmath>

namespace Platform {
namespace {
// Each clock is kept twice: the float sum that game code has always seen, and an exact double.
// A float sum stops moving at 2^19 s (1/60 s is below half its step) and drifts well before;
// once it is off the exact time by more than a millisecond it is set back onto it, so the clock
// never stalls, while a normal run keeps the float sum frame for frame (code that compares a
// sum of frame times against a duration sees the same value as always).
struct Clocks {
    float fDelta = 0, fUnscaledDelta = 0, fTime = 0, fUnscaledTime = 0, fScale = 1;
    double fExactTime = 0, fExactUnscaledTime = 0;
    double fReal = 0;
    int64_t nFrame = 0;
};
void Advance(float& fSum, double& fExact, float fDelta) {
    fExact += fDelta;
    fSum += fDelta;
    if (std::fabs(static_cast<double>(fSum) - fExact) > 1e-3) fSum = static_cast<float>(fExact);
}
Clocks g_clocks;
}  // namespace

float Time::deltaTime() { return g_clocks.fDelta; }
float Time::unscaledDeltaTime() { return g_clocks.fUnscaledDelta; }
float Time::time() { return g_clocks.fTime; }
float Time::unscaledTime() { return g_clocks.fUnscaledTime; }
double Time::exactTime() { return g_clocks.fExactTime; }
double Time::realtimeSinceStartup() { return g_clocks.fReal; }
int64_t Time::frameCount() { return g_clocks.nFrame; }
float Time::timeScale() { return g_clocks.fScale; }
void Time::SetTimeScale(float fScale) { g_clocks.fScale = fScale > 0 ? fScale : 0; }

void Time::AdvanceFrame(float fUnscaledDelta) {
    if (!(fUnscaledDelta > 0)) fUnscaledDelta = 0;  // also rejects NaN
    g_clocks.fUnscaledDelta = fUnscaledDelta;
    g_clocks.fDelta = fUnscaledDelta * g_clocks.fScale;
    Advance(g_clocks.fUnscaledTime, g_clocks.fExactUnscaledTime, fUnscaledDelta);
    Advance(g_clocks.fTime, g_clocks.fExactTime, g_clocks.fDelta);
    g_clocks.fReal += fUnscaledDelta;
    ++g_clocks.nFrame;
}

void Time::AdvanceRealtime(double fSeconds) {
    if (fSeconds > 0) g_clocks.fReal += fSeconds;
}

void Time::Reset() { g_clocks = Clocks{}; }

}  // namespace Platform
