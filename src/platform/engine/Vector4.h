/*
 * Defines a four-float value type with its constants and operators inline, and converts to and
 * from Vector3. The operations treat w as an ordinary fourth component and do no homogeneous
 * divide. Objects own nothing and can be copied freely.
 */
#pragma once
#include <iosfwd>
#include <string>

#include "platform/engine/Mathf.h"
#include "platform/engine/Vector3.h"

namespace Platform {

// Four floats: homogeneous points, borders (left, right, top, bottom), shader vectors.
// == compares approximately like Vector3; Equals is exact.
struct Vector4 {
    float x = 0.f;
    float y = 0.f;
    float z = 0.f;
    float w = 0.f;

    constexpr Vector4() = default;
    constexpr Vector4(float fx, float fy, float fz, float fw) : x(fx), y(fy), z(fz), w(fw) {}
    // Leaves w at 0; a homogeneous point needs the four-argument form with w = 1.
    constexpr Vector4(float fx, float fy, float fz) : x(fx), y(fy), z(fz), w(0.f) {}
    // Explicit, so that a Vector3 does not become a Vector4 with w = 0 unnoticed.
    explicit constexpr Vector4(const Vector3& v, float fw = 0.f) : x(v.x), y(v.y), z(v.z), w(fw) {}

    static const Vector4 zero;
    static const Vector4 one;

    // Indices 1, 2 and 3 give y, z and w; any other index gives x and stays inside the object.
    float operator[](int i) const { return i == 1 ? y : (i == 2 ? z : (i == 3 ? w : x)); }
    float& operator[](int i) { return i == 1 ? y : (i == 2 ? z : (i == 3 ? w : x)); }

    void Set(float fx, float fy, float fz, float fw) { x = fx; y = fy; z = fz; w = fw; }
    float magnitude() const { return Mathf::Sqrt(sqrMagnitude()); }
    float sqrMagnitude() const { return x * x + y * y + z * z + w * w; }
    Vector4 normalized() const;  // zero for a vector shorter than 1e-5
    // Drops w without dividing by it, so (2, 4, 6, 2) gives (2, 4, 6) and not (1, 2, 3).
    Vector3 xyz() const { return {x, y, z}; }
    bool Equals(const Vector4& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    std::string ToString() const;  // "(1.00, 2.00, 3.00, 4.00)"

    static float Dot(const Vector4& a, const Vector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
    static float Distance(const Vector4& a, const Vector4& b);
    static Vector4 Scale(const Vector4& a, const Vector4& b) { return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w}; }
    static Vector4 Lerp(const Vector4& a, const Vector4& b, float t);
    static Vector4 LerpUnclamped(const Vector4& a, const Vector4& b, float t);
    static Vector4 Min(const Vector4& a, const Vector4& b);
    static Vector4 Max(const Vector4& a, const Vector4& b);
};

// Defined after the struct because a constexpr value needs the complete type; inline lets several
// source files include the header.
inline constexpr Vector4 Vector4::zero{0.f, 0.f, 0.f, 0.f};
inline constexpr Vector4 Vector4::one{1.f, 1.f, 1.f, 1.f};

inline Vector4 operator+(const Vector4& a, const Vector4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
inline Vector4 operator-(const Vector4& a, const Vector4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
inline Vector4 operator-(const Vector4& a) { return {-a.x, -a.y, -a.z, -a.w}; }
inline Vector4 operator*(const Vector4& a, float f) { return {a.x * f, a.y * f, a.z * f, a.w * f}; }
inline Vector4 operator*(float f, const Vector4& a) { return a * f; }
inline Vector4 operator/(const Vector4& a, float f) { return {a.x / f, a.y / f, a.z / f, a.w / f}; }
// Compares the squared distance over all four components, so a difference in w alone can make two
// values unequal. A NaN component makes this false even for a value compared with itself.
inline bool operator==(const Vector4& a, const Vector4& b) { return (a - b).sqrMagnitude() < 9.99999944e-11f; }
inline bool operator!=(const Vector4& a, const Vector4& b) { return !(a == b); }

std::ostream& operator<<(std::ostream& os, const Vector4& v);

}  // namespace Platform
