#include "platform/engine/Quaternion.h"

#include <cmath>
#include <cstdio>
#include <ostream>

namespace Platform {

namespace {

constexpr float kDotEpsilon = 0.000001f;

// Wraps an angle in degrees into [0, 360). fmod alone leaves -0 and 360 after rounding.
float WrapDegrees(float f) {
    if (f == 0.f) return 0.f;  // the pitch and roll of every turn about the up axis; also -0
    // The angles of a conversion lie within one turn either way, where the remainder is the
    // angle itself: the same result without the division.
    if (f > 0.f && f < 360.f) return f;
    if (f < 0.f && f > -360.f) {
        const float r = f + 360.f;
        return r >= 360.f ? 0.f : r;
    }
    float r = std::fmod(f, 360.f);
    if (r < 0.f) r += 360.f;
    if (r >= 360.f || r == 0.f) r = 0.f;  // also turns -0 into +0
    return r;
}

}  // namespace

bool operator==(const Quaternion& a, const Quaternion& b) {
    return Mathf::Abs(Quaternion::Dot(a, b)) > 1.f - kDotEpsilon;
}

Quaternion Quaternion::Euler(float fX, float fY, float fZ) {
    // A turn about the up axis alone, as most of a battle's are: the same values without the two
    // products with identity factors.
    if (fX == 0.f && fZ == 0.f) {
        const float hy = fY * Mathf::Deg2Rad * 0.5f;
        return {0.f, std::sin(hy), 0.f, std::cos(hy)};
    }
    const float hx = fX * Mathf::Deg2Rad * 0.5f;
    const float hy = fY * Mathf::Deg2Rad * 0.5f;
    const float hz = fZ * Mathf::Deg2Rad * 0.5f;
    const Quaternion qx{std::sin(hx), 0.f, 0.f, std::cos(hx)};
    const Quaternion qy{0.f, std::sin(hy), 0.f, std::cos(hy)};
    const Quaternion qz{0.f, 0.f, std::sin(hz), std::cos(hz)};
    return qy * qx * qz;
}

Vector3 Quaternion::eulerAngles() const {
    // A turn about the up axis alone, as most of a battle's are: the yaw is the same ratio of the
    // unnormalised parts (m02 / m22 = 2wy / (w^2 - y^2)), so the square root and the divisions go.
    if (x == 0.f && z == 0.f) {
        if (w * w + y * y < 1e-12f) return {0.f, 0.f, 0.f};  // what Normalize makes of it: identity
        return {0.f, WrapDegrees(std::atan2(2.f * w * y, w * w - y * y) * Mathf::Rad2Deg), 0.f};
    }
    const Quaternion q = Normalize(*this);
    // Entries of the rotation matrix R = Ry * Rx * Rz that isolate each angle.
    const float m12 = 2.f * (q.y * q.z - q.w * q.x);  // -sin(x)
    const float sx = Mathf::Clamp(-m12, -1.f, 1.f);
    float ex, ey, ez;
    if (Mathf::Abs(sx) < 0.9999995f) {
        ey = std::atan2(2.f * (q.x * q.z + q.w * q.y), 1.f - 2.f * (q.x * q.x + q.y * q.y));  // m02, m22
        ex = std::asin(sx);
        ez = std::atan2(2.f * (q.x * q.y + q.w * q.z), 1.f - 2.f * (q.x * q.x + q.z * q.z));  // m10, m11
    } else {
        // Looking straight up or down: y and z turn about the same axis; keep it all in y.
        ex = sx > 0.f ? Mathf::PI * 0.5f : -Mathf::PI * 0.5f;
        ey = std::atan2(-2.f * (q.x * q.z - q.w * q.y), 1.f - 2.f * (q.y * q.y + q.z * q.z));  // -m20, m00
        ez = 0.f;
    }
    return {WrapDegrees(ex * Mathf::Rad2Deg), WrapDegrees(ey * Mathf::Rad2Deg), WrapDegrees(ez * Mathf::Rad2Deg)};
}

void Quaternion::ToAngleAxis(float& fAngle, Vector3& axis) const {
    const Quaternion q = Normalize(*this);
    const float fW = Mathf::Clamp(q.w, -1.f, 1.f);
    fAngle = 2.f * std::acos(fW) * Mathf::Rad2Deg;
    const float s = std::sqrt(Mathf::Max(0.f, 1.f - fW * fW));
    if (s < 1e-6f) {
        axis = Vector3::right;
        fAngle = 0.f;
        return;
    }
    axis = Vector3{q.x / s, q.y / s, q.z / s};
}

std::string Quaternion::ToString() const {
    char buf[128];
    std::snprintf(buf, sizeof buf, "(%.5f, %.5f, %.5f, %.5f)", x, y, z, w);
    return buf;
}

Quaternion Quaternion::AngleAxis(float fAngle, const Vector3& axis) {
    const float fMag = axis.magnitude();
    if (fMag < 1e-6f) return identity;
    const float h = fAngle * Mathf::Deg2Rad * 0.5f;
    const float s = std::sin(h) / fMag;
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(h)};
}

namespace {

// The rotation whose columns are the basis vectors right, up, forward (orthonormal).
Quaternion FromBasis(const Vector3& r, const Vector3& u, const Vector3& f) {
    const float m00 = r.x, m01 = u.x, m02 = f.x;
    const float m10 = r.y, m11 = u.y, m12 = f.y;
    const float m20 = r.z, m21 = u.z, m22 = f.z;
    const float fTrace = m00 + m11 + m22;
    Quaternion q;
    if (fTrace > 0.f) {
        const float s = std::sqrt(fTrace + 1.f) * 2.f;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        const float s = std::sqrt(1.f + m00 - m11 - m22) * 2.f;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        const float s = std::sqrt(1.f + m11 - m00 - m22) * 2.f;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        const float s = std::sqrt(1.f + m22 - m00 - m11) * 2.f;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return Quaternion::Normalize(q);
}

}  // namespace

Quaternion Quaternion::LookRotation(const Vector3& forward, const Vector3& up) {
    if (forward.sqrMagnitude() < 1e-12f) return identity;
    const Vector3 f = forward.normalized();
    Vector3 r = Vector3::Cross(up, f);
    if (r.sqrMagnitude() < 1e-12f) return FromToRotation(Vector3::forward, f);
    r.Normalize();
    const Vector3 u = Vector3::Cross(f, r);
    return FromBasis(r, u, f);
}

Quaternion Quaternion::FromToRotation(const Vector3& from, const Vector3& to) {
    const Vector3 a = from.normalized();
    const Vector3 b = to.normalized();
    if (a.sqrMagnitude() == 0.f || b.sqrMagnitude() == 0.f) return identity;
    const float fDot = Vector3::Dot(a, b);
    if (fDot < -0.999999f) {
        // Opposite: half a turn about any perpendicular axis.
        Vector3 axis = Vector3::Cross(Vector3::right, a);
        if (axis.sqrMagnitude() < 1e-6f) axis = Vector3::Cross(Vector3::up, a);
        return AngleAxis(180.f, axis);
    }
    const Vector3 c = Vector3::Cross(a, b);
    return Normalize(Quaternion{c.x, c.y, c.z, 1.f + fDot});
}

Quaternion Quaternion::Inverse(const Quaternion& q) {
    const float fSqr = Dot(q, q);
    if (fSqr < 1e-20f) return identity;
    return {-q.x / fSqr, -q.y / fSqr, -q.z / fSqr, q.w / fSqr};
}

float Quaternion::Angle(const Quaternion& a, const Quaternion& b) {
    const float fDot = Mathf::Min(Mathf::Abs(Dot(a, b)), 1.f);
    if (fDot > 1.f - kDotEpsilon) return 0.f;
    return std::acos(fDot) * 2.f * Mathf::Rad2Deg;
}

Quaternion Quaternion::Slerp(const Quaternion& a, const Quaternion& b, float t) {
    return SlerpUnclamped(a, b, Mathf::Clamp01(t));
}

Quaternion Quaternion::SlerpUnclamped(const Quaternion& a, const Quaternion& bIn, float t) {
    Quaternion b = bIn;
    float fDot = Dot(a, b);
    if (fDot < 0.f) {  // the other hemisphere: q and -q are one rotation, go the short way
        b = {-b.x, -b.y, -b.z, -b.w};
        fDot = -fDot;
    }
    if (fDot > 0.9995f) return LerpUnclamped(a, b, t);
    const float fTheta = std::acos(Mathf::Min(fDot, 1.f));
    const float fSin = std::sin(fTheta);
    const float wa = std::sin((1.f - t) * fTheta) / fSin;
    const float wb = std::sin(t * fTheta) / fSin;
    return Normalize({a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb});
}

Quaternion Quaternion::Lerp(const Quaternion& a, const Quaternion& b, float t) {
    return LerpUnclamped(a, b, Mathf::Clamp01(t));
}

Quaternion Quaternion::LerpUnclamped(const Quaternion& a, const Quaternion& bIn, float t) {
    const Quaternion b = Dot(a, bIn) < 0.f ? Quaternion{-bIn.x, -bIn.y, -bIn.z, -bIn.w} : bIn;
    return Normalize({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t});
}

Quaternion Quaternion::RotateTowards(const Quaternion& from, const Quaternion& to, float fMaxDegreesDelta) {
    const float fAngle = Angle(from, to);
    if (fAngle == 0.f) return to;
    return SlerpUnclamped(from, to, Mathf::Min(1.f, fMaxDegreesDelta / fAngle));
}

Quaternion Quaternion::Normalize(const Quaternion& q) {
    const float fMag = std::sqrt(Dot(q, q));
    if (fMag < 1e-6f) return identity;
    return {q.x / fMag, q.y / fMag, q.z / fMag, q.w / fMag};
}

std::ostream& operator<<(std::ostream& os, const Quaternion& q) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "(%.9g, %.9g, %.9g, %.9g)", q.x, q.y, q.z, q.w);
    return os << buf;
}

}  // namespace Platform
