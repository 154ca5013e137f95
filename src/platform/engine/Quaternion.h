#pragma once
#include <iosfwd>
#include <string>

#include "platform/engine/Vector3.h"

namespace Platform {

// A rotation. Conventions of the engine: left-handed frame (+y up, +z forward), angles in
// degrees, Euler angles applied about z first, then x, then y (q = qy * qx * qz). a * b rotates
// by b first and then by a. == compares by the dot product (|dot| > 1 - 1e-6 means the same
// rotation, so q and -q are equal); Equals is exact.
struct Quaternion {
    float x = 0.f;
    float y = 0.f;
    float z = 0.f;
    float w = 1.f;

    constexpr Quaternion() = default;
    constexpr Quaternion(float fx, float fy, float fz, float fw) : x(fx), y(fy), z(fz), w(fw) {}

    static const Quaternion identity;

    float operator[](int i) const { return i == 1 ? y : (i == 2 ? z : (i == 3 ? w : x)); }
    float& operator[](int i) { return i == 1 ? y : (i == 2 ? z : (i == 3 ? w : x)); }

    void Set(float fx, float fy, float fz, float fw) { x = fx; y = fy; z = fz; w = fw; }
    // Euler angles in degrees, each in [0, 360): the z, x, y turns that rebuild this rotation.
    // At the poles (x = 90 or 270) z is 0 and y carries the whole turn about up.
    Vector3 eulerAngles() const;
    void SetEulerAngles(const Vector3& euler) { *this = Euler(euler); }
    Quaternion normalized() const { return Normalize(*this); }
    void Normalize() { *this = Normalize(*this); }
    // Angle in degrees (0..360) and unit axis; the identity gives 0 about +x.
    void ToAngleAxis(float& fAngle, Vector3& axis) const;
    void SetLookRotation(const Vector3& view, const Vector3& up = Vector3::up) { *this = LookRotation(view, up); }
    void SetFromToRotation(const Vector3& from, const Vector3& to) { *this = FromToRotation(from, to); }
    bool Equals(const Quaternion& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    std::string ToString() const;  // "(0.00000, 0.70711, 0.00000, 0.70711)"

    static Quaternion Euler(float fX, float fY, float fZ);
    static Quaternion Euler(const Vector3& euler) { return Euler(euler.x, euler.y, euler.z); }
    // A turn of fAngle degrees about axis (normalised here; a zero axis gives the identity).
    static Quaternion AngleAxis(float fAngle, const Vector3& axis);
    // The rotation whose forward (+z) is `forward` and whose up is as close to `up` as it can
    // be. A zero forward gives the identity; an up parallel to forward falls back to the
    // shortest turn from +z to forward.
    static Quaternion LookRotation(const Vector3& forward, const Vector3& up = Vector3::up);
    static Quaternion FromToRotation(const Vector3& from, const Vector3& to);
    static Quaternion Inverse(const Quaternion& q);
    static float Dot(const Quaternion& a, const Quaternion& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
    // The angle in degrees between two rotations, 0..180.
    static float Angle(const Quaternion& a, const Quaternion& b);
    // Shortest-path spherical interpolation; t clamped to 0..1.
    static Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t);
    static Quaternion SlerpUnclamped(const Quaternion& a, const Quaternion& b, float t);
    // Normalised linear interpolation along the shorter way; t clamped to 0..1.
    static Quaternion Lerp(const Quaternion& a, const Quaternion& b, float t);
    static Quaternion LerpUnclamped(const Quaternion& a, const Quaternion& b, float t);
    static Quaternion RotateTowards(const Quaternion& from, const Quaternion& to, float fMaxDegreesDelta);
    // Unit length; a (nearly) zero quaternion becomes the identity.
    static Quaternion Normalize(const Quaternion& q);
};

inline constexpr Quaternion Quaternion::identity{0.f, 0.f, 0.f, 1.f};

// Inline: the frame turns points and composes rotations per participant, and a call costs as
// much as the sums.
inline Quaternion operator*(const Quaternion& a, const Quaternion& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
            a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

[[gnu::always_inline]] inline Vector3 operator*(const Quaternion& q, const Vector3& v) {
    // v' = v + 2w (u x v) + 2 u x (u x v), with u the vector part: no matrix needed.
    const Vector3 u{q.x, q.y, q.z};
    const Vector3 t = 2.f * Vector3::Cross(u, v);
    return v + q.w * t + Vector3::Cross(u, t);
}
bool operator==(const Quaternion& a, const Quaternion& b);
inline bool operator!=(const Quaternion& a, const Quaternion& b) { return !(a == b); }

std::ostream& operator<<(std::ostream& os, const Quaternion& q);

}  // namespace Platform
