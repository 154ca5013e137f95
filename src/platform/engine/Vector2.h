/*
 * Defines a plain two-float value type with its constants, operators and short helpers inline, so
 * they can be used in tight loops without a call into the source file. Longer operations are
 * declared here and build on the inline ones, mainly magnitude, Dot and the arithmetic operators.
 * Objects own nothing and can be copied freely.
 */
#pragma once
#include <iosfwd>
#include <string>

#include "platform/engine/Mathf.h"

namespace Platform {

struct Vector3;

// A 2D point or direction (screen, interface, ground-plane helpers). == compares approximately
// like Vector3; Equals is exact.
struct Vector2 {
    float x = 0.f;
    float y = 0.f;

    constexpr Vector2() = default;
    constexpr Vector2(float fx, float fy) : x(fx), y(fy) {}
    // Explicit, so that a 3D value cannot lose its z through a silent conversion.
    explicit Vector2(const Vector3& v);  // drops z

    // Only declared here: a constexpr member of the struct's own type needs the complete type, so
    // the values follow after the closing brace.
    static const Vector2 zero;
    static const Vector2 one;
    static const Vector2 up;
    static const Vector2 down;
    static const Vector2 left;
    static const Vector2 right;

    // Index 1 is y; every other index, even a negative one, falls back to x and stays inside the
    // object.
    float operator[](int i) const { return i == 1 ? y : x; }
    float& operator[](int i) { return i == 1 ? y : x; }

    void Set(float fx, float fy) { x = fx; y = fy; }
    float magnitude() const { return Mathf::Sqrt(x * x + y * y); }
    // Needs no square root, so it is the cheaper choice for comparing lengths.
    float sqrMagnitude() const { return x * x + y * y; }
    Vector2 normalized() const;  // zero for a vector shorter than 1e-5
    void Normalize() { *this = normalized(); }
    bool Equals(const Vector2& o) const { return x == o.x && y == o.y; }
    std::string ToString() const;  // "(1.00, 2.00)"

    static float Dot(const Vector2& a, const Vector2& b) { return a.x * b.x + a.y * b.y; }
    static float Distance(const Vector2& a, const Vector2& b);
    static Vector2 Scale(const Vector2& a, const Vector2& b) { return {a.x * b.x, a.y * b.y}; }
    static Vector2 Min(const Vector2& a, const Vector2& b) { return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y)}; }
    static Vector2 Max(const Vector2& a, const Vector2& b) { return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y)}; }
    static Vector2 Lerp(const Vector2& a, const Vector2& b, float t);
    static Vector2 LerpUnclamped(const Vector2& a, const Vector2& b, float t);
    static Vector2 MoveTowards(const Vector2& current, const Vector2& target, float fMaxDistanceDelta);
    static Vector2 ClampMagnitude(const Vector2& v, float fMaxLength);
    static Vector2 Perpendicular(const Vector2& v) { return {-v.y, v.x}; }  // a quarter turn counter-clockwise
    static Vector2 Reflect(const Vector2& inDirection, const Vector2& inNormal);
    static float Angle(const Vector2& from, const Vector2& to);  // degrees, 0..180
    // Positive when `to` lies counter-clockwise of `from`; a zero cross product counts as positive.
    static float SignedAngle(const Vector2& from, const Vector2& to);

    Vector2& operator+=(const Vector2& o) { x += o.x; y += o.y; return *this; }
    Vector2& operator-=(const Vector2& o) { x -= o.x; y -= o.y; return *this; }
    Vector2& operator*=(float f) { x *= f; y *= f; return *this; }
    Vector2& operator/=(float f) { x /= f; y /= f; return *this; }
};

inline constexpr Vector2 Vector2::zero{0.f, 0.f};
inline constexpr Vector2 Vector2::one{1.f, 1.f};
inline constexpr Vector2 Vector2::up{0.f, 1.f};
inline constexpr Vector2 Vector2::down{0.f, -1.f};
inline constexpr Vector2 Vector2::left{-1.f, 0.f};
inline constexpr Vector2 Vector2::right{1.f, 0.f};

inline Vector2 operator+(const Vector2& a, const Vector2& b) { return {a.x + b.x, a.y + b.y}; }
inline Vector2 operator-(const Vector2& a, const Vector2& b) { return {a.x - b.x, a.y - b.y}; }
inline Vector2 operator-(const Vector2& a) { return {-a.x, -a.y}; }
inline Vector2 operator*(const Vector2& a, float f) { return {a.x * f, a.y * f}; }
inline Vector2 operator*(float f, const Vector2& a) { return {a.x * f, a.y * f}; }
// Multiplies component by component, like Scale; use Dot for the scalar product.
inline Vector2 operator*(const Vector2& a, const Vector2& b) { return {a.x * b.x, a.y * b.y}; }
inline Vector2 operator/(const Vector2& a, float f) { return {a.x / f, a.y / f}; }
// The limit applies to the squared distance, so points closer than about 1e-5 are equal. This is
// not transitive: for x values 0, 0.000008 and 0.000016 each neighbour pair is equal but the two
// ends are not. Do not use it for hashing or ordering.
inline bool operator==(const Vector2& a, const Vector2& b) { return (a - b).sqrMagnitude() < 9.99999944e-11f; }
inline bool operator!=(const Vector2& a, const Vector2& b) { return !(a == b); }

std::ostream& operator<<(std::ostream& os, const Vector2& v);

}  // namespace Platform
