/*
 * Does the 2D vector maths that is not inline: interpolation, stepping, length limits, reflection,
 * angles and text. Each function works on values alone and keeps no state, so calls need no order.
 * The narrower forms build on the plain ones: Lerp clamps t and calls LerpUnclamped, and
 * SignedAngle puts a sign on Angle.
 */
#include "platform/engine/Vector2.h"

#include <cstdio>
#include <ostream>

#include "platform/engine/Vector3.h"

namespace Platform {

Vector2::Vector2(const Vector3& v) : x(v.x), y(v.y) {}

Vector2 Vector2::normalized() const {
    const float fMag = magnitude();
    if (fMag > 1e-5f) return *this / fMag;
    return zero;
}

std::string Vector2::ToString() const {
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%.2f, %.2f)", x, y);
    return buf;
}

float Vector2::Distance(const Vector2& a, const Vector2& b) { return (a - b).magnitude(); }

Vector2 Vector2::Lerp(const Vector2& a, const Vector2& b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }

Vector2 Vector2::LerpUnclamped(const Vector2& a, const Vector2& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

Vector2 Vector2::MoveTowards(const Vector2& current, const Vector2& target, float fMaxDistanceDelta) {
    const Vector2 d = target - current;
    const float fSqr = d.sqrMagnitude();
    // The zero test guards the division by length below. A negative delta does not count as
    // arrival, so it moves away: (0,0) towards (3,4) by -5 gives (-3,-4).
    if (fSqr == 0.f || (fMaxDistanceDelta >= 0.f && fSqr <= fMaxDistanceDelta * fMaxDistanceDelta)) return target;
    return current + d / Mathf::Sqrt(fSqr) * fMaxDistanceDelta;
}

Vector2 Vector2::ClampMagnitude(const Vector2& v, float fMaxLength) {
    const float fSqr = v.sqrMagnitude();
    if (fSqr > fMaxLength * fMaxLength) return v / Mathf::Sqrt(fSqr) * fMaxLength;
    return v;
}

Vector2 Vector2::Reflect(const Vector2& inDirection, const Vector2& inNormal) {
    return inDirection - 2.f * Dot(inNormal, inDirection) * inNormal;
}

float Vector2::Angle(const Vector2& from, const Vector2& to) {
    const float fDen = Mathf::Sqrt(from.sqrMagnitude() * to.sqrMagnitude());
    if (fDen < 1e-15f) return 0.f;
    // Rounding can push the cosine slightly past 1, where acos gives NaN, hence the clamp.
    return std::acos(Mathf::Clamp(Dot(from, to) / fDen, -1.f, 1.f)) * Mathf::Rad2Deg;
}

float Vector2::SignedAngle(const Vector2& from, const Vector2& to) {
    return Angle(from, to) * Mathf::Sign(from.x * to.y - from.y * to.x);
}

std::ostream& operator<<(std::ostream& os, const Vector2& v) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.9g, %.9g)", v.x, v.y);
    return os << buf;
}

}  // namespace Platform
