/*
 * Checks the elements a terrain builds from a small text map: the kind each cell yields, how water
 * picks and turns its quarter tiles, how fading swaps materials, how walls answer bumps and how
 * shadows share one mesh. Each test loads rows of characters through the terrain fixture and
 * fetches elements by column and row. The first string is the top of the map, so row 0 is the last
 * string. Models can be held back and shadow assets are answered by the test itself, which fixes
 * the order in which they arrive.
 */
#include "world/MapActor.h"

#include <gtest/gtest.h>

#include "actors/CombinedMesh.h"
#include "util/ConstDefine.h"
#include "platform/engine/Mesh.h"
#include "support/LogCapture.h"
#include "support/MathExpect.h"
#include "world/MapActorRenderComponent.h"
#include "world/MapBlockActor.h"
#include "world/MapMultiActor.h"
#include "world/TerrainFixture.h"

namespace {

using namespace TerrainTest;
using Engine::MapMultiActor;
using Platform::Quaternion;
using Platform::Vector3;

using MapActors = TerrainFixture;

// The rotation is held by pointer to one of the static quaternions, which outlive the tables built
// from them.
struct Tile { const char* strName; const Quaternion* pRot; };

// The quarters are ordered north-west, north-east, south-west, south-east, with north towards
// positive z.
void ExpectTiles(const MapMultiActor* pWater, const Tile (&want)[4]) {
    ASSERT_NE(pWater, nullptr);
    for (int q = 0; q < 4; ++q) {
        SCOPED_TRACE(q);
        const Engine::MapActor* pTile = pWater->Tile(q);
        ASSERT_NE(pTile, nullptr);
        EXPECT_EQ(pTile->GetName(), want[q].strName);
        EXPECT_TRUE(TestSupport::SameRotation(pTile->Rotation(), *want[q].pRot));
    }
}

TEST_F(MapActors, WaterQuartersFollowTheWaterAround) {
    const Quaternion& I = Quaternion::identity;
    ASSERT_TRUE(Load({".....~~~", "..~..~~~", ".....~~~", "..~.....", "..~....."}));
    // A lone cell: four outer corners.
    const Tile kLone[4] = {{"w_outer", &MapMultiActor::degree_90}, {"w_outer", &MapMultiActor::degree_180},
                           {"w_outer", &I}, {"w_outer", &MapMultiActor::degree_270}};
    ExpectTiles(dynamic_cast<MapMultiActor*>(Element(2, 3)), kLone);
    // Water to the north only: middle tiles in the northern quarters, outer corners in the southern.
    const Tile kNorth[4] = {{"w_middle", &I}, {"w_middle", &MapMultiActor::degree_180},
                            {"w_outer", &I}, {"w_outer", &MapMultiActor::degree_270}};
    ExpectTiles(dynamic_cast<MapMultiActor*>(Element(2, 0)), kNorth);
    // Water on all eight sides: four fills.
    const Tile kFill[4] = {{"w_fill", &I}, {"w_fill", &I}, {"w_fill", &I}, {"w_fill", &I}};
    ExpectTiles(dynamic_cast<MapMultiActor*>(Element(6, 3)), kFill);
    // Quarters sit a quarter cell off the centre.
    auto* pLone = dynamic_cast<MapMultiActor*>(Element(2, 3));
    // The cell (2, 3) has its centre at (2.5, 0, 3.5); the north-west quarter lies 0.25 to the
    // left and 0.25 up, the south-east one the opposite way.
    EXPECT_TRUE(TestSupport::Vec3Near(pLone->Tile(0)->Position(), Vector3(2.25f, 0, 3.75f)));
    EXPECT_TRUE(TestSupport::Vec3Near(pLone->Tile(3)->Position(), Vector3(2.75f, 0, 3.25f)));
}

TEST_F(MapActors, WaterAtTheTopRowDoesNotSeeTheNextColumnsBottom) {
    // Column 0's top cell and column 1's bottom cell are one index apart.
    ASSERT_TRUE(Load({"~.", "..", ".~"}));
    const Quaternion& I = Quaternion::identity;
    const Tile kLone[4] = {{"w_outer", &MapMultiActor::degree_90}, {"w_outer", &MapMultiActor::degree_180},
                           {"w_outer", &I}, {"w_outer", &MapMultiActor::degree_270}};
    ExpectTiles(dynamic_cast<MapMultiActor*>(Element(0, 2)), kLone);
    ExpectTiles(dynamic_cast<MapMultiActor*>(Element(1, 0)), kLone);
}

TEST_F(MapActors, RowsThatAreNeitherOneAssetNorFourTilesAreRefused) {
    TestSupport::LogCapture log;
    // Four cells in one row, the last being the quote character that stands for grass. The load
    // succeeds although the first cell is refused: that cell stays empty and the others are still
    // built.
    ASSERT_TRUE(Load({"s#X\""}));
    EXPECT_EQ(Element(0, 0), nullptr);
    EXPECT_TRUE(log.Contains("has 2 paths"));
    // One path: a wall cell makes a bullet-blocking wall; other kinds a plain element.
    EXPECT_NE(dynamic_cast<Engine::MapBlockActor*>(Element(1, 0)), nullptr);
    EXPECT_TRUE(Element(1, 0)->CanBlockBullet());
    EXPECT_EQ(dynamic_cast<Engine::MapBlockActor*>(Element(3, 0)), nullptr);
    EXPECT_FALSE(Element(3, 0)->CanBlockBullet());
    EXPECT_EQ(Element(2, 0)->GetName(), "big");
}

TEST_F(MapActors, AFadedGrassShowsItsAlphaWhenTheModelArrives) {
    // Has to be set before Load, which asks for the models.
    bDeferModels = true;
    ASSERT_TRUE(Load({"\""}));
    Engine::MapActor* pGrass = Element(0, 0);
    ASSERT_NE(pGrass, nullptr);
    EXPECT_FLOAT_EQ(pGrass->AddAlpha(-0.5f), 0.5f);  // no model yet: the alpha is kept on the actor
    EXPECT_EQ(pGrass->RenderComp(), nullptr);
    // The kept alpha must be applied on arrival, together with the switch to transparent, without
    // another AddAlpha call.
    ReleaseModels();
    ASSERT_NE(pGrass->RenderComp(), nullptr);
    const Platform::MaterialPropertyBlock* pBlock = pGrass->RenderComp()->Block();
    ASSERT_NE(pBlock, nullptr);
    EXPECT_FLOAT_EQ(pBlock->GetFloat("_Alpha"), 0.5f);
    EXPECT_FLOAT_EQ(pBlock->GetFloat("_SrcBlend"), 5);
    EXPECT_EQ(pGrass->RenderComp()->GetRenderType(), Engine::RenderType::TRANSPARENT);
}

TEST_F(MapActors, FadingElementsShareOneTransparentCopyOfTheirMaterial) {
    ASSERT_TRUE(Load({"\"\""}));
    Engine::MapActor* pA = Element(0, 0);
    Engine::MapActor* pB = Element(1, 0);
    pA->AddAlpha(-0.3f);
    pB->AddAlpha(-0.6f);
    auto* pRenA = pA->gameObj()->GetComponentInChildren<Platform::Renderer>();
    auto* pRenB = pB->gameObj()->GetComponentInChildren<Platform::Renderer>();
    ASSERT_EQ(pRenA->sharedMaterials().size(), 2u);
    // One copy can serve both elements because each keeps its own alpha in its property block: 1 -
    // 0.3 = 0.7 and 1 - 0.6 = 0.4.
    EXPECT_EQ(pRenA->sharedMaterials()[1], pRenB->sharedMaterials()[1]);
    // The copy must be a different object from the element material, or every opaque element using
    // that material would turn transparent too.
    EXPECT_NE(pRenA->sharedMaterials()[1], pElementMat);
    EXPECT_EQ(pRenA->sharedMaterials()[0], pOtherMat);  // only the element material is swapped
    EXPECT_EQ(pRenA->sharedMaterials()[1]->renderQueue(), 2550);
    EXPECT_EQ(Engine::MapActorRenderComponent::DicMaterialCount(), 1u);
    EXPECT_FLOAT_EQ(pA->RenderComp()->Block()->GetFloat("_Alpha"), 0.7f);
    EXPECT_FLOAT_EQ(pB->RenderComp()->Block()->GetFloat("_Alpha"), 0.4f);
    // Back to opaque: the shared material itself.
    pA->AddAlpha(1.f);
    EXPECT_EQ(pRenA->sharedMaterials()[1], pElementMat);
    EXPECT_FLOAT_EQ(pA->RenderComp()->Block()->GetFloat("_ZWrite"), 1);
}

TEST_F(MapActors, WallBumpsShakeAndSoundAtMostOncePerSecond) {
    ASSERT_TRUE(Load({"#."}));
    auto* pWall = dynamic_cast<Engine::MapBlockActor*>(Element(0, 0));
    ASSERT_NE(pWall, nullptr);
    // A bare actor is enough, as the wall only needs an instigator that is not null.
    Engine::MapActor bumper;
    pWall->AddPulse(nullptr, Vector3(1, 0, 0));  // no instigator: ignored
    // A wall at rest does not tick; a bump that counts switches ticking on, and the wall switches
    // it off again itself.
    EXPECT_EQ(pWall->tickFunction.TickType, Engine::TickType::Tick_None);
    pWall->AddPulse(&bumper, Vector3(1, 0, 0));  // a fresh wall's first bump makes no sound
    EXPECT_TRUE(lstSounds.empty());
    EXPECT_TRUE(pElementMat->IsKeywordEnabled("WAVE"));
    EXPECT_EQ(pWall->tickFunction.TickType, Engine::TickType::Tick_EveryFrame);
    // One step of 0.6 stays within the second; the two together make 1.2 and pass it.
    pWorld->TickActors(0.6f);
    pWorld->TickActors(0.6f);  // more than a second since the bump: the wall stops ticking
    EXPECT_EQ(pWall->tickFunction.TickType, Engine::TickType::Tick_None);
    EXPECT_FALSE(pElementMat->IsKeywordEnabled("WAVE"));
    pWall->AddPulse(&bumper, Vector3(0, 0, 1));
    // The wall has been bumped before and the last bump is 1.2 seconds old, so this one is heard.
    EXPECT_EQ(lstSounds, std::vector<int>{Engine::ConstDefine::WALL_HIT_SOUNDID});
    pWorld->TickActors(0.5f);
    pWall->AddPulse(&bumper, Vector3(0, 0, 1));  // half a second later: shakes again, no sound
    EXPECT_EQ(lstSounds.size(), 1u);
    // Read straight after the bump, before another tick could change the scale.
    EXPECT_FLOAT_EQ(dynamic_cast<Engine::MapBlockActorRenderComponent*>(pWall->RenderComp())->ShakeScale(), 0.15f);
}

TEST_F(MapActors, ShadowsShareMeshesByNameAndTheFirstMaterialWins) {
    ASSERT_TRUE(Load({"##"}));
    size_t nShadow = 0, nMat = 0;
    for (const auto& r : lstAssets) {
        nShadow += r.strBundle == "wall_shadow";
        nMat += r.strBundle == "shadow_mat";
    }
    EXPECT_EQ(nShadow, 2u);
    // Neither wall can reuse the other's material yet, so two answers will come in and only one
    // may be kept.
    EXPECT_EQ(nMat, 2u);  // both asked before any material arrived
    // A unit quad around the origin with four vertices, so each wall takes four places in the
    // combined mesh.
    auto pQuad = std::make_shared<Platform::Mesh>("quad");
    pQuad->SetVertices({{-0.5f, 0, -0.5f}, {-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0, -0.5f}});
    pQuad->SetUV({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    pQuad->SetTriangles({0, 1, 2, 0, 2, 3});
    auto pOtherQuad = std::make_shared<Platform::Mesh>("quad2");
    auto pMat1 = std::make_shared<Platform::Material>("m1", Platform::Shader::Fallback());
    auto pMat2 = std::make_shared<Platform::Material>("m2", Platform::Shader::Fallback());
    int nShadowDone = 0;
    for (auto& r : lstAssets) {
        // The two requests get different meshes on purpose: the second one has no vertices, so
        // using it would show in the checks below.
        if (r.strBundle == "wall_shadow") r.fnDone(nShadowDone++ == 0 ? pQuad : pOtherQuad);
    }
    int nMatDone = 0;
    for (auto& r : lstAssets) {
        if (r.strBundle == "shadow_mat") r.fnDone(nMatDone++ == 0 ? pMat1 : pMat2);
    }
    Engine::CombinedMesh* pMesh = pTerrain->GetShadowMesh();
    ASSERT_NE(pMesh, nullptr);
    EXPECT_EQ(Element(0, 0)->ShadowVertIndex(), 0);
    // This index counts quads, not vertices: quad 1 begins at vertex 1 * 4 = 4.
    EXPECT_EQ(Element(1, 0)->ShadowVertIndex(), 1);  // the second got the first's mesh, not quad2
    // The second wall's centre (1.5, 0, 0.5) plus the quad's first corner (-0.5, 0, -0.5) gives
    // (1, 0, 0).
    EXPECT_TRUE(TestSupport::Vec3Near(pMesh->Verts()[4], Vector3(1.0f, 0, 0.0f)));
    EXPECT_EQ(pMesh->meshRenderer()->sharedMaterial(), pMat1);
    // Destroying an element gives its quad back.
    pTerrain->RemoveMask(Index(0, 0));
    EXPECT_FALSE(pMesh->IsQuadUsed(0));
    EXPECT_TRUE(TestSupport::Vec3Near(pMesh->Verts()[0], Vector3::zero));
}

TEST_F(MapActors, AReusedElementStartsOpaque) {
    ASSERT_TRUE(Load({"\""}));
    Engine::MapActor* pGrass = Element(0, 0);
    pGrass->AddAlpha(-0.8f);
    ASSERT_TRUE(Load({"\""}));  // the reload pools the faded element and takes it again
    // The same address shows that the element came from the pool, so the old pointer may still be
    // used below.
    EXPECT_EQ(Element(0, 0), pGrass);
    // The fade had left 1 - 0.8 = 0.2; without a reset on reuse the new grass would appear nearly
    // invisible.
    EXPECT_FLOAT_EQ(pGrass->RenderCompAlpha(), 1.f);
    EXPECT_EQ(pGrass->RenderComp()->GetRenderType(), Engine::RenderType::NORMAL);
}

}  // namespace
