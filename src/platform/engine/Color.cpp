/*
 * Converts colours to bytes and to text, and blends them channel by channel.
 */
#include "platform/engine/Color.h"

#include <cstdio>
#include <ostream>

namespace Platform {

namespace {
// Clamping first keeps the cast within a byte: 2.0 gives 255 instead of wrapping.
uint8_t ToByte(float f) { return static_cast<uint8_t>(Mathf::RoundToInt(Mathf::Clamp01(f) * 255.f)); }
}  // namespace

Color32::Color32(const Color& c) : r(ToByte(c.r)), g(ToByte(c.g)), b(ToByte(c.b)), a(ToByte(c.a)) {}

std::string Color::ToString() const {
    // Large channel values print long in %.3f; snprintf cuts the text at the buffer's end.
    char buf[96];
    std::snprintf(buf, sizeof buf, "RGBA(%.3f, %.3f, %.3f, %.3f)", r, g, b, a);
    return buf;
}

Color Color::Lerp(const Color& x, const Color& y, float t) { return LerpUnclamped(x, y, Mathf::Clamp01(t)); }

Color Color::LerpUnclamped(const Color& x, const Color& y, float t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

std::ostream& operator<<(std::ostream& os, const Color& c) {
    char buf[160];
    // Nine significant digits tell any two different floats apart, which ToString's three decimals
    // do not.
    std::snprintf(buf, sizeof buf, "RGBA(%.9g, %.9g, %.9g, %.9g)", c.r, c.g, c.b, c.a);
    return os << buf;
}

}  // namespace Platform
