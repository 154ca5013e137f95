#include <gtest/gtest.h>

#include <cmath>

#include "support/MathExpect.h"
#include "world/MapFiles.h"
#include "world/Terrain.h"
#include "world/TerrainFixture.h"

namespace {

using namespace TerrainTest;
using Platform::Vector3;

using TerrainSDF = TerrainFixture;

TEST_F(TerrainSDF, RecalcSDFEncodesTheClearanceToTheNearestBlocker) {
    std::vector<std::string> rows(11, "...........");
    rows[10 - 5][5] = '#';
    ASSERT_TRUE(Load(rows));
    pTerrain->RecalcSDF();
    ASSERT_EQ(pTerrain->SDF().size(), 13u * 13u);
    const auto Byte = [&](int x, int z) { return pTerrain->SDF()[static_cast<size_t>(x + 1) * 13 + (z + 1)]; };
    EXPECT_EQ(Byte(5, 5), 0);                               // the wall
    EXPECT_EQ(Byte(6, 5), Engine::MapFiles::FloatToByte(1));  // one cell from it
    EXPECT_EQ(Byte(0, 5), 63);                              // an edge cell: the border is one away
    EXPECT_EQ(pTerrain->SDF()[0], 0);                       // the border itself
    EXPECT_EQ(pTerrain->SDF()[12 * 13 + 12], 0);            // top right of the padding
    // Destroyed, with nothing else within 4 cells: the cell is as open as can be encoded.
    pTerrain->RemoveMask(Index(5, 5));
    pTerrain->RecalcSDF();
    EXPECT_EQ(Byte(5, 5), 255);
    EXPECT_FLOAT_EQ(pTerrain->GetSDF(5, 5), 3.5f);
    // Outside the padded range (and the last padded column and row) reads as a border.
    EXPECT_FLOAT_EQ(pTerrain->GetSDF(11, 5), -0.5f);
    EXPECT_FLOAT_EQ(pTerrain->GetSDF(5, -2), -0.5f);
}

TEST_F(TerrainSDF, WithoutAFieldTheGridBuildsOne) {
    ASSERT_TRUE(Load({"...", ".#.", "..."}));
    EXPECT_TRUE(pTerrain->SDF().empty());
    EXPECT_FLOAT_EQ(pTerrain->Sample(Vector3(1.5f, 0, 1.5f)), -0.5f);  // the wall's own centre
    EXPECT_EQ(pTerrain->SDF().size(), 25u);
}

TEST_F(TerrainSDF, SampleBlendsTheFourNeighbours) {
    ASSERT_TRUE(Load(std::vector<std::string>(9, ".........")));
    pTerrain->RecalcSDF();
    const float a = pTerrain->GetSDF(0, 4), b = pTerrain->GetSDF(1, 4);
    EXPECT_FLOAT_EQ(pTerrain->Sample(Vector3(0.5f, 0, 4.5f)), a);
    EXPECT_NEAR(pTerrain->Sample(Vector3(1.0f, 0, 4.5f)), (a + b) / 2, 1e-5);
    const Vector3 g = pTerrain->Gradient(Vector3(1.5f, 0, 4.5f));
    EXPECT_GT(g.x, 0);  // clearance grows away from the left border
    EXPECT_NEAR(g.z, 0, 1e-5);
}

TEST_F(TerrainSDF, StepsAreTakenSlidOrRefused) {
    std::vector<std::string> rows(9, ".........");
    for (int z = 0; z < 9; ++z) rows[static_cast<size_t>(z)][6] = '#';  // a wall along column 6
    ASSERT_TRUE(Load(rows));
    pTerrain->RecalcSDF();
    // A step ending exactly at the player's radius is taken unchanged.
    pTerrain->playerRadius = pTerrain->GetSDF(0, 4);
    const Vector3 start(2.5f, 0, 4.5f);
    EXPECT_TRUE(TestSupport::Vec3Near(pTerrain->GetValidPostionBySDF(start, Vector3(-1, 0, 0), 2), Vector3(0.5f, 0, 4.5f)));
    pTerrain->playerRadius = 0.4f;
    // Open ground: the step as asked.
    EXPECT_TRUE(TestSupport::Vec3Near(pTerrain->GetValidPostionBySDF(Vector3(3, 0, 4.5f), Vector3(0, 0, 1), 0.3f),
                                      Vector3(3, 0, 4.8f)));
    // Diagonally into the wall: the step slides along it (less towards the wall, more along it).
    const Vector3 from(4.9f, 0, 4.5f);
    const Vector3 dir = Vector3(1, 0, 1).normalized();
    const Vector3 p = pTerrain->GetValidPostionBySDF(from, dir, 0.3f);
    EXPECT_LT(p.x - from.x, dir.x * 0.3f);
    EXPECT_GT(p.z - from.z, 0.f);
    EXPECT_GE(Vector3::Dot(p - from, dir), 0.f);
    // Head-on into the wall: never NaN, never behind the start.
    const Vector3 q = pTerrain->GetValidPostionBySDF(Vector3(5.3f, 0, 4.5f), Vector3(1, 0, 0), 0.5f);
    EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.z));
    EXPECT_GE(q.x, 5.3f);
    EXPECT_LT(q.x, 5.8f);
}

TEST_F(TerrainSDF, WalkableSearchScansFromTheNewPosition) {
    ASSERT_TRUE(Load({"....", ".#..", "...."}));
    // Inside the wall with the last position one cell to the right: the scan leaves the wall
    // at the first walkable grid point column by column.
    const Vector3 inWall(1.5f, 0, 1.5f), last(2.5f, 0, 1.5f);
    const Vector3 p = pTerrain->GetValidPostionWithClose(inWall, last);
    EXPECT_TRUE(pTerrain->IsCanWalk(p));
    EXPECT_NEAR(p.z, 1.5f, 1e-5);
    EXPECT_GT(p.x, 1.5f);
    EXPECT_LE(p.x, 2.5f);
    EXPECT_FLOAT_EQ(p.y, 0.f);
    // Walkable already: unchanged. Both points the same and blocked: the last position.
    EXPECT_TRUE(TestSupport::Vec3Near(pTerrain->GetValidPostionWithClose(last, inWall), last));
    EXPECT_TRUE(TestSupport::Vec3Near(pTerrain->GetValidPostionWithClose(inWall, inWall), inWall));
}

}  // namespace
