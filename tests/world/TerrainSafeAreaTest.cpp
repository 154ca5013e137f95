// The safe area comes from a typed "smog" command or a battle server's packet: a bound far past
// the map draws the smog a bound on the map's border draws, and no cell arithmetic overflows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "world/MapActor.h"
#include "world/MapEffectActor.h"
#include "TerrainFixture.h"

namespace {

using TerrainSafeArea = TerrainTest::TerrainFixture;

struct Smog {
    std::vector<std::pair<float, float>> lstRing;  // where the ring's units stand (x, z)
    int nStatic = 0;                               // static units once the fill has run
};

Smog Draw(Engine::Terrain& terrain, Engine::TimerManager& timers, float l, float r, float t, float b) {
    terrain.CreateMapEffectWithSmog(l, r, t, b);
    timers.Tick(2.5f);  // past the fill's delay
    Smog smog;
    const Engine::MaskData* pGrid = terrain.GetMaskData();
    for (const Engine::MaskSmogUnit& unit : pGrid->lstSmogDataDiffuse) {
        const auto* pActor = unit.actor.GetAs<Engine::MapEffectActor>();
        if (pActor != nullptr) smog.lstRing.emplace_back(pActor->Position().x, pActor->Position().z);
    }
    for (const auto& pUnit : pGrid->arrSmogData) smog.nStatic += pUnit ? 1 : 0;
    return smog;
}

TEST_F(TerrainSafeArea, BoundsFarPastTheMapDrawWhatTheMapsBorderDraws) {
    const std::vector<std::string> rows(10, "............");  // 12 x 10 cells from (0, 0)
    struct Case { const char* szName; float l, r, t, b; float bl, br, bt, bb; };
    const Case kCases[] = {
        {"smog 5,99999999999", 5, 99999999999.f, 5, 99999999999.f, 5, 12, 5, 10},
        {"smog -99999999999,5", -99999999999.f, 5, -99999999999.f, 5, 0, 5, 0, 5},
        {"smog 5,-99999999999", 5, -99999999999.f, 5, -99999999999.f, 5, 0, 5, 0},
        {"a server's area past every edge", -3e38f, 3e38f, -3e38f, 3e38f, 0, 12, 0, 10},
        {"odd left edge past the left", -7, 8, 3, 8, 0, 8, 3, 8},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        ASSERT_TRUE(Load(rows));
        const Smog far = Draw(*pTerrain, timers, c.l, c.r, c.t, c.b);
        ASSERT_TRUE(pTerrain->LastSafeArea().has_value());
        const Engine::Terrain::SafeArea taken = *pTerrain->LastSafeArea();
        EXPECT_EQ(taken.fLeft, c.bl);
        EXPECT_EQ(taken.fRight, c.br);
        EXPECT_EQ(taken.fTop, c.bt);
        EXPECT_EQ(taken.fBottom, c.bb);
        ASSERT_TRUE(Load(rows));
        const Smog border = Draw(*pTerrain, timers, c.bl, c.br, c.bt, c.bb);
        EXPECT_EQ(far.lstRing, border.lstRing);
        EXPECT_EQ(far.nStatic, border.nStatic);
    }
    // The first case's ring is drawn at all: the comparison above is not of two empty rings.
    ASSERT_TRUE(Load(rows));
    EXPECT_FALSE(Draw(*pTerrain, timers, 5, 12, 5, 10).lstRing.empty());
}

}  // namespace
