/*
 * Checks the 4x4 matrix against results worked out another way: quaternion and vector arithmetic
 * for TRS, the identity for inverses, and known corner points for the projections. The TRS tests
 * share one table of poses, so a pose added there is tested for both composition and inversion.
 * Points go through the matrix as column vectors, which is why the rightmost factor of a product
 * acts first and the translation sits in column 3.
 */
#include "platform/engine/Matrix4x4.h"

#include <gtest/gtest.h>

#include "support/MathExpect.h"

namespace {

using Platform::Matrix4x4;
using Platform::Quaternion;
using Platform::Vector3;
using Platform::Vector4;
using TestSupport::SameRotation;
using TestSupport::Vec3Near;

struct Pose { Vector3 pos; Quaternion rot; Vector3 scale; };
// No scale here is zero, because InverseUndoesTRS runs over the same table and a flattened axis
// cannot be restored. The uneven scale 2, 3, 4 shows up a wrong order of scaling and turning.
const Pose kPoses[] = {
    {{0.f, 0.f, 0.f}, Quaternion::identity, {1.f, 1.f, 1.f}},
    {{1.f, 2.f, 3.f}, Quaternion::Euler(10.f, 20.f, 30.f), {1.f, 1.f, 1.f}},
    {{-5.f, 0.5f, 8.f}, Quaternion::Euler(0.f, 90.f, 0.f), {2.f, 3.f, 4.f}},
    {{0.f, -1.f, 0.f}, Quaternion::Euler(55.f, 180.f, 0.f), {0.5f, 0.5f, 0.5f}},
};

TEST(Matrix4x4, TRSScalesThenRotatesThenTranslates) {
    const Vector3 p{0.3f, -1.f, 2.f};
    for (const Pose& pose : kPoses) {
        SCOPED_TRACE(testing::Message() << pose.pos << " " << pose.rot << " " << pose.scale);
        const Matrix4x4 m = Matrix4x4::TRS(pose.pos, pose.rot, pose.scale);
        // Worked out without any matrix, so an error in the matrix code cannot hide in the
        // expected value.
        const Vector3 want = pose.pos + pose.rot * Vector3::Scale(pose.scale, p);
        EXPECT_TRUE(Vec3Near(m.MultiplyPoint3x4(p), want, 1e-4f));
        // MultiplyPoint also allows for the bottom row. In a TRS matrix that row is 0, 0, 0, 1, so
        // both point methods must agree.
        EXPECT_TRUE(Vec3Near(m.MultiplyPoint(p), want, 1e-4f));
        // A direction is turned and scaled but not moved, so pose.pos is left out.
        EXPECT_TRUE(Vec3Near(m.MultiplyVector(p), pose.rot * Vector3::Scale(pose.scale, p), 1e-4f));
        EXPECT_TRUE(Vec3Near(m.GetPosition(), pose.pos));
        EXPECT_TRUE(Vec3Near(m.lossyScale(), pose.scale, 1e-5f));
        EXPECT_TRUE(SameRotation(m.rotation(), pose.rot, 1e-5f));
        // The same composition from the three factors: B is applied first in A * B.
        const Matrix4x4 composed =
            Matrix4x4::Translate(pose.pos) * Matrix4x4::Rotate(pose.rot) * Matrix4x4::Scale(pose.scale);
        EXPECT_TRUE(Vec3Near(composed.MultiplyPoint(p), want, 1e-4f));
    }
}

TEST(Matrix4x4, InverseUndoesTRS) {
    const Vector3 p{4.f, 5.f, -6.f};
    for (const Pose& pose : kPoses) {
        SCOPED_TRACE(testing::Message() << pose.pos << " " << pose.scale);
        const Matrix4x4 m = Matrix4x4::TRS(pose.pos, pose.rot, pose.scale);
        const Matrix4x4 inv = m.inverse();
        EXPECT_TRUE(Vec3Near(inv.MultiplyPoint(m.MultiplyPoint(p)), p, 1e-4f));
        const Matrix4x4 prod = m * inv;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) EXPECT_NEAR(prod(r, c), r == c ? 1.f : 0.f, 1e-5f) << r << "," << c;
    }
}

TEST(Matrix4x4, InverseOfAGeneralMatrix) {
    Matrix4x4 m;
    // The bottom row is not 0, 0, 0, 1, so an inverse that takes the matrix for a TRS would fail
    // here.
    const float kRows[4][4] = {{2, 0, 1, 3}, {1, 3, 0, -1}, {0, 1, 4, 2}, {1, 0, 2, 5}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m.Set(r, c, kRows[r][c]);
    // The inverse stands on the left here and on the right in the TRS test, so both orders are
    // covered.
    const Matrix4x4 prod = m.inverse() * m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(prod(r, c), r == c ? 1.f : 0.f, 1e-5f) << r << "," << c;
    EXPECT_NEAR(m.determinant() * m.inverse().determinant(), 1.f, 1e-4f);
}

TEST(Matrix4x4, SingularInverseIsZeroAndDeterminantScales) {
    // Flattening y makes the determinant 0. The caller gets the zero matrix and not infinities or
    // NaN, and can test for it.
    EXPECT_TRUE(Matrix4x4::Scale({1.f, 0.f, 1.f}).inverse() == Matrix4x4::zero);
    EXPECT_NEAR(Matrix4x4::Scale({2.f, 3.f, 4.f}).determinant(), 24.f, 1e-5f);
    EXPECT_NEAR(Matrix4x4::Rotate(Quaternion::Euler(30.f, 40.f, 50.f)).determinant(), 1.f, 1e-5f);
    EXPECT_TRUE(Matrix4x4::identity.isIdentity());
    EXPECT_TRUE(Matrix4x4::identity.inverse().isIdentity());
}

TEST(Matrix4x4, ColumnsRowsAndTranspose) {
    Matrix4x4 m;
    m.SetColumn(3, {1.f, 2.f, 3.f, 1.f});
    // Row 0 and column 3 share one cell. The row is written last, so its 6 replaces the column's
    // 1, and column 3 then reads 6, 2, 3, 1.
    m.SetRow(0, {9.f, 8.f, 7.f, 6.f});
    EXPECT_TRUE(m.GetColumn(3).Equals({6.f, 2.f, 3.f, 1.f}));
    EXPECT_TRUE(m.GetRow(0).Equals({9.f, 8.f, 7.f, 6.f}));
    EXPECT_TRUE(m.transpose().GetColumn(0).Equals({9.f, 8.f, 7.f, 6.f}));
    EXPECT_EQ(m.Get(9, 3), m.Get(1, 3));  // a bad index stays inside the matrix
    // The w of 1 is what lets the translation act: x becomes 1 + 1 * 1 = 2. With w = 0 the vector
    // would stay as it is.
    const Vector4 v = Matrix4x4::Translate({1.f, 2.f, 3.f}) * Vector4{1.f, 1.f, 1.f, 1.f};
    EXPECT_TRUE(v.Equals({2.f, 3.f, 4.f, 1.f}));
}

TEST(Matrix4x4, PerspectiveMapsClipPlanesToMinusOneAndOne) {
    // The camera looks along -z, so the near plane at distance 0.3 is z = -0.3. The 60 degrees are
    // the full vertical angle, half of it above the axis. MultiplyPoint has to divide by w for
    // these results to come out.
    const Matrix4x4 p = Matrix4x4::Perspective(60.f, 16.f / 9.f, 0.3f, 100.f);
    EXPECT_NEAR(p.MultiplyPoint({0.f, 0.f, -0.3f}).z, -1.f, 1e-4f);
    EXPECT_NEAR(p.MultiplyPoint({0.f, 0.f, -100.f}).z, 1.f, 1e-4f);
    // The top edge of the view at distance d is d * tan(30).
    EXPECT_NEAR(p.MultiplyPoint({0.f, 10.f * std::tan(30.f * Platform::Mathf::Deg2Rad), -10.f}).y, 1.f, 1e-4f);
    const Matrix4x4 o = Matrix4x4::Ortho(-2.f, 2.f, -1.f, 1.f, 0.f, 10.f);
    // The right, top, far corner of the box must land on 1, 1, 1. The far distance 10 is z = -10,
    // as with the perspective.
    EXPECT_TRUE(Vec3Near(o.MultiplyPoint({2.f, 1.f, -10.f}), {1.f, 1.f, 1.f}));
}

}  // namespace
