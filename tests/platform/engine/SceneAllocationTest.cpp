// What the frame's recurring scene work allocates: a tree destroyed the way a world's cleanup or a
// dying actor does it, and a mesh uploaded again from buffers its owner keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/FrameDriver.h"
#include "platform/engine/Mesh.h"
#include "platform/engine/SceneObject.h"
#include "util/alloc/AllocationCount.h"

using namespace Platform;

namespace {

// Counts OnDestroy calls without touching the heap in them.
class DestroyCounter : public ComponentT<DestroyCounter> {
public:
    explicit DestroyCounter(int* pDestroyed) : m_pDestroyed(pDestroyed) {}
    const char* TypeName() const override { return "DestroyCounter"; }
protected:
    void OnDestroy() override { ++*m_pDestroyed; }
private:
    int* m_pDestroyed;
};

class SceneAllocation : public ::testing::Test {
protected:
    void SetUp() override { FrameDriver::ResetForTest(); }
    void TearDown() override { FrameDriver::ResetForTest(); }

    // A root with nChildren children, each with nGrandchildren of its own; every object counts
    // its destruction.
    SceneObject* BuildTree(int nChildren, int nGrandchildren) {
        SceneObject* pRoot = SceneObject::Create("root");
        pRoot->AddComponent<DestroyCounter>(&m_nDestroyed);
        for (int i = 0; i < nChildren; ++i) {
            SceneObject* pChild = SceneObject::Create("child" + std::to_string(i), pRoot->transform());
            pChild->AddComponent<DestroyCounter>(&m_nDestroyed);
            for (int j = 0; j < nGrandchildren; ++j)
                SceneObject::Create("leaf", pChild->transform())->AddComponent<DestroyCounter>(&m_nDestroyed);
        }
        return pRoot;
    }

    int m_nDestroyed = 0;
};

TEST_F(SceneAllocation, DestroyingATreeAgainAllocatesNothing) {
    struct Case {
        int nChildren;
        int nGrandchildren;
    };
    for (const Case c : {Case{1, 0}, Case{4, 3}, Case{12, 6}}) {
        SCOPED_TRACE("children " + std::to_string(c.nChildren) + ", grandchildren " + std::to_string(c.nGrandchildren));
        // The first tree of a shape sets up the lists the walk reuses.
        SceneObject::DestroyImmediate(BuildTree(c.nChildren, c.nGrandchildren));
        m_nDestroyed = 0;
        SceneObject* pRoot = BuildTree(c.nChildren, c.nGrandchildren);
        const uint64_t nBefore = Util::AllocationCount::ThisThread();
        SceneObject::DestroyImmediate(pRoot);
        const uint64_t nAllocated = Util::AllocationCount::ThisThread() - nBefore;
        EXPECT_EQ(m_nDestroyed, 1 + c.nChildren * (1 + c.nGrandchildren)) << "every object of the tree is destroyed once";
        EXPECT_EQ(nAllocated, 0u);
    }
}

TEST_F(SceneAllocation, AMeshUploadedFromKeptBuffersAllocatesOnlyWhenItGrows) {
    Mesh mesh;
    std::vector<Vector3> verts(64, Vector3{1, 2, 3});
    std::vector<Vector2> uv(64, Vector2{0.5f, 0.25f});
    std::vector<int> tris(96, 1);
    mesh.SetVertices(verts);
    mesh.SetUV(uv);
    mesh.SetTriangles(tris);

    verts.resize(48);
    verts[0] = Vector3{7, 8, 9};
    uv.resize(48);
    tris.resize(72);
    const uint64_t nBefore = Util::AllocationCount::ThisThread();
    mesh.SetVertices(verts);
    mesh.SetUV(uv);
    mesh.SetTriangles(tris);
    EXPECT_EQ(Util::AllocationCount::ThisThread() - nBefore, 0u) << "a smaller upload fits the storage of the last";
    ASSERT_EQ(mesh.vertices().size(), 48u);
    EXPECT_EQ(mesh.vertices()[0].x, 7.f);
    EXPECT_EQ(mesh.uv().size(), 48u);
    EXPECT_EQ(mesh.triangles().size(), 72u);
    EXPECT_EQ(mesh.UploadCount(), 2);
    // The caller's buffers stay its own.
    EXPECT_EQ(verts.size(), 48u);

    verts.resize(200, Vector3{});
    const uint64_t nGrow = Util::AllocationCount::ThisThread();
    mesh.SetVertices(verts);
    EXPECT_EQ(Util::AllocationCount::ThisThread() - nGrow, 1u) << "a larger upload takes one new block";
    EXPECT_EQ(mesh.vertices().size(), 200u);
}

}  // namespace
