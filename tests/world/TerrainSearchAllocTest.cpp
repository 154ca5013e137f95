// An aimed indicator searches the terrain each frame it is held, and a moving pawn asks which
// walls it brushes: once the map is loaded, none of these searches may reach the heap, however
// many cells they find, in whatever order the sector's shadow casting meets them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/engine/Mathf.h"
#include "util/alloc/AllocationCount.h"
#include "world/Terrain.h"
#include "world/TerrainFixture.h"

namespace {

using namespace TerrainTest;
using Platform::Vector3;

using TerrainSearches = TerrainFixture;

// A field of walls every other cell: a wide band or a full turn of the sector finds dozens.
std::vector<std::string> Checkerboard(int nSize) {
    std::vector<std::string> rows(static_cast<size_t>(nSize), std::string(static_cast<size_t>(nSize), '.'));
    for (int r = 0; r < nSize; ++r)
        for (int c = 0; c < nSize; ++c)
            if ((r + c) % 2 == 0 && !(r == nSize / 2 && c == nSize / 2)) rows[static_cast<size_t>(r)][static_cast<size_t>(c)] = '#';
    return rows;
}

TEST_F(TerrainSearches, LineSectorAndCircleSearchesAllocateNothingAfterTheMapsLoad) {
    constexpr int kSize = 21;
    ASSERT_TRUE(Load(Checkerboard(kSize)));
    const Vector3 centre(kSize / 2 + 0.5f, 0, kSize / 2 + 0.5f);
    const int nBand = static_cast<int>(Engine::BLOCKBYMAPACTOR_LINEMODE::INDEPENDENT);
    const int nNormal = static_cast<int>(Engine::BLOCKBYMAPACTOR_LINEMODE::NORMAL);
    struct Search { const char* szWhat; Vector3 forward; float fAngle; };
    const Search searches[] = {
        {"east", Vector3(1, 0, 0), 60}, {"north-west", Vector3(-1, 0, 1), 120}, {"south", Vector3(0, 0, -1), 359}, {"a full turn", Vector3(1, 0, 1), 360},
    };
    // The first pass may warm a lazily made report counter; the searches' own storage is the map's.
    for (const Search& s : searches) {
        pTerrain->FindMapActorsByLine(centre, s.forward, kSize, kSize, nBand);
        pTerrain->FindMapActorsBySector(centre, s.forward, s.fAngle * Platform::Mathf::Deg2Rad, kSize);
    }
    pTerrain->GetCanBlockBulletMapActor(centre, kSize);
    for (const Search& s : searches) {
        SCOPED_TRACE(s.szWhat);
        const uint64_t nBefore = Util::AllocationCount::ThisThread();
        pTerrain->FindMapActorsByLine(centre, s.forward, kSize, kSize, nBand);
        const size_t nBandFound = pTerrain->FoundActors().size();
        pTerrain->FindMapActorsByLine(centre, s.forward, kSize, 1, nNormal);
        pTerrain->FindMapActorsBySector(centre, s.forward, s.fAngle * Platform::Mathf::Deg2Rad, kSize);
        const size_t nSectorFound = pTerrain->FoundActors().size();
        const size_t nBlockers = pTerrain->GetCanBlockBulletMapActor(centre, kSize / 2.0f).size();
        EXPECT_EQ(Util::AllocationCount::ThisThread() - nBefore, 0u);
        // Searches that found little would prove nothing.
        EXPECT_GT(nBandFound, 20u);
        EXPECT_GE(nSectorFound, 3u);
        EXPECT_GT(nBlockers, 20u);
        // The cells come ascending and each once, as callers walk them.
        const std::vector<int>& cells = pTerrain->FoundActors().Cells();
        EXPECT_TRUE(std::is_sorted(cells.begin(), cells.end()));
        EXPECT_EQ(std::adjacent_find(cells.begin(), cells.end()), cells.end());
    }
}

// The sector's recursion meets cells out of order: the set keeps them sorted and unique, as the
// ordered set it replaces did.
TEST(TerrainCellSet, InsertKeepsCellsAscendingAndUnique) {
    Engine::TerrainCellSet set;
    set.Reserve(16);
    for (const int n : {5, 2, 9, 2, 7, 9, 0, 5}) set.Insert(n);
    EXPECT_EQ(set.Cells(), (std::vector<int>{0, 2, 5, 7, 9}));
    EXPECT_TRUE(set.Contains(7));
    EXPECT_FALSE(set.Contains(3));
    set.Clear();
    EXPECT_TRUE(set.empty());
    EXPECT_FALSE(set.Contains(0));
}

}  // namespace
