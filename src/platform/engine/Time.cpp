#include "platform/engine/Time.h"

namespace Platform {
namespace {
// The running sums are doubles: a float sum stops moving at 2^19 s, where 1/60 s is below
// half its step, and a clock that stands still stalls every timer and deadline on it.
struct Clocks {
    float fDelta = 0, fUnscaledDelta = 0, fScale = 1;
    double fTime = 0, fUnscaledTime = 0;
    double fReal = 0;
    int64_t nFrame = 0;
};
Clocks g_clocks;
}  // namespace

float Time::deltaTime() { return g_clocks.fDelta; }
float Time::unscaledDeltaTime() { return g_clocks.fUnscaledDelta; }
float Time::time() { return static_cast<float>(g_clocks.fTime); }
float Time::unscaledTime() { return static_cast<float>(g_clocks.fUnscaledTime); }
double Time::realtimeSinceStartup() { return g_clocks.fReal; }
int64_t Time::frameCount() { return g_clocks.nFrame; }
float Time::timeScale() { return g_clocks.fScale; }
void Time::SetTimeScale(float fScale) { g_clocks.fScale = fScale > 0 ? fScale : 0; }

void Time::AdvanceFrame(float fUnscaledDelta) {
    if (!(fUnscaledDelta > 0)) fUnscaledDelta = 0;  // also rejects NaN
    g_clocks.fUnscaledDelta = fUnscaledDelta;
    g_clocks.fDelta = fUnscaledDelta * g_clocks.fScale;
    g_clocks.fUnscaledTime += fUnscaledDelta;
    g_clocks.fTime += g_clocks.fDelta;
    g_clocks.fReal += fUnscaledDelta;
    ++g_clocks.nFrame;
}

void Time::AdvanceRealtime(double fSeconds) {
    if (fSeconds > 0) g_clocks.fReal += fSeconds;
}

void Time::Reset() { g_clocks = Clocks{}; }

}  // namespace Platform
