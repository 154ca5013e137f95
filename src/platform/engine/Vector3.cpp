/*
 * Does the 3D vector maths that is not inline: interpolation on a line or an arc, stepping,
 * projection, angles and damped following. The functions keep no state of their own; SmoothDamp
 * carries its state in the caller's velocity argument. Several are built from others, as
 * ProjectOnPlane is from Project and SignedAngle from Angle.
 */
#include "platform/engine/Vector3.h"

#include <cstdio>
#include <ostream>

#include "platform/engine/Vector2.h"

namespace Platform {

Vector3::Vector3(const Vector2& v) : x(v.x), y(v.y), z(0.f) {}

std::string Vector3::ToString() const {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f)", x, y, z);
    return buf;
}

Vector3 Vector3::Normalize(const Vector3& v) {
    const float fMag = v.magnitude();
    if (fMag > 1e-5f) return v / fMag;
    return zero;
}

float Vector3::Distance(const Vector3& a, const Vector3& b) { return (a - b).magnitude(); }

Vector3 Vector3::Min(const Vector3& a, const Vector3& b) {
    return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y), Mathf::Min(a.z, b.z)};
}

Vector3 Vector3::Max(const Vector3& a, const Vector3& b) {
    return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y), Mathf::Max(a.z, b.z)};
}

Vector3 Vector3::Lerp(const Vector3& a, const Vector3& b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }

Vector3 Vector3::LerpUnclamped(const Vector3& a, const Vector3& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

Vector3 Vector3::Slerp(const Vector3& a, const Vector3& b, float t) {
    t = Mathf::Clamp01(t);
    const float fLenA = a.magnitude();
    const float fLenB = b.magnitude();
    // A vector this short has no usable direction, so the blend follows a straight line.
    if (fLenA < 1e-5f || fLenB < 1e-5f) return LerpUnclamped(a, b, t);
    const Vector3 na = a / fLenA;
    const Vector3 nb = b / fLenB;
    const float fDot = Mathf::Clamp(Dot(na, nb), -1.f, 1.f);
    const float fTheta = std::acos(fDot) * t;
    // What is left of nb after removing its part along na; once normalized, it and na span the
    // plane of the turn. For a = (1,0,0), b = (0,2,0), t = 0.5 the angle is 45 degrees and the
    // length 1.5, giving about (1.06, 1.06, 0).
    Vector3 rel = nb - na * fDot;
    // Nearly parallel directions leave no usable perpendicular. With the same heading a straight
    // blend is close enough; opposite headings need a substitute axis.
    if (rel.sqrMagnitude() < 1e-12f) {
        if (fDot > 0.f) return LerpUnclamped(a, b, t);
        // Opposite directions: any perpendicular is a shortest way; pick one deterministically.
        rel = Cross(na, Mathf::Abs(na.x) < 0.9f ? right : up);
    }
    rel.Normalize();
    const Vector3 dir = na * std::cos(fTheta) + rel * std::sin(fTheta);
    return dir * (fLenA + (fLenB - fLenA) * t);
}

Vector3 Vector3::MoveTowards(const Vector3& current, const Vector3& target, float fMaxDistanceDelta) {
    const Vector3 d = target - current;
    const float fSqr = d.sqrMagnitude();
    // Arrival returns the target itself, so repeated steps end exactly on it and do not circle it
    // through rounding.
    if (fSqr == 0.f || (fMaxDistanceDelta >= 0.f && fSqr <= fMaxDistanceDelta * fMaxDistanceDelta)) return target;
    return current + d / Mathf::Sqrt(fSqr) * fMaxDistanceDelta;
}

Vector3 Vector3::ClampMagnitude(const Vector3& v, float fMaxLength) {
    const float fSqr = v.sqrMagnitude();
    if (fSqr > fMaxLength * fMaxLength) return v / Mathf::Sqrt(fSqr) * fMaxLength;
    return v;
}

float Vector3::Angle(const Vector3& from, const Vector3& to) {
    const float fDen = Mathf::Sqrt(from.sqrMagnitude() * to.sqrMagnitude());
    if (fDen < 1e-15f) return 0.f;
    return std::acos(Mathf::Clamp(Dot(from, to) / fDen, -1.f, 1.f)) * Mathf::Rad2Deg;
}

float Vector3::SignedAngle(const Vector3& from, const Vector3& to, const Vector3& axis) {
    return Angle(from, to) * Mathf::Sign(Dot(axis, Cross(from, to)));
}

Vector3 Vector3::Project(const Vector3& v, const Vector3& onNormal) {
    const float fSqr = Dot(onNormal, onNormal);
    // Guards the division below against a zero or vanishing normal.
    if (fSqr < 1.17549435e-38f) return zero;
    return onNormal * (Dot(v, onNormal) / fSqr);
}

Vector3 Vector3::ProjectOnPlane(const Vector3& v, const Vector3& planeNormal) { return v - Project(v, planeNormal); }

Vector3 Vector3::Reflect(const Vector3& inDirection, const Vector3& inNormal) {
    return inDirection - 2.f * Dot(inNormal, inDirection) * inNormal;
}

Vector3 Vector3::SmoothDamp(const Vector3& current, const Vector3& target, Vector3& velocity, float fSmoothTime,
                            float fMaxSpeed, float fDeltaTime) {
    // The floor keeps the division for fOmega finite when the caller passes zero or a negative
    // time.
    fSmoothTime = Mathf::Max(0.0001f, fSmoothTime);
    const float fOmega = 2.f / fSmoothTime;
    const float x = fOmega * fDeltaTime;
    const float fExp = 1.f / (1.f + x + 0.48f * x * x + 0.235f * x * x * x);
    // Limiting the offset limits the speed; the step then aims at a nearer target.
    Vector3 change = ClampMagnitude(current - target, fMaxSpeed * fSmoothTime);
    const Vector3 clampedTarget = current - change;
    const Vector3 temp = (velocity + fOmega * change) * fDeltaTime;
    // Written back to the caller, who must pass the same variable on the next call for the motion
    // to stay smooth.
    velocity = (velocity - fOmega * temp) * fExp;
    Vector3 output = clampedTarget + (change + temp) * fExp;
    // Never overshoot the original target.
    if (Dot(target - current, output - target) > 0.f) {
        output = target;
        velocity = zero;
    }
    return output;
}

// Full precision: test failures must show the digits that differ.
std::ostream& operator<<(std::ostream& os, const Vector3& v) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "(%.9g, %.9g, %.9g)", v.x, v.y, v.z);
    return os << buf;
}

}  // namespace Platform
