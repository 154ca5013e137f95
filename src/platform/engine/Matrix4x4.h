#pragma once
#include <iosfwd>
#include <string>

#include "platform/engine/Quaternion.h"
#include "platform/engine/Vector3.h"
#include "platform/engine/Vector4.h"

namespace Platform {

// A 4x4 matrix in column-major storage, acting on column vectors: M * p. The translation of a
// TRS matrix sits in column 3. TRS(t, r, s) scales first, then rotates, then translates, so
// A * B applies B first.
struct Matrix4x4 {
    float m[16] = {};  // m[col * 4 + row]

    constexpr Matrix4x4() = default;
    // From four columns.
    Matrix4x4(const Vector4& c0, const Vector4& c1, const Vector4& c2, const Vector4& c3);

    static const Matrix4x4 identity;
    static const Matrix4x4 zero;

    // Element at row, column (0..3 each); indices are masked to 0..3 so a bad index stays inside.
    constexpr float Get(int nRow, int nCol) const { return m[(nCol & 3) * 4 + (nRow & 3)]; }
    constexpr void Set(int nRow, int nCol, float f) { m[(nCol & 3) * 4 + (nRow & 3)] = f; }
    float operator()(int nRow, int nCol) const { return Get(nRow, nCol); }
    Vector4 GetColumn(int i) const;
    Vector4 GetRow(int i) const;
    void SetColumn(int i, const Vector4& v);
    void SetRow(int i, const Vector4& v);
    Vector3 GetPosition() const { return {m[12], m[13], m[14]}; }

    Matrix4x4 transpose() const;
    float determinant() const;
    // The inverse; a singular matrix gives the zero matrix (nothing sensible to return).
    Matrix4x4 inverse() const;
    bool isIdentity() const;
    // The rotation part of a TRS matrix (scale divided out first).
    Quaternion rotation() const;
    // Length of each of the first three columns: the scale of a TRS matrix without shear.
    Vector3 lossyScale() const;

    // Full projective transform of a point (divides by w; w == 0 leaves the point undivided).
    Vector3 MultiplyPoint(const Vector3& p) const;
    // Affine transform of a point (the bottom row is taken as 0, 0, 0, 1).
    Vector3 MultiplyPoint3x4(const Vector3& p) const;
    // Transforms a direction: no translation.
    Vector3 MultiplyVector(const Vector3& v) const;
    std::string ToString() const;

    static Matrix4x4 TRS(const Vector3& pos, const Quaternion& q, const Vector3& s);
    static Matrix4x4 Translate(const Vector3& v);
    static Matrix4x4 Rotate(const Quaternion& q);
    static Matrix4x4 Scale(const Vector3& v);
    static Matrix4x4 Inverse(const Matrix4x4& m) { return m.inverse(); }
    static Matrix4x4 Transpose(const Matrix4x4& m) { return m.transpose(); }
    // Camera projection (view space looks down -z, as the renderer expects): vertical field of
    // view in degrees, width / height, clip planes.
    static Matrix4x4 Perspective(float fFov, float fAspect, float fNear, float fFar);
    static Matrix4x4 Ortho(float fLeft, float fRight, float fBottom, float fTop, float fNear, float fFar);
};

inline constexpr Matrix4x4 Matrix4x4::zero{};
inline constexpr Matrix4x4 Matrix4x4::identity = [] {
    Matrix4x4 r;
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.f;
    return r;
}();

Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b);
Vector4 operator*(const Matrix4x4& m, const Vector4& v);
bool operator==(const Matrix4x4& a, const Matrix4x4& b);  // exact, element by element
inline bool operator!=(const Matrix4x4& a, const Matrix4x4& b) { return !(a == b); }
std::ostream& operator<<(std::ostream& os, const Matrix4x4& m);

}  // namespace Platform
