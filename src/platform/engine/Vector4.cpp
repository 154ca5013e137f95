/*
 * Does the four-component vector maths that is not inline: normalizing, blending, component-wise
 * limits and text. All four components are treated alike, so w counts in lengths and distances
 * too. Lerp clamps t to 0..1 and leaves the arithmetic to LerpUnclamped.
 */
#include "platform/engine/Vector4.h"

#include <cstdio>
#include <ostream>

namespace Platform {

Vector4 Vector4::normalized() const {
    const float fMag = magnitude();
    // Dividing by a tiny length would magnify rounding noise, so short vectors become zero.
    if (fMag > 1e-5f) return *this / fMag;
    return zero;
}

std::string Vector4::ToString() const {
    char buf[128];
    std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f, %.2f)", x, y, z, w);
    return buf;
}

float Vector4::Distance(const Vector4& a, const Vector4& b) { return (a - b).magnitude(); }

Vector4 Vector4::Lerp(const Vector4& a, const Vector4& b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }

Vector4 Vector4::LerpUnclamped(const Vector4& a, const Vector4& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
}

Vector4 Vector4::Min(const Vector4& a, const Vector4& b) {
    return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y), Mathf::Min(a.z, b.z), Mathf::Min(a.w, b.w)};
}

Vector4 Vector4::Max(const Vector4& a, const Vector4& b) {
    return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y), Mathf::Max(a.z, b.z), Mathf::Max(a.w, b.w)};
}

// Nine significant digits are enough to tell any two different floats apart, unlike the two
// decimals of ToString.
std::ostream& operator<<(std::ostream& os, const Vector4& v) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "(%.9g, %.9g, %.9g, %.9g)", v.x, v.y, v.z, v.w);
    return os << buf;
}

}  // namespace Platform
