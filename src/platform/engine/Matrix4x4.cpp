/*
 * Builds, combines, inverts and applies 4x4 transforms, with element access going through Get and
 * Set so that the column-major layout stays in one place. Determinant and inverse share one set of
 * 2x2 minors, and the decomposition methods read scale and rotation back from the first three
 * columns. The factories start from the identity, or from zeros for a perspective projection, and
 * write only the entries that differ. Members and operators return new values; only the column and
 * row setters and the constructor change the object itself.
 */
#include "platform/engine/Matrix4x4.h"

#include <cmath>
#include <cstdio>
#include <ostream>

namespace Platform {

Matrix4x4::Matrix4x4(const Vector4& c0, const Vector4& c1, const Vector4& c2, const Vector4& c3) {
    SetColumn(0, c0);
    SetColumn(1, c1);
    SetColumn(2, c2);
    SetColumn(3, c3);
}

Vector4 Matrix4x4::GetColumn(int i) const { return {Get(0, i), Get(1, i), Get(2, i), Get(3, i)}; }
Vector4 Matrix4x4::GetRow(int i) const { return {Get(i, 0), Get(i, 1), Get(i, 2), Get(i, 3)}; }

void Matrix4x4::SetColumn(int i, const Vector4& v) {
    Set(0, i, v.x);
    Set(1, i, v.y);
    Set(2, i, v.z);
    Set(3, i, v.w);
}

void Matrix4x4::SetRow(int i, const Vector4& v) {
    Set(i, 0, v.x);
    Set(i, 1, v.y);
    Set(i, 2, v.z);
    Set(i, 3, v.w);
}

Matrix4x4 Matrix4x4::transpose() const {
    Matrix4x4 r;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) r.Set(col, row, Get(row, col));
    return r;
}

namespace {

// The 2x2 minors of the upper two rows (s) and lower two rows (c) by which both the
// determinant and the adjugate are expanded.
struct Minors {
    // Both sets go through the column pairs in the order 01, 02, 03, 12, 13, 23. Determinant pairs
    // each s with the c of the two remaining columns, so s0 (columns 0, 1) meets c5 (columns 2,
    // 3). Reordering one set breaks the determinant and the inverse.
    float s0, s1, s2, s3, s4, s5;
    float c0, c1, c2, c3, c4, c5;
    float Determinant() const { return s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0; }
};

Minors MinorsOf(const Matrix4x4& a) {
    auto e = [&a](int r, int c) { return a.Get(r, c); };
    return {e(0, 0) * e(1, 1) - e(1, 0) * e(0, 1), e(0, 0) * e(1, 2) - e(1, 0) * e(0, 2),
            e(0, 0) * e(1, 3) - e(1, 0) * e(0, 3), e(0, 1) * e(1, 2) - e(1, 1) * e(0, 2),
            e(0, 1) * e(1, 3) - e(1, 1) * e(0, 3), e(0, 2) * e(1, 3) - e(1, 2) * e(0, 3),
            e(2, 0) * e(3, 1) - e(3, 0) * e(2, 1), e(2, 0) * e(3, 2) - e(3, 0) * e(2, 2),
            e(2, 0) * e(3, 3) - e(3, 0) * e(2, 3), e(2, 1) * e(3, 2) - e(3, 1) * e(2, 2),
            e(2, 1) * e(3, 3) - e(3, 1) * e(2, 3), e(2, 2) * e(3, 3) - e(3, 2) * e(2, 3)};
}

}  // namespace

float Matrix4x4::determinant() const { return MinorsOf(*this).Determinant(); }

Matrix4x4 Matrix4x4::inverse() const {
    const Minors n = MinorsOf(*this);
    const float fDet = n.Determinant();
    // Dividing by such a determinant would fill the result with infinities or NaN. The zero test
    // is exact, so a nearly singular matrix is still inverted, with large entries.
    if (fDet == 0.f || !std::isfinite(fDet)) return zero;
    const float k = 1.f / fDet;
    auto e = [this](int r, int c) { return Get(r, c); };
    Matrix4x4 b;
    // Each entry is a cofactor with row and column swapped, times 1/determinant. For Scale(2, 4,
    // 5), s0 = 8 and c5 = 5, so the determinant is 40 and this entry is 4 * 5 / 40 = 0.5.
    b.Set(0, 0, (e(1, 1) * n.c5 - e(1, 2) * n.c4 + e(1, 3) * n.c3) * k);
    b.Set(0, 1, (-e(0, 1) * n.c5 + e(0, 2) * n.c4 - e(0, 3) * n.c3) * k);
    b.Set(0, 2, (e(3, 1) * n.s5 - e(3, 2) * n.s4 + e(3, 3) * n.s3) * k);
    b.Set(0, 3, (-e(2, 1) * n.s5 + e(2, 2) * n.s4 - e(2, 3) * n.s3) * k);
    b.Set(1, 0, (-e(1, 0) * n.c5 + e(1, 2) * n.c2 - e(1, 3) * n.c1) * k);
    b.Set(1, 1, (e(0, 0) * n.c5 - e(0, 2) * n.c2 + e(0, 3) * n.c1) * k);
    b.Set(1, 2, (-e(3, 0) * n.s5 + e(3, 2) * n.s2 - e(3, 3) * n.s1) * k);
    b.Set(1, 3, (e(2, 0) * n.s5 - e(2, 2) * n.s2 + e(2, 3) * n.s1) * k);
    b.Set(2, 0, (e(1, 0) * n.c4 - e(1, 1) * n.c2 + e(1, 3) * n.c0) * k);
    b.Set(2, 1, (-e(0, 0) * n.c4 + e(0, 1) * n.c2 - e(0, 3) * n.c0) * k);
    b.Set(2, 2, (e(3, 0) * n.s4 - e(3, 1) * n.s2 + e(3, 3) * n.s0) * k);
    b.Set(2, 3, (-e(2, 0) * n.s4 + e(2, 1) * n.s2 - e(2, 3) * n.s0) * k);
    b.Set(3, 0, (-e(1, 0) * n.c3 + e(1, 1) * n.c1 - e(1, 2) * n.c0) * k);
    b.Set(3, 1, (e(0, 0) * n.c3 - e(0, 1) * n.c1 + e(0, 2) * n.c0) * k);
    b.Set(3, 2, (-e(3, 0) * n.s3 + e(3, 1) * n.s1 - e(3, 2) * n.s0) * k);
    b.Set(3, 3, (e(2, 0) * n.s3 - e(2, 1) * n.s1 + e(2, 2) * n.s0) * k);
    return b;
}

// Exact comparison: a product such as M * M.inverse() can miss by rounding and give false.
bool Matrix4x4::isIdentity() const { return *this == identity; }

Vector3 Matrix4x4::lossyScale() const {
    // Lengths carry no sign, so a scale of -2 reads back as 2.
    return {GetColumn(0).xyz().magnitude(), GetColumn(1).xyz().magnitude(), GetColumn(2).xyz().magnitude()};
}

Quaternion Matrix4x4::rotation() const {
    const Vector3 f = GetColumn(2).xyz();
    const Vector3 u = GetColumn(1).xyz();
    // LookRotation normalises the forward column and rebuilds the right axis from up and forward.
    // Column 0 is therefore never read, and a mirrored x axis does not show in the result.
    return Quaternion::LookRotation(f, u);
}

Vector3 Matrix4x4::MultiplyPoint(const Vector3& p) const {
    const Vector4 r = *this * Vector4{p.x, p.y, p.z, 1.f};
    if (r.w == 0.f) return r.xyz();
    return r.xyz() / r.w;
}

Vector3 Matrix4x4::MultiplyPoint3x4(const Vector3& p) const {
    return {Get(0, 0) * p.x + Get(0, 1) * p.y + Get(0, 2) * p.z + Get(0, 3),
            Get(1, 0) * p.x + Get(1, 1) * p.y + Get(1, 2) * p.z + Get(1, 3),
            Get(2, 0) * p.x + Get(2, 1) * p.y + Get(2, 2) * p.z + Get(2, 3)};
}

Vector3 Matrix4x4::MultiplyVector(const Vector3& v) const {
    return {Get(0, 0) * v.x + Get(0, 1) * v.y + Get(0, 2) * v.z,
            Get(1, 0) * v.x + Get(1, 1) * v.y + Get(1, 2) * v.z,
            Get(2, 0) * v.x + Get(2, 1) * v.y + Get(2, 2) * v.z};
}

std::string Matrix4x4::ToString() const {
    std::string s;
    char buf[96];
    for (int row = 0; row < 4; ++row) {
        std::snprintf(buf, sizeof buf, "%.5f\t%.5f\t%.5f\t%.5f\n", Get(row, 0), Get(row, 1), Get(row, 2), Get(row, 3));
        s += buf;
    }
    return s;
}

Matrix4x4 Matrix4x4::Rotate(const Quaternion& qIn) {
    // The products below give a pure rotation only for a unit quaternion; a nearly zero one
    // becomes the identity here.
    const Quaternion q = Quaternion::Normalize(qIn);
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    Matrix4x4 r = identity;
    r.Set(0, 0, 1.f - 2.f * (yy + zz));
    r.Set(0, 1, 2.f * (xy - wz));
    // For 90 degrees about y, wy = 0.5 and xz = 0, so this entry is 1 and +z turns to +x.
    r.Set(0, 2, 2.f * (xz + wy));
    r.Set(1, 0, 2.f * (xy + wz));
    r.Set(1, 1, 1.f - 2.f * (xx + zz));
    r.Set(1, 2, 2.f * (yz - wx));
    r.Set(2, 0, 2.f * (xz - wy));
    r.Set(2, 1, 2.f * (yz + wx));
    r.Set(2, 2, 1.f - 2.f * (xx + yy));
    return r;
}

Matrix4x4 Matrix4x4::Translate(const Vector3& v) {
    Matrix4x4 r = identity;
    r.Set(0, 3, v.x);
    r.Set(1, 3, v.y);
    r.Set(2, 3, v.z);
    return r;
}

Matrix4x4 Matrix4x4::Scale(const Vector3& v) {
    Matrix4x4 r = identity;
    r.Set(0, 0, v.x);
    r.Set(1, 1, v.y);
    r.Set(2, 2, v.z);
    return r;
}

Matrix4x4 Matrix4x4::TRS(const Vector3& pos, const Quaternion& q, const Vector3& s) {
    Matrix4x4 r = Rotate(q);
    for (int row = 0; row < 3; ++row) {
        // Scaling columns rather than rows gives R * S, so scale acts along the object's own axes
        // before the turn. The position is written afterwards and stays unscaled.
        r.Set(row, 0, r.Get(row, 0) * s.x);
        r.Set(row, 1, r.Get(row, 1) * s.y);
        r.Set(row, 2, r.Get(row, 2) * s.z);
    }
    r.Set(0, 3, pos.x);
    r.Set(1, 3, pos.y);
    r.Set(2, 3, pos.z);
    return r;
}

Matrix4x4 Matrix4x4::Perspective(float fFov, float fAspect, float fNear, float fFar) {
    // Starts from zeros, not the identity, because (3, 3) must be 0 for w to become exactly -z.
    Matrix4x4 r;
    const float fCot = 1.f / std::tan(fFov * Mathf::Deg2Rad * 0.5f);
    const float fDepth = fNear - fFar;
    r.Set(0, 0, fCot / fAspect);
    r.Set(1, 1, fCot);
    // Maps the near plane to -1 and the far plane to 1 after the divide by w. With near 1 and far
    // 3 the two entries are -2 and -3: z = -3 gives (6 - 3) / 3 = 1. Equal planes would divide by
    // zero.
    r.Set(2, 2, (fFar + fNear) / fDepth);
    r.Set(2, 3, 2.f * fFar * fNear / fDepth);
    r.Set(3, 2, -1.f);
    return r;
}

Matrix4x4 Matrix4x4::Ortho(float fLeft, float fRight, float fBottom, float fTop, float fNear, float fFar) {
    Matrix4x4 r = identity;
    r.Set(0, 0, 2.f / (fRight - fLeft));
    r.Set(1, 1, 2.f / (fTop - fBottom));
    r.Set(2, 2, -2.f / (fFar - fNear));
    // Moves the centre of the box to 0 after scaling: left 0 and right 10 give 0.2 * x - 1, so the
    // edges land on -1 and 1.
    r.Set(0, 3, -(fRight + fLeft) / (fRight - fLeft));
    r.Set(1, 3, -(fTop + fBottom) / (fTop - fBottom));
    r.Set(2, 3, -(fFar + fNear) / (fFar - fNear));
    return r;
}

Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b) {
    Matrix4x4 r;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            float f = 0.f;
            for (int k = 0; k < 4; ++k) f += a.Get(row, k) * b.Get(k, col);
            r.Set(row, col, f);
        }
    return r;
}

Vector4 operator*(const Matrix4x4& mat, const Vector4& v) {
    Vector4 r;
    for (int row = 0; row < 4; ++row)
        r[row] = mat.Get(row, 0) * v.x + mat.Get(row, 1) * v.y + mat.Get(row, 2) * v.z + mat.Get(row, 3) * v.w;
    return r;
}

bool operator==(const Matrix4x4& a, const Matrix4x4& b) {
    for (int i = 0; i < 16; ++i)
        if (a.m[i] != b.m[i]) return false;
    return true;
}

std::ostream& operator<<(std::ostream& os, const Matrix4x4& mat) { return os << mat.ToString(); }

}  // namespace Platform
