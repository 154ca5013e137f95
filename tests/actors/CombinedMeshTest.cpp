/*
 * Tests the CPU-side arrays that CombinedMesh builds from many small pieces, and their upload to
 * one engine mesh. Quads live in fixed slots of four vertices and six indices, so a slot number
 * gives both array positions and a removed slot can be filled again. Free triangles are appended
 * instead, with their indices shifted by the vertices before them. Changes stay in the arrays
 * until Validate uploads them.
 */
#include "actors/CombinedMesh.h"

#include <gtest/gtest.h>

#include "platform/engine/Mesh.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/SceneObject.h"
#include "support/LogCapture.h"
#include "support/MathExpect.h"

namespace {

using Engine::CombinedMesh;
using Platform::Quaternion;
using Platform::Vector2;
using Platform::Vector3;

// A unit square in the XZ plane with a different position at each corner, so a vertex written to
// the wrong place shows up in the checks.
const std::vector<Vector3> kQuad{{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}};
const std::vector<Vector2> kUV{{0, 0}, {0, 1}, {1, 1}, {1, 0}};
// Two triangles sharing the diagonal from corner 0 to corner 2.
const std::vector<int> kTris{0, 1, 2, 0, 2, 3};

class CombinedMeshTest : public ::testing::Test {
protected:
    void TearDown() override { Platform::SceneObject::DestroyAll(); }
};

TEST_F(CombinedMeshTest, QuadSlotsGrowAndAreReused) {
    // Room for 32 quads means 32 * 4 = 128 vertices and 32 * 6 = 192 indices.
    CombinedMesh mesh(32, 32);
    mesh.Init(nullptr);
    EXPECT_EQ(mesh.Verts().size(), 128u);
    EXPECT_EQ(mesh.Indices().size(), 192u);
    EXPECT_EQ(mesh.QuadSlots(), 32);
    for (int i = 0; i < 32; ++i) ASSERT_EQ(mesh.AddQuad(Vector3(i, 0, 0), Quaternion::identity, kQuad, kUV, kTris), i);
    // The 33rd quad finds no free slot and the mesh grows by eight: 40 slots, hence 160 vertices
    // and 240 indices.
    EXPECT_EQ(mesh.AddQuad(Vector3(0, 0, 5), Quaternion::identity, kQuad, kUV, kTris), 32);
    EXPECT_EQ(mesh.Verts().size(), 160u);
    EXPECT_EQ(mesh.Indices().size(), 240u);
    EXPECT_EQ(mesh.QuadSlots(), 40);
    // Slot 32 starts at index 192 and vertex 128, so its third index, 2 in kTris, is stored as
    // 130. That vertex is corner (1, 0, 1) moved by (0, 0, 5).
    EXPECT_EQ(mesh.Indices()[32 * 6 + 2], 32 * 4 + 2);
    EXPECT_TRUE(TestSupport::Vec3Near(mesh.Verts()[32 * 4 + 2], Vector3(1, 0, 6)));
    // A freed slot is taken first, and its vertices collapse to a point meanwhile.
    mesh.RemoveQuad(5);
    // Vertex 21 is corner 1 of slot 5 and stood at (5, 0, 1) before the removal.
    EXPECT_TRUE(TestSupport::Vec3Near(mesh.Verts()[21], Vector3::zero));
    EXPECT_EQ(mesh.AddQuad(Vector3::zero, Quaternion::identity, kQuad, kUV, kTris), 5);
    mesh.RemoveQuad(-1);
    mesh.RemoveQuad(400);  // ignored
    // Rotation applies before the offset.
    const int n = mesh.AddQuad(Vector3(10, 0, 0), Quaternion::AngleAxis(90, Vector3::up), kQuad, kUV, kTris);
    // Corner 1, (0, 0, 1), turns to (1, 0, 0) and then moves to (11, 0, 0). Offsetting first would
    // give (1, 0, -10).
    EXPECT_TRUE(TestSupport::Vec3Near(mesh.Verts()[static_cast<size_t>(n) * 4 + 1], Vector3(11, 0, 0), 1e-5f));
    const int nUploads = mesh.mesh()->UploadCount();
    mesh.Validate();
    EXPECT_EQ(mesh.mesh()->UploadCount(), nUploads + 1);
    EXPECT_EQ(mesh.mesh()->vertices().size(), 160u);
}

TEST_F(CombinedMeshTest, MalformedQuadsAreRefused) {
    TestSupport::LogCapture log;
    CombinedMesh mesh(2, 4);
    mesh.Init(nullptr);
    struct Case { const char* strName; std::vector<Vector3> v; std::vector<Vector2> uv; std::vector<int> idx; const char* strLog; };
    // Each row breaks one rule. The five-vertex row also has five uvs, so it passes the count
    // comparison and is refused by the quad check instead.
    const Case kCases[] = {
        {"3 uvs", kQuad, {{0, 0}, {0, 1}, {1, 1}}, kTris, "vertices NOT EQUAL to uvs!!!"},
        {"5 vertices", {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}, {2, 0, 0}}, {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {2, 0}}, kTris, "a quad needs"},
        {"7 indices", kQuad, kUV, {0, 1, 2, 0, 2, 3, 1}, "a quad needs"},
        {"index 4", kQuad, kUV, {0, 1, 2, 0, 2, 4}, "a quad needs"},
        {"negative index", kQuad, kUV, {0, 1, 2, 0, 2, -1}, "a quad needs"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        log.Clear();
        EXPECT_EQ(mesh.AddQuad(Vector3::zero, Quaternion::identity, c.v, c.uv, c.idx), -1);
        EXPECT_TRUE(log.Contains(c.strLog));
        EXPECT_FALSE(mesh.IsQuadUsed(0));
        // Vertex 4 is the first of slot 1, where a fifth vertex written from slot 0 would land; in
        // the five-vertex row that would be (2, 0, 0).
        EXPECT_TRUE(TestSupport::Vec3Near(mesh.Verts()[4], Vector3::zero)) << "nothing written into the next slot";
    }
}

TEST_F(CombinedMeshTest, TrianglesAppendAndGrowToExactlyTheirNeed) {
    // Room for four quads is 16 vertices and 24 indices, too little for the 20 and 60 added below.
    CombinedMesh mesh(4, 32);
    mesh.Init(nullptr);
    std::vector<Vector3> v(20, Vector3(1, 0, 0));
    std::vector<Vector2> uv(20);
    std::vector<int> idx(60, 1);
    mesh.AddTriangles(Vector3(0, 0, 2), Quaternion::identity, v, uv, idx);
    EXPECT_EQ(mesh.Verts().size(), 20u);
    EXPECT_EQ(mesh.Indices().size(), 60u);
    mesh.AddTriangles(Vector3::zero, Quaternion::identity, {{0, 0, 0}}, {{0, 0}}, {0, 0, 0});
    EXPECT_EQ(mesh.Verts().size(), 21u);
    EXPECT_EQ(mesh.Indices()[60], 20);  // offset by the vertices before it
    mesh.Clear();
    // Clear zeroes the vertices but keeps the arrays at their grown size.
    EXPECT_EQ(mesh.Verts().size(), 21u);
    EXPECT_TRUE(TestSupport::Vec3Near(mesh.Verts()[0], Vector3::zero));
    mesh.AddTriangles(Vector3::zero, Quaternion::identity, {{1, 1, 1}}, {}, {0});  // refused: counts differ
    EXPECT_TRUE(TestSupport::Vec3Near(mesh.Verts()[0], Vector3::zero));
}

TEST_F(CombinedMeshTest, ObjectsAreNumberedAndDrawWithoutProbesOrShadows) {
    // The count runs on across meshes made by earlier tests in the same process, so the expected
    // names are built from its current value.
    const int nFirst = CombinedMesh::MeshCount();
    CombinedMesh a(1, 4), b(1, 4);
    a.Init(nullptr);
    b.Init(nullptr);
    EXPECT_EQ(a.meshGO()->name(), "CombinedMesh" + std::to_string(nFirst));
    EXPECT_EQ(b.meshGO()->name(), "CombinedMesh" + std::to_string(nFirst + 1));
    EXPECT_FALSE(a.meshRenderer()->useLightProbes || a.meshRenderer()->reflectionProbes || a.meshRenderer()->castShadows ||
                 a.meshRenderer()->receiveShadows);
    EXPECT_TRUE(TestSupport::Vec3Near(a.mesh()->boundsSize(), Vector3(300, 300, 300)));
    a.Dispose();
    EXPECT_EQ(a.meshGO(), nullptr);
    // The lookup by name shows that the scene object itself is gone, not just the mesh's pointer
    // to it.
    EXPECT_EQ(Platform::SceneObject::Find("CombinedMesh" + std::to_string(nFirst)), nullptr);
}

}  // namespace
