#include "world/Terrain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "actors/FxActor.h"
#include "util/ConstDefine.h"
#include "support/LogCapture.h"
#include "support/MathExpect.h"
#include "world/MapActor.h"
#include "world/MapEffectActor.h"
#include "resources/ModelLoad.h"
#include "config/ConfigMapOverview.h"
#include "world/TerrainFixture.h"

namespace {

using namespace TerrainTest;
using Engine::Terrain;
using Platform::Vector3;

using TerrainGrid = TerrainFixture;

TEST_F(TerrainGrid, PositionsRoundToCellsWithHalvesToEven) {
    ASSERT_TRUE(Load({"....", "....", "....", "...."}));
    struct Case { float x; int nCell; bool bIn; };
    // cell = round(x - corner - 0.5): 1.0 -> 0.5 -> 0, 2.0 -> 1.5 -> 2, 3.0 -> 2.5 -> 2.
    const Case kCases[] = {{0.5f, 0, true}, {1.0f, 0, true}, {1.49f, 1, true}, {2.0f, 2, true},
                           {3.0f, 2, true}, {3.6f, 3, true}, {-0.01f, -1, false}, {-0.6f, -1, false}, {4.6f, 4, false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.x);
        int x = -9, z = -9;
        EXPECT_EQ(pTerrain->PositionToCell(Vector3(c.x, 0, 0.5f), x, z), c.bIn);
        EXPECT_EQ(x, c.nCell);
        EXPECT_EQ(z, 0);
    }
}

TEST_F(TerrainGrid, CellKindsAnswerTheQueries) {
    // Corner at (-2, -1): a position becomes a cell relative to it.
    ASSERT_TRUE(Load({"#~\"g", "...X"}, -2, -1));
    EXPECT_EQ(pTerrain->Width(), 4);
    EXPECT_EQ(pTerrain->Height(), 2);
    auto At = [](int x, int z) { return Vector3(-2 + x + 0.5f, 0, -1 + z + 0.5f); };
    EXPECT_FALSE(pTerrain->IsCanWalk(At(0, 1)));  // wall
    EXPECT_FALSE(pTerrain->IsCanWalk(At(1, 1)));  // water
    EXPECT_TRUE(pTerrain->IsCanWalk(At(2, 1)));   // grass
    EXPECT_FALSE(pTerrain->IsCanWalk(At(3, 1)));  // gadget
    EXPECT_TRUE(pTerrain->IsCanWalk(At(0, 0)));   // empty
    EXPECT_TRUE(pTerrain->IsGrassInPosition(At(2, 1)));
    EXPECT_TRUE(pTerrain->IsWallOrGadgetInPosition(At(0, 1)));
    EXPECT_TRUE(pTerrain->IsWallOrGadgetInPosition(At(3, 1)));
    EXPECT_FALSE(pTerrain->IsWallOrGadgetInPosition(At(1, 1)));
    EXPECT_TRUE(pTerrain->IsWater(Index(1, 1)));
    EXPECT_TRUE(pTerrain->IsGadget(Index(3, 1)));
    // A type above 127 is read as an unsigned byte.
    EXPECT_EQ(pTerrain->GetBrushType(Index(3, 0)), 200);
    EXPECT_TRUE(TestSupport::Vec3Near(pTerrain->IndexToPosition(Index(3, 1)), At(3, 1)));
    EXPECT_FALSE(pTerrain->IsCanWalk(At(-1, 0)));
    EXPECT_FALSE(pTerrain->IsCanWalk(At(0, 2)));
}

TEST_F(TerrainGrid, WithoutGridOrOutsideItQueriesGiveTheNoGridValues) {
    TestSupport::LogCapture log;
    EXPECT_FALSE(pTerrain->HasGrid());
    EXPECT_TRUE(TestSupport::Vec2Near(pTerrain->LeftBottom(), Platform::Vector2::zero));
    EXPECT_FLOAT_EQ(pTerrain->tileSize(), 1.f);
    EXPECT_EQ(pTerrain->GetBrushType(0), 255);
    EXPECT_FALSE(pTerrain->IsWater(0));
    EXPECT_FALSE(pTerrain->IsCanWalk(Vector3(0.5f, 0, 0.5f)));
    EXPECT_TRUE(pTerrain->GetCanDestroyMapUnit(Vector3(0, 0, 0), 3).empty());
    EXPECT_EQ(pTerrain->GetCanNotWorkMaskUnit(Vector3(0, 0, 0), 3), -1);
    pTerrain->FindMapActorsByLine(Vector3(0, 0, 0), Vector3(1, 0, 0), 5, 1, 2);
    pTerrain->FindMapActorsBySector(Vector3(0, 0, 0), Vector3(1, 0, 0), 1, 5);
    EXPECT_TRUE(pTerrain->FoundActors().empty());
    pTerrain->OnTeamateActorMove(1, Vector3(0, 0, 0), 3);
    EXPECT_FALSE(pTerrain->IsInTeamateActorView(Vector3(0, 0, 0)));
    EXPECT_FLOAT_EQ(pTerrain->Sample(Vector3(0, 0, 0)), -0.5f);
    pTerrain->RemoveMask(0);
    EXPECT_TRUE(log.Contains("RemoveMask index 0, outof range 0"));

    ASSERT_TRUE(Load({"#.", ".#"}));
    for (int nIndex : {-1, -100, 4, 1 << 30}) {
        SCOPED_TRACE(nIndex);
        EXPECT_EQ(pTerrain->GetBrushType(nIndex), 255);
        EXPECT_FALSE(pTerrain->IsWallOrGadgetInIndex(nIndex));
        EXPECT_EQ(pTerrain->GetUnit(nIndex), nullptr);
    }
    log.Clear();
    pTerrain->RemoveMask(-1);
    EXPECT_TRUE(log.Contains("RemoveMask index -1, outof range 4"));
    pTerrain->RemoveMask(2u, 0u);  // 0 + 2 * 2 = 4: one past the end
    EXPECT_TRUE(log.Contains("RemoveMask index 4, outof range 4"));
    EXPECT_TRUE(pTerrain->GetUnit(Index(0, 1))->IsWall());
}

TEST_F(TerrainGrid, RectanglesFromPointsAreClampedToTheGrid) {
    ASSERT_TRUE(Load({"....", "....", "...."}));
    const Platform::Vector2 pts[] = {{-5.f, -3.f}, {2.2f, 1.1f}, {40.f, 90.f}};
    const Terrain::MapRect rc(pts, 3, *pTerrain->GetMaskData());
    EXPECT_EQ(rc.xmin, 0);
    EXPECT_EQ(rc.ymin, 0);
    EXPECT_EQ(rc.xmax, 3);
    EXPECT_EQ(rc.ymax, 2);
    const Platform::Vector2 inside[] = {{1.5f, 0.2f}, {2.1f, 1.7f}};
    const Terrain::MapRect rcIn(inside, 2, *pTerrain->GetMaskData());
    EXPECT_EQ(rcIn.xmin, 1);
    EXPECT_EQ(rcIn.xmax, 3);
    EXPECT_EQ(rcIn.ymin, 0);
    EXPECT_EQ(rcIn.ymax, 2);
}

TEST_F(TerrainGrid, CircleQueriesTouchSquaresIncludingTheCorner) {
    ASSERT_TRUE(Load({"#\"#", "#g#", "#\"#"}));
    // Radius 0 at a centre: that cell only.
    EXPECT_EQ(pTerrain->GetCanDestroyMapUnit(Vector3(1.5f, 0, 1.5f), 0), std::vector<int>{Index(1, 1)});
    // From (1.5, 1.5) the corner of cell (0, 0) is at distance sqrt(0.5): touching counts.
    const float r = std::sqrt(0.5f) + 1e-5f;
    EXPECT_EQ(pTerrain->GetCanDestroyMapUnit(Vector3(1.5f, 0, 1.5f), r).size(), 9u);
    EXPECT_EQ(pTerrain->GetCanDestroyMapUnit(Vector3(1.5f, 0, 1.5f), 0.49f).size(), 1u);
    // Walls block bullets; grass and gadgets do not.
    const auto lstBlock = pTerrain->GetCanBlockBulletMapActor(Vector3(1.5f, 0, 1.5f), 1.0f);
    EXPECT_EQ(lstBlock.size(), 6u);
    EXPECT_EQ(pTerrain->GetCanNotWorkMaskUnit(Vector3(1.5f, 0, 1.5f), 0), Index(1, 1));  // the gadget
    EXPECT_EQ(pTerrain->GetCanNotWorkMaskUnit(Vector3(1.5f, 0, 2.5f), 0), -1);          // grass
    EXPECT_TRUE(pTerrain->GetCanDestroyMapUnit(Vector3(1.5f, 0, 1.5f), -1).empty());
}

TEST_F(TerrainGrid, LineFindsWallsBehindWallsTheSectorDoesNot) {
    // Walls at columns 3 and 5 of row 2, one behind the other seen from (0.5, 2.5) along +x.
    ASSERT_TRUE(Load({"........", "........", "...#.#..", "........", "......#."}));
    const Vector3 from(0.5f, 0, 2.5f), fwd(1, 0, 0);
    pTerrain->FindMapActorsByLine(from, fwd, 7, 1, static_cast<int>(Engine::BLOCKBYMAPACTOR_LINEMODE::NORMAL));
    EXPECT_EQ(pTerrain->FoundActors().Cells(), (std::vector<int>{Index(3, 2), Index(5, 2)}));
    // The sector sees the first wall and the one off to the side at -18 degrees, not the one behind.
    pTerrain->FindMapActorsBySector(from, fwd, 60 * Platform::Mathf::Deg2Rad, 7);
    EXPECT_EQ(pTerrain->FoundActors().Cells(), (std::vector<int>{Index(3, 2), Index(6, 0)}));
    // A line that ends before a wall does not reach it; one lying inside a square touches no edge.
    pTerrain->FindMapActorsByLine(from, fwd, 2, 1, 1);
    EXPECT_TRUE(pTerrain->FoundActors().empty());
    pTerrain->FindMapActorsByLine(Vector3(3.3f, 0, 2.5f), fwd, 0.4f, 1, 1);
    EXPECT_TRUE(pTerrain->FoundActors().empty());
}

TEST_F(TerrainGrid, BandLineMarksEveryWallAcrossItsWidth) {
    // Walls on rows 1 and 3 beside the axis row 2; a single line along row 2 misses both.
    ASSERT_TRUE(Load({"........", "....#...", "........", "..#.....", "........"}));
    const Vector3 from(0.5f, 0, 2.5f), fwd(1, 0, 0);
    pTerrain->FindMapActorsByLine(from, fwd, 7, 3, static_cast<int>(Engine::BLOCKBYMAPACTOR_LINEMODE::NORMAL));
    EXPECT_TRUE(pTerrain->FoundActors().empty());
    pTerrain->FindMapActorsByLine(from, fwd, 7, 3, static_cast<int>(Engine::BLOCKBYMAPACTOR_LINEMODE::INDEPENDENT));
    EXPECT_EQ(pTerrain->FoundActors().Cells(), (std::vector<int>{Index(2, 1), Index(4, 3)}));
}

TEST_F(TerrainGrid, SectorAcrossOctantsSevenAndZeroFindsBothSides) {
    // Seen from the centre of cell (5, 5): walls ahead-left, ahead, ahead-right and one at 90 degrees.
    std::vector<std::string> rows(11, "...........");
    rows[10 - 6][7] = '#';
    rows[10 - 5][8] = '#';
    rows[10 - 4][7] = '#';
    rows[10 - 8][5] = '#';
    ASSERT_TRUE(Load(rows));
    pTerrain->FindMapActorsBySector(Vector3(5.5f, 0, 5.5f), Vector3(1, 0, 0), 60 * Platform::Mathf::Deg2Rad, 6);
    EXPECT_EQ(pTerrain->FoundActors().Cells(), (std::vector<int>{Index(7, 4), Index(7, 6), Index(8, 5)}));
    // Facing +z the same sector sees only the wall at 90 degrees.
    pTerrain->FindMapActorsBySector(Vector3(5.5f, 0, 5.5f), Vector3(0, 0, 1), 60 * Platform::Mathf::Deg2Rad, 6);
    EXPECT_EQ(pTerrain->FoundActors().Cells(), std::vector<int>{Index(5, 8)});
    // A radius below the distance finds nothing.
    pTerrain->FindMapActorsBySector(Vector3(5.5f, 0, 5.5f), Vector3(0, 0, 1), 60 * Platform::Mathf::Deg2Rad, 2);
    EXPECT_TRUE(pTerrain->FoundActors().empty());
}

using TerrainViews = TerrainFixture;

TEST_F(TerrainViews, RectanglesAreCountedByTheirDifference) {
    ASSERT_TRUE(Load(std::vector<std::string>(7, "\"\"\"\"\"\"\"")));
    auto Count = [&](int x, int z) { return pTerrain->GetUnit(Index(x, z))->refCount; };
    pTerrain->OnTeamateActorMove(1, Vector3(2.5f, 0, 3.5f), 1);  // cells 1..3 x 2..4
    EXPECT_EQ(Count(1, 3), 1);
    EXPECT_EQ(Count(0, 3), 0);
    EXPECT_TRUE(pTerrain->IsInTeamateActorView(Vector3(3.5f, 0, 4.5f)));
    pTerrain->OnTeamateActorMove(1, Vector3(3.5f, 0, 3.5f), 1);  // one column on: 2..4
    EXPECT_EQ(Count(1, 3), 0);
    EXPECT_EQ(Count(2, 3), 1);
    EXPECT_EQ(Count(4, 3), 1);
    EXPECT_EQ(pTerrain->DecrAlphaList().size(), 9);  // 9 seen: the released column went to fade in
    EXPECT_EQ(pTerrain->IncrAlphaList().size(), 3);
    // A second friend over the same cells: the cells fade in only when both have left.
    pTerrain->OnTeamateActorMove(2, Vector3(3.5f, 0, 3.5f), 0);
    EXPECT_EQ(Count(3, 3), 2);
    pTerrain->OnTeamateActorRemove(1);
    EXPECT_EQ(Count(3, 3), 1);
    EXPECT_EQ(Count(2, 3), 0);
    EXPECT_EQ(pTerrain->IncrAlphaList().IndexOf(Index(3, 3)), -1);
    pTerrain->OnTeamateActorRemove(2);
    EXPECT_EQ(Count(3, 3), 0);
    EXPECT_GE(pTerrain->IncrAlphaList().IndexOf(Index(3, 3)), 0);
    EXPECT_FALSE(pTerrain->IsInTeamateActorView(Vector3(3.5f, 0, 3.5f)));
    // A jump to a rectangle that does not overlap releases the old one whole.
    pTerrain->OnTeamateActorMove(3, Vector3(0.5f, 0, 0.5f), 0);
    pTerrain->OnTeamateActorMove(3, Vector3(6.5f, 0, 6.5f), 0);
    EXPECT_EQ(Count(0, 0), 0);
    EXPECT_EQ(Count(6, 6), 1);
}

// Only grass counts the views, on a map that is not square (a cell's index is x * height + z),
// and a grass cell destroyed while seen keeps the count it had.
TEST_F(TerrainViews, OnlyLiveGrassCellsCountTheViews) {
    ASSERT_TRUE(Load({"\"..#\"",     // z 2
                      ".~\"..",       // z 1
                      "#.\"\"."}));  // z 0
    auto Count = [&](int x, int z) { return pTerrain->GetUnit(Index(x, z))->refCount; };
    pTerrain->OnTeamateActorMove(1, Vector3(2.5f, 0, 1.5f), 1);  // cells 1..3 x 0..2
    EXPECT_EQ(Count(2, 1), 1);
    EXPECT_EQ(Count(2, 0), 1);
    EXPECT_EQ(Count(3, 0), 1);
    EXPECT_EQ(Count(0, 2), 0) << "grass outside the view";
    EXPECT_EQ(Count(3, 2), 0) << "a wall is not counted";
    EXPECT_EQ(Count(1, 1), 0) << "nor water";
    EXPECT_EQ(pTerrain->DecrAlphaList().size(), 3);
    pTerrain->OnTeamateActorMove(1, Vector3(3.5f, 0, 1.5f), 1);  // one column on: 2..4
    EXPECT_EQ(Count(4, 2), 1);
    EXPECT_EQ(pTerrain->DecrAlphaList().size(), 4);
    EXPECT_EQ(pTerrain->IncrAlphaList().size(), 0) << "the released column has no grass";
    pTerrain->RemoveMask(3, 0);
    ASSERT_TRUE(pTerrain->GetUnit(Index(3, 0))->destroyed);
    pTerrain->OnTeamateActorRemove(1);
    EXPECT_EQ(Count(2, 1), 0);
    EXPECT_EQ(Count(4, 2), 0);
    EXPECT_EQ(Count(3, 0), 1) << "a destroyed cell's count is left as it was";
    EXPECT_EQ(pTerrain->IncrAlphaList().size(), 3);
    EXPECT_EQ(pTerrain->IncrAlphaList().IndexOf(Index(3, 0)), -1);
}

// Maps taller and wider than a word of grass bytes: views that start and end at every place in a
// word, moved on by one cell along either axis and by jumps, count each grass cell inside them
// once and nothing else.
TEST_F(TerrainViews, LongColumnsAndRowsCountEachGrassCellInTheViewOnce) {
    struct View { int nX, nZ, nRange; };  // the view: cells nX +- nRange by nZ +- nRange, clamped
    struct Map { int nWidth, nHeight; std::vector<View> views; };
    const Map kMaps[] = {
        {3, 37, {{1, 18, 9}, {1, 19, 9}, {1, 20, 9}, {1, 21, 7}, {1, 3, 3}, {1, 4, 3}, {1, 30, 6}, {1, 31, 6},
                 {1, 18, 20}, {1, 9, 1}, {1, 10, 4}, {1, 27, 8}, {1, 26, 8}, {1, 8, 0}, {1, 16, 8}}},
        {37, 3, {{18, 1, 9}, {19, 1, 9}, {20, 1, 9}, {21, 1, 7}, {3, 1, 3}, {30, 1, 6}, {31, 1, 6}, {18, 1, 20},
                 {9, 1, 1}, {10, 1, 4}, {27, 1, 8}, {26, 1, 8}}},
        {29, 29, {{14, 14, 9}, {14, 15, 9}, {15, 15, 9}, {15, 14, 9}, {14, 14, 9}, {3, 25, 5}, {3, 24, 5},
                  {4, 24, 5}, {20, 7, 12}, {20, 8, 12}, {21, 8, 12}, {21, 11, 12}, {24, 11, 12}, {22, 14, 12}}},
    };
    for (const Map& m : kMaps) {
        SCOPED_TRACE(testing::Message() << "map " << m.nWidth << " x " << m.nHeight);
        auto IsGrass = [&](int x, int z) {
            return z == 0 || x == m.nWidth - 1 || (x * 7 + z * 3) % 5 == 0;
        };
        std::vector<std::string> rows(m.nHeight, std::string(m.nWidth, '.'));
        for (int x = 0; x < m.nWidth; ++x)
            for (int z = 0; z < m.nHeight; ++z)
                if (IsGrass(x, z)) rows[m.nHeight - 1 - z][x] = '"';
        ASSERT_TRUE(Load(rows));
        for (const View& v : m.views) {
            SCOPED_TRACE(testing::Message() << "view at " << v.nX << "," << v.nZ << " range " << v.nRange);
            pTerrain->OnTeamateActorMove(1, Vector3(v.nX + 0.5f, 0, v.nZ + 0.5f), static_cast<float>(v.nRange));
            int nWrong = 0;
            for (int x = 0; x < m.nWidth; ++x)
                for (int z = 0; z < m.nHeight; ++z) {
                    const bool bIn = std::abs(x - v.nX) <= v.nRange && std::abs(z - v.nZ) <= v.nRange;
                    const int nWant = IsGrass(x, z) && bIn ? 1 : 0;
                    const int nGot = pTerrain->GetUnit(Index(x, z))->refCount;
                    if (nGot != nWant) {
                        ADD_FAILURE() << "cell " << x << "," << z << ": " << nGot << " views, want " << nWant;
                        if (++nWrong == 5) return;
                    }
                }
        }
        pTerrain->OnTeamateActorRemove(1);
        for (int i = 0; i < m.nWidth * m.nHeight; ++i) EXPECT_EQ(pTerrain->GetUnit(i)->refCount, 0) << "cell index " << i;
    }
}

TEST_F(TerrainViews, SeenGrassFadesOutAndBack) {
    ASSERT_TRUE(Load({"\"."}));
    Engine::MapActor* pGrass = Element(0, 0);
    ASSERT_NE(pGrass, nullptr);
    pTerrain->OnTeamateActorMove(7, Vector3(0.5f, 0, 0.5f), 0);
    ASSERT_EQ(pTerrain->DecrAlphaList().size(), 1);
    // 2 per second: 1 -> 0.2 in 0.4 s.
    for (int i = 0; i < 3; ++i) pTerrain->Tick(0.1f);
    EXPECT_NEAR(pGrass->RenderCompAlpha(), 0.4f, 1e-4);
    EXPECT_EQ(pTerrain->DecrAlphaList().size(), 1);
    pTerrain->Tick(0.1f);
    EXPECT_NEAR(pGrass->RenderCompAlpha(), 0.2f, 1e-4);
    pTerrain->Tick(0.1f);  // at the floor: done (the sum of float steps may land a hair above it first)
    EXPECT_FLOAT_EQ(pGrass->RenderCompAlpha(), 0.2f);
    EXPECT_EQ(pTerrain->DecrAlphaList().size(), 0);
    // Unseen: 2.8 per second back to 1, in about 0.29 s.
    pTerrain->OnTeamateActorRemove(7);
    pTerrain->Tick(0.2f);
    EXPECT_NEAR(pGrass->RenderCompAlpha(), 0.76f, 1e-4);
    EXPECT_EQ(pTerrain->IncrAlphaList().size(), 1);
    pTerrain->Tick(0.1f);
    EXPECT_FLOAT_EQ(pGrass->RenderCompAlpha(), 1.f);
    EXPECT_EQ(pTerrain->IncrAlphaList().size(), 0);
}

using TerrainChanges = TerrainFixture;

TEST_F(TerrainChanges, RemoveMaskDestroysPlaysAndLeavesRemains) {
    ASSERT_TRUE(Load({"#\"g."}));
    struct Case { int x; int nSound; const char* strFx; const char* strRemains; };
    const Case kCases[] = {{0, 2102, "Sence/FX_sence_die", "wall_rem"}, {1, 2100, "grass_fx", nullptr},
                           {2, 0, "Sence/FX_sence_die", "gadget_rem"}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.x);
        lstSounds.clear();
        lstModelNames.clear();
        Engine::MapActor* pOld = Element(c.x, 0);
        ASSERT_NE(pOld, nullptr);
        pTerrain->RemoveMask(Index(c.x, 0));
        EXPECT_TRUE(pOld->Recycled());
        EXPECT_TRUE(pTerrain->GetUnit(Index(c.x, 0))->destroyed);
        EXPECT_TRUE(pTerrain->IsCanWalk(Vector3(c.x + 0.5f, 0, 0.5f)));
        EXPECT_EQ(lstSounds, c.nSound ? std::vector<int>{c.nSound} : std::vector<int>{});
        EXPECT_NE(pWorld->FindCachedModel(c.strFx), nullptr);  // the destruction effect was spawned
        Engine::MapActor* pNow = Element(c.x, 0);
        if (c.strRemains == nullptr) {
            EXPECT_EQ(pNow, nullptr);
        } else {
            ASSERT_NE(pNow, nullptr);
            EXPECT_EQ(pNow->GetName(), c.strRemains);
        }
        // A second removal changes nothing: the remains stay.
        lstSounds.clear();
        pTerrain->RemoveMask(Index(c.x, 0));
        EXPECT_EQ(Element(c.x, 0), pNow);
        EXPECT_TRUE(lstSounds.empty());
    }
    pTerrain->RemoveMask(Index(3, 0));  // an empty cell
    EXPECT_FALSE(pTerrain->GetUnit(Index(3, 0))->destroyed);
}

TEST_F(TerrainChanges, SetFaceTurnsStandingElements) {
    ASSERT_TRUE(Load({"#\""}));
    pTerrain->SetFace(Engine::ConstDefine::revertQuat);
    EXPECT_TRUE(TestSupport::SameRotation(Element(0, 0)->Rotation(), Engine::ConstDefine::revertQuat));
    pTerrain->RemoveMask(Index(0, 0));
    EXPECT_TRUE(TestSupport::SameRotation(Element(0, 0)->Rotation(), Engine::ConstDefine::revertQuat));  // remains face it too
}

TEST_F(TerrainChanges, SmogRingAtOnceAndTheStaticFillTwoSecondsLaterForAnOddLeftEdge) {
    ASSERT_TRUE(Load(std::vector<std::string>(12, "............")));
    const size_t nBefore = pWorld->GetActorCount();
    pTerrain->CreateMapEffectWithSmog(4, 10, 4, 10);  // even left edge: the ring only
    const size_t nRing = pWorld->GetActorCount() - nBefore;
    EXPECT_GT(nRing, 0u);
    timers.Tick(2.5f);
    EXPECT_EQ(pWorld->GetActorCount() - nBefore, nRing) << "no static fill for an even left edge";
    pTerrain->CreateMapEffectWithSmog(3, 9, 3, 9);  // odd: ring, then 2 s later the fill
    const size_t nAfterRing = pWorld->GetActorCount();
    timers.Tick(1.9f);
    EXPECT_EQ(pWorld->GetActorCount(), nAfterRing);
    timers.Tick(0.2f);
    EXPECT_GT(pWorld->GetActorCount(), nAfterRing);
    EXPECT_NE(std::find(lstModelNames.begin(), lstModelNames.end(), "smog"), lstModelNames.end());
}

TEST_F(TerrainChanges, SmogTimersEndWithTheWorld) {
    ASSERT_TRUE(Load(std::vector<std::string>(12, "............")));
    pTerrain->CreateMapEffectWithSmog(3, 9, 3, 9);
    EXPECT_GT(timers.Count(), 0u);  // the fill, and the units' show delays
    pWorld->Cleanup();
    pTerrain = nullptr;
    pWorld.reset();
    timers.Tick(5.f);  // nothing fires into the freed terrain, world or actors (ASan would say)
    EXPECT_EQ(timers.Count(), 0u);
}

}  // namespace

namespace {

std::vector<uint8_t> OverviewTable() {
    Config::ConfigMapOverview t;
    Config::ConfigMapOverviewUnit u;
    u.Id = 5;
    u.Terrain = "Terrain/test";
    u.Mask = "test";
    t.Data().Set(5, u);
    return t.ToBytes();
}

TEST(TerrainOfTheWorld, ABattleWorldWithAMapRowMakesItsTerrainAndTicksIt) {
    TestSupport::ScopedConfigFiles files;
    files.Files().Put("Configs/ConfigMapOverview.bin", OverviewTable());
    files.Files().Put("Configs/ConfigMap.bin", TerrainTest::MapTable());
    struct Case { Engine::WorldType type; int nMap; bool bTerrain; };
    const Case kCases[] = {{Engine::WorldType::Battle, 5, true}, {Engine::WorldType::Battle, 6, false},
                           {Engine::WorldType::Lobby, 5, false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.nMap);
        Engine::WorldContext ctx;
        ctx.worldType = c.type;
        ctx.URL.gameMapID = c.nMap;
        Engine::World world(ctx);
        world.SetModelRequester([](int, const std::string&, int, Engine::ModelLoadDone fnDone) { fnDone(nullptr); });
        world.InitWorld();
        ASSERT_EQ(world.GetTerrain() != nullptr, c.bTerrain);
        if (!c.bTerrain) {
            world.Cleanup();
            continue;
        }
        Engine::Terrain* pTerrain = world.GetTerrain();
        ASSERT_TRUE(pTerrain->LoadMask(TerrainTest::MaskBytes({"\""})));
        pTerrain->OnTeamateActorMove(1, Vector3(0.5f, 0, 0.5f), 0);
        Engine::MapActor* pGrass = pTerrain->GetUnit(0)->Element();
        ASSERT_NE(pGrass, nullptr);
        world.Tick(0.1f);  // the world's tick steps the terrain's fades
        EXPECT_NEAR(pGrass->RenderCompAlpha(), 0.8f, 1e-4);
        world.Cleanup();
        EXPECT_EQ(world.GetTerrain(), nullptr);
    }
}

}  // namespace

namespace {

using TerrainAssets = TerrainTest::TerrainFixture;

TEST_F(TerrainAssets, TheTerrainModelArrivesUnderTheTerrainRootAndLateAnswersAreDropped) {
    pTerrain->Load("Terrain/test");
    ASSERT_EQ(lstAssets.size(), 1u);
    EXPECT_EQ(lstAssets[0].nType, Engine::MODEL_LOAD_TYPE_TERRAIN);
    EXPECT_EQ(lstAssets[0].strBundle, "Terrain/test");
    auto pRoot = Platform::SceneObject::CreateTemplate("terrain_model");
    pRoot->transform()->SetPosition(Vector3(3, 4, 5));
    auto pPrefab = std::make_shared<Platform::PrefabAsset>("terrain_model", pRoot);
    lstAssets[0].fnDone(pPrefab);
    ASSERT_NE(pTerrain->TerrainObject(), nullptr);
    EXPECT_TRUE(TestSupport::Vec3Near(pTerrain->TerrainObject()->transform()->position(), Vector3::zero));
    // A second load asked before the terrain goes: its answer after Dispose touches nothing.
    pTerrain->Load("Terrain/test");
    pTerrain->Dispose();
    EXPECT_EQ(pTerrain->TerrainObject(), nullptr);
    lstAssets[1].fnDone(pPrefab);
    EXPECT_EQ(pTerrain->TerrainObject(), nullptr);
}

TEST_F(TerrainAssets, SmogUnitsShowAfterARandomDelayAndLeaveAfterAnother) {
    ASSERT_TRUE(Load(std::vector<std::string>(12, "............")));
    pTerrain->CreateMapEffectWithSmog(4, 10, 4, 10);
    const Engine::MaskData* pGrid = pTerrain->GetMaskData();
    ASSERT_FALSE(pGrid->lstSmogDataDiffuse.empty());
    auto* pUnit = pGrid->lstSmogDataDiffuse[0].actor.GetAs<Engine::MapEffectActor>();
    ASSERT_NE(pUnit, nullptr);
    ASSERT_NE(pUnit->gameObj(), nullptr);
    EXPECT_FALSE(pUnit->gameObj()->activeSelf());  // hidden at first
    timers.Tick(1.01f);
    EXPECT_TRUE(pUnit->gameObj()->activeSelf());
    // The ring moves on: the old units go between 0.6 and 1.2 s later.
    pTerrain->CreateMapEffectWithSmog(6, 10, 6, 10);
    EXPECT_FALSE(pUnit->Recycled());
    timers.Tick(0.59f);
    EXPECT_FALSE(pUnit->Recycled());
    timers.Tick(0.62f);
    EXPECT_TRUE(pUnit->Recycled());
}

// A hot update can bring any mask: one whose tile size is so small that a line's far end lies
// beyond the cells an int can count must still be searched without overflow (found by fuzzing).
TEST(TerrainDamagedMask, ALineBeyondTheIntRangeOfCellsIsSearchedSafely) {
    const std::vector<uint8_t> mask = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0xc0, 0xbf, 0x00, 0x00, 0x00, 0x00, 0x80,
                                       0x00, 0x00, 0x40, 0x40, 0x00, 0x04, 0x80, 0x3f, 0x00, 0x41, 0x00, 0x51, 0x51,
                                       0x00, 0x61, 0x00, 0x69, 0x00, 0x43, 0x00, 0x00};
    Engine::Terrain terrain(nullptr);
    ASSERT_TRUE(terrain.LoadMask(mask.data(), mask.size()));
    const Platform::Vector2 lb = terrain.LeftBottom();
    const Vector3 centre(lb.x + terrain.Width() * 0.5f, 0, lb.y + terrain.Height() * 0.5f);
    for (int nMode : {1, 2}) {
        SCOPED_TRACE(nMode);
        terrain.FindMapActorsByLine(centre, Vector3(0.6f, 0, 0.8f), 10, 2, nMode);
        for (int nIndex : terrain.FoundActors()) {
            EXPECT_GE(nIndex, 0);
            EXPECT_LT(nIndex, terrain.Width() * terrain.Height());
        }
    }
}

}  // namespace
