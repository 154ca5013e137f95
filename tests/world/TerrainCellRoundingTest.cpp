#include <gtest/gtest.h>

#include <limits>

#include "world/TerrainFixture.h"

namespace {

using namespace TerrainTest;
using Platform::Vector3;

using TerrainCellRounding = TerrainFixture;

// The cell of a position at the grid's edges and far beyond it: a half below the first cell
// rounds to it (to even), values past any int are outside, and the grass query agrees with the
// cell at every one of them.
TEST_F(TerrainCellRounding, EdgesAndFarValuesGiveTheRoundedCellOrNone) {
    ASSERT_TRUE(Load({"\"..\"", "\"..\""}, -1, 0));
    struct Case { float x; int nCell; bool bIn; bool bGrass; };
    const Case kCases[] = {
        {-1.0f, 0, true, true},     // -1 - (-1 + 0.5) = -0.5 -> -0: the first cell
        {-1.5f, -1, false, false},  // -1.0 -> -1
        {0.5f, 1, true, false},     // 1.0 -> 1
        {1.0f, 2, true, false},     // 1.5 -> 2 (even)
        {2.0f, 2, true, false},     // 2.5 -> 2 (even)
        {2.6f, 3, true, true},
        {3.5f, 4, false, false},
        {3e9f, std::numeric_limits<int>::max(), false, false},
        {-3e9f, std::numeric_limits<int>::min(), false, false},
        {16777216.f, 16777216, false, false},  // + 0.5 is not a float there
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.x);
        int x = -9, z = -9;
        EXPECT_EQ(pTerrain->PositionToCell(Vector3(c.x, 0, 1.2f), x, z), c.bIn);
        EXPECT_EQ(x, c.nCell);
        EXPECT_EQ(z, 1);
        EXPECT_EQ(pTerrain->IsGrassInPosition(Vector3(c.x, 0, 1.2f)), c.bGrass);
    }
    int x = -9, z = -9;
    EXPECT_FALSE(pTerrain->PositionToCell(Vector3(std::numeric_limits<float>::infinity(), 0, 0), x, z));
    EXPECT_FALSE(pTerrain->IsGrassInPosition(Vector3(0, 0, std::numeric_limits<float>::quiet_NaN())));
}

}  // namespace
