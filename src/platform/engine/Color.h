/*
 * Defines a float colour and its byte counterpart, with the arithmetic and named constants for the
 * float one. Calculation happens in Color, whose operators work on all four channels, alpha
 * included, and do not clamp. Color32 turns into a Color implicitly, but the way back clamps and
 * rounds, so it must be written out.
 */
#pragma once
#include <cstdint>
#include <iosfwd>
#include <string>

#include "platform/engine/Mathf.h"
#include "platform/engine/Vector4.h"

namespace Platform {

struct Color32;

// A linear RGBA colour with float channels, nominally 0..1 (values outside are kept).
// == compares approximately like Vector4; Equals is exact.
struct Color {
    float r = 0.f;
    float g = 0.f;
    float b = 0.f;
    // A default colour is fully transparent black, while the three-channel constructor below makes
    // an opaque one.
    float a = 0.f;

    constexpr Color() = default;
    constexpr Color(float fr, float fg, float fb, float fa) : r(fr), g(fg), b(fb), a(fa) {}
    constexpr Color(float fr, float fg, float fb) : r(fr), g(fg), b(fb), a(1.f) {}
    // Channels as n / 255 in single precision (the form colour constants are written in).
    static constexpr Color FromBytes(int nR, int nG, int nB, int nA) {
        // Nothing is clamped: 255 gives 1, 128 about 0.502 and 510 gives 2.
        return {static_cast<float>(nR) / 255.f, static_cast<float>(nG) / 255.f, static_cast<float>(nB) / 255.f,
                static_cast<float>(nA) / 255.f};
    }

    // Only declared here, because Color is still incomplete inside its own body; the constexpr
    // definitions follow the struct.
    static const Color red;
    static const Color green;
    static const Color blue;
    static const Color white;
    static const Color black;
    static const Color yellow;
    static const Color cyan;
    static const Color magenta;
    static const Color gray;
    static const Color grey;
    static const Color clear;

    // 0 is r, 1 g, 2 b and 3 a. There is no range check: any other index, such as -1 or 4, also
    // reaches r.
    float operator[](int i) const { return i == 1 ? g : (i == 2 ? b : (i == 3 ? a : r)); }
    float& operator[](int i) { return i == 1 ? g : (i == 2 ? b : (i == 3 ? a : r)); }

    // The weights add up to 1, so white gives 1 and pure green 0.587; alpha plays no part.
    float grayscale() const { return 0.299f * r + 0.587f * g + 0.114f * b; }
    float maxColorComponent() const { return Mathf::Max(Mathf::Max(r, g), b); }
    // A colour with a NaN channel does not equal even itself.
    bool Equals(const Color& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    std::string ToString() const;  // "RGBA(1.000, 0.000, 0.000, 1.000)"
    explicit constexpr operator Vector4() const { return {r, g, b, a}; }

    static Color Lerp(const Color& x, const Color& y, float t);
    static Color LerpUnclamped(const Color& x, const Color& y, float t);
};

inline constexpr Color Color::red{1.f, 0.f, 0.f, 1.f};
inline constexpr Color Color::green{0.f, 1.f, 0.f, 1.f};
inline constexpr Color Color::blue{0.f, 0.f, 1.f, 1.f};
inline constexpr Color Color::white{1.f, 1.f, 1.f, 1.f};
inline constexpr Color Color::black{0.f, 0.f, 0.f, 1.f};
// Not the pure 1, 1, 0: green is 235 / 255 and blue 4 / 255.
inline constexpr Color Color::yellow{1.f, 0.92156863f, 0.015686275f, 1.f};
inline constexpr Color Color::cyan{0.f, 1.f, 1.f, 1.f};
inline constexpr Color Color::magenta{1.f, 0.f, 1.f, 1.f};
inline constexpr Color Color::gray{0.5f, 0.5f, 0.5f, 1.f};
inline constexpr Color Color::grey{0.5f, 0.5f, 0.5f, 1.f};
inline constexpr Color Color::clear{0.f, 0.f, 0.f, 0.f};

inline Color operator+(const Color& x, const Color& y) { return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a}; }
inline Color operator-(const Color& x, const Color& y) { return {x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a}; }
// Channel by channel, as for a tint: white leaves the other colour unchanged, and two alphas of
// 0.5 give 0.25.
inline Color operator*(const Color& x, const Color& y) { return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a}; }
inline Color operator*(const Color& x, float f) { return {x.r * f, x.g * f, x.b * f, x.a * f}; }
inline Color operator*(float f, const Color& x) { return x * f; }
inline Color operator/(const Color& x, float f) { return {x.r / f, x.g / f, x.b / f, x.a / f}; }
// Uses Vector4's comparison, so colours that differ slightly can be equal here and still fail
// Equals.
inline bool operator==(const Color& x, const Color& y) { return static_cast<Vector4>(x) == static_cast<Vector4>(y); }
inline bool operator!=(const Color& x, const Color& y) { return !(x == y); }

std::ostream& operator<<(std::ostream& os, const Color& c);

// A colour with byte channels. From a Color each channel is clamped to 0..1, scaled by 255 and
// rounded (halves to even); to a Color each byte becomes n / 255.
struct Color32 {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;

    constexpr Color32() = default;
    constexpr Color32(uint8_t nr, uint8_t ng, uint8_t nb, uint8_t na) : r(nr), g(ng), b(nb), a(na) {}
    // Explicit because it loses precision and any value outside 0..1.
    explicit Color32(const Color& c);
    // A byte survives the round trip: 128 becomes 128 / 255, which scales and rounds back to 128.
    operator Color() const { return Color::FromBytes(r, g, b, a); }
    bool operator==(const Color32& o) const = default;
};

}  // namespace Platform
