/*
 * Builds interpolation, easing, angle and power-of-two helpers on the small inline functions of
 * the header. The angle functions wrap a difference into one turn with Repeat, then subtract 360
 * past 180 to go the shorter way. Nothing is kept between calls: SmoothDamp's velocity lives with
 * the caller, who passes it back each time.
 */
#include "platform/engine/Mathf.h"

namespace Platform {

float Mathf::LerpAngle(float a, float b, float t) {
    float fDelta = Repeat(b - a, 360.f);
    if (fDelta > 180.f) fDelta -= 360.f;
    return a + fDelta * Clamp01(t);
}

float Mathf::InverseLerp(float a, float b, float v) {
    if (a == b) return 0.f;
    return Clamp01((v - a) / (b - a));
}

float Mathf::MoveTowards(float fCurrent, float fTarget, float fMaxDelta) {
    if (Abs(fTarget - fCurrent) <= fMaxDelta) return fTarget;
    return fCurrent + Sign(fTarget - fCurrent) * fMaxDelta;
}

float Mathf::MoveTowardsAngle(float fCurrent, float fTarget, float fMaxDelta) {
    const float fDelta = DeltaAngle(fCurrent, fTarget);
    if (-fMaxDelta < fDelta && fDelta < fMaxDelta) return fTarget;
    // The result is not wrapped: from 350 towards 10 the difference is 20, so a step of 5 gives
    // 355 and a step of 15 gives 365, while a step above 20 returns 10 itself.
    return MoveTowards(fCurrent, fCurrent + fDelta, fMaxDelta);
}

float Mathf::SmoothStep(float fFrom, float fTo, float t) {
    t = Clamp01(t);
    t = -2.f * t * t * t + 3.f * t * t;
    return fTo * t + fFrom * (1.f - t);
}

float Mathf::SmoothDamp(float fCurrent, float fTarget, float& fVelocity, float fSmoothTime, float fMaxSpeed,
                        float fDeltaTime) {
    fSmoothTime = Max(0.0001f, fSmoothTime);
    const float fOmega = 2.f / fSmoothTime;
    const float x = fOmega * fDeltaTime;
    const float fExp = 1.f / (1.f + x + 0.48f * x * x + 0.235f * x * x * x);
    const float fOriginalTo = fTarget;
    const float fMaxChange = fMaxSpeed * fSmoothTime;
    const float fChange = Clamp(fCurrent - fTarget, -fMaxChange, fMaxChange);
    fTarget = fCurrent - fChange;
    const float fTemp = (fVelocity + fOmega * fChange) * fDeltaTime;
    fVelocity = (fVelocity - fOmega * fTemp) * fExp;
    float fOutput = fTarget + (fChange + fTemp) * fExp;
    // Never overshoot: landing past the target would make the spring oscillate.
    if ((fOriginalTo - fCurrent > 0.f) == (fOutput > fOriginalTo)) {
        fOutput = fOriginalTo;
        fVelocity = 0.f;
    }
    return fOutput;
}

float Mathf::PingPong(float t, float fLength) {
    t = Repeat(t, fLength * 2.f);
    // With length 2, t = 3 stays 3 after the wrap at 4 and gives 2 - 1 = 1, on the way back down.
    return fLength - Abs(t - fLength);
}

float Mathf::DeltaAngle(float fCurrent, float fTarget) {
    float fDelta = Repeat(fTarget - fCurrent, 360.f);
    if (fDelta > 180.f) fDelta -= 360.f;
    return fDelta;
}

int Mathf::NextPowerOfTwo(int n) {
    if (n <= 0) return 0;
    if (n > (1 << 30)) return 1 << 30;  // the next power would overflow int
    int nPow = 1;
    while (nPow < n) nPow <<= 1;
    return nPow;
}

int Mathf::ClosestPowerOfTwo(int n) {
    if (n <= 1) return n <= 0 ? 0 : 1;
    const int nNext = NextPowerOfTwo(n);
    if (nNext == n) return n;
    const int nPrev = nNext >> 1;
    // A tie goes up: 6 lies 2 from both 4 and 8 and gives 8, while 5 gives 4.
    return (n - nPrev) < (nNext - n) ? nPrev : nNext;
}

}  // namespace Platform
