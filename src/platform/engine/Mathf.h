#pragma once
#include <cmath>
#include <cstdint>
#include <limits>

namespace Platform {

// Scalar helpers with the engine's conventions: angles in degrees unless a name says radians,
// rounding of halves to the even neighbour, Sign(0) == 1. Pure functions, any thread.
struct Mathf {
    static constexpr float PI = 3.14159274f;  // single-precision pi, as the engine rounds it
    static constexpr float Deg2Rad = PI / 180.f;
    static constexpr float Rad2Deg = 57.29578f;  // single-precision 180 / pi
    static constexpr float Infinity = std::numeric_limits<float>::infinity();
    static constexpr float NegativeInfinity = -std::numeric_limits<float>::infinity();
    // Smallest positive float, denormals included: the scale of Approximately's absolute floor.
    static constexpr float Epsilon = std::numeric_limits<float>::denorm_min();

    static float Sin(float f) { return std::sin(f); }
    static float Cos(float f) { return std::cos(f); }
    static float Tan(float f) { return std::tan(f); }
    static float Asin(float f) { return std::asin(f); }
    static float Acos(float f) { return std::acos(f); }
    static float Atan(float f) { return std::atan(f); }
    static float Atan2(float y, float x) { return std::atan2(y, x); }
    static float Sqrt(float f) { return std::sqrt(f); }
    static float Abs(float f) { return std::fabs(f); }
    static int Abs(int n) { return n < 0 ? -n : n; }
    static float Pow(float f, float p) { return std::pow(f, p); }
    static float Exp(float f) { return std::exp(f); }
    static float Log(float f) { return std::log(f); }
    static float Log(float f, float fBase) { return std::log(f) / std::log(fBase); }
    static float Log10(float f) { return std::log10(f); }
    static float Min(float a, float b) { return a < b ? a : b; }
    static float Max(float a, float b) { return a > b ? a : b; }
    static int Min(int a, int b) { return a < b ? a : b; }
    static int Max(int a, int b) { return a > b ? a : b; }

    static float Floor(float f) { return std::floor(f); }
    static float Ceil(float f) { return std::ceil(f); }
    // Halves go to the even neighbour: Round(2.5) == 2, Round(3.5) == 4, Round(-2.5) == -2.
    static float Round(float f) { return std::nearbyint(f); }
    static int FloorToInt(float f) { return SaturateToInt(std::floor(f)); }
    static int CeilToInt(float f) { return SaturateToInt(std::ceil(f)); }
    static int RoundToInt(float f) { return SaturateToInt(Round(f)); }

    // 1 for zero and positive values, -1 for negative ones.
    static float Sign(float f) { return f >= 0.f ? 1.f : -1.f; }

    static float Clamp(float f, float fMin, float fMax) { return f < fMin ? fMin : (f > fMax ? fMax : f); }
    static int Clamp(int n, int nMin, int nMax) { return n < nMin ? nMin : (n > nMax ? nMax : n); }
    static float Clamp01(float f) { return Clamp(f, 0.f, 1.f); }

    static float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
    static float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
    // Interpolates along the shorter way round the circle.
    static float LerpAngle(float a, float b, float t);
    // 0 when a == b (no division by zero); otherwise where v lies between a and b, clamped to 0..1.
    static float InverseLerp(float a, float b, float v);
    static float MoveTowards(float fCurrent, float fTarget, float fMaxDelta);
    static float MoveTowardsAngle(float fCurrent, float fTarget, float fMaxDelta);
    static float SmoothStep(float fFrom, float fTo, float t);
    // Critically damped spring towards the target. The frame time is passed in so that tests
    // and callers on other clocks decide which time it follows.
    static float SmoothDamp(float fCurrent, float fTarget, float& fVelocity, float fSmoothTime, float fMaxSpeed,
                            float fDeltaTime);

    // t wrapped into [0, fLength); PingPong bounces it between 0 and fLength.
    static float Repeat(float t, float fLength) { return Clamp(t - std::floor(t / fLength) * fLength, 0.f, fLength); }
    static float PingPong(float t, float fLength);
    // Shortest signed difference from current to target, in (-180, 180].
    static float DeltaAngle(float fCurrent, float fTarget);

    // Equal within a millionth of the larger magnitude, or within 8 * Epsilon near zero.
    static bool Approximately(float a, float b) {
        return Abs(b - a) < Max(1e-6f * Max(Abs(a), Abs(b)), Epsilon * 8.f);
    }

    static bool IsPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }
    static int NextPowerOfTwo(int n);     // smallest power of two >= n (0 for n <= 0)
    static int ClosestPowerOfTwo(int n);  // the nearer of the powers of two around n

private:
    // NaN reads as 0 and out-of-range values saturate, so a bad float never becomes UB.
    static int SaturateToInt(float f) {
        if (std::isnan(f)) return 0;
        if (f >= 2147483648.f) return std::numeric_limits<int>::max();
        if (f <= -2147483648.f) return std::numeric_limits<int>::min();
        return static_cast<int>(f);
    }
};

}  // namespace Platform
