/*
 * Lets terrain tests control the element table, timers, sounds, models and asset bundles a terrain
 * works with. Masks are drawn as rows of text, which MaskFromRows turns into cells, MaskBytes into
 * file bytes, and Load hands to the terrain. The world's model requests are answered with
 * templates at once, or held until ReleaseModels when bDeferModels is set; the terrain's asset
 * requests are only recorded, and a test can finish one by calling its stored fnDone. The table
 * and mask helpers also work without the fixture.
 */
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/ConfigMap.h"
#include "core/GameTimers.h"
#include "core/TimerManager.h"
#include "platform/engine/Asset.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Shader.h"
#include "support/FakeConfigFileSource.h"
#include "world/MapActor.h"
#include "world/MapFiles.h"
#include "world/Terrain.h"
#include "world/World.h"

namespace TerrainTest {

// Cell types of the test table (the same legend as tools/mapmaker).
constexpr uint8_t kWall = 0x41, kWater = 0x51, kShortWater = 0x52, kGrass = 0x61, kGadget = 0x71, kBig = 200;

inline Config::ConfigMapUnit Row(int nId, std::vector<std::string> paths, std::string strRemains = "",
                                 std::string strFx = "", std::string strShadow = "", std::string strShadowMat = "") {
    Config::ConfigMapUnit u;
    u.Id = nId;
    u.Path = std::move(paths);
    u.Remains = std::move(strRemains);
    u.Destroyfx = std::move(strFx);
    u.Shadow = std::move(strShadow);
    u.Shadowmat = std::move(strShadowMat);
    return u;
}

// The rows vary in their parts: wall has remains and a shadow, grass an effect, water four paths
// or two. Id 100001 exceeds any uint8_t, so no character of the mask legend can name it.
inline std::vector<uint8_t> MapTable() {
    Config::ConfigMap t;
    t.Data().Set(kWall, Row(kWall, {"wall"}, "wall_rem", "", "wall_shadow", "shadow_mat"));
    t.Data().Set(kWater, Row(kWater, {"w_fill", "w_outer", "w_middle", "w_inner"}));
    t.Data().Set(kShortWater, Row(kShortWater, {"w_fill", "w_outer"}));
    t.Data().Set(kGrass, Row(kGrass, {"grass"}, "", "grass_fx"));
    t.Data().Set(kGadget, Row(kGadget, {"gadget"}, "gadget_rem"));
    t.Data().Set(kBig, Row(kBig, {"big"}));
    t.Data().Set(100001, Row(100001, {"smog"}));
    return t.ToBytes();
}

// A mask from rows of characters, the top row (largest z) first: '.' empty, '#' wall,
// '~' water, '"' grass, 'g' gadget, 's' the two-path water row, 'X' type 200.
inline Engine::MapFiles::Mask MaskFromRows(const std::vector<std::string>& rows, float lbX = 0, float lbY = 0,
                                           float fTile = 1) {
    // An unknown character makes at() throw rather than pass as an empty cell.
    static const std::map<char, uint8_t> kLegend{{'.', 0},      {'#', kWall},   {'~', kWater}, {'"', kGrass},
                                                 {'g', kGadget}, {'s', kShortWater}, {'X', kBig}};
    Engine::MapFiles::Mask m;
    // The first row sets the width, so there must be at least one row and none shorter than it.
    m.width = static_cast<int>(rows[0].size());
    m.height = static_cast<int>(rows.size());
    m.lbX = lbX;
    m.lbY = lbY;
    m.tileSize = fTile;
    m.rtX = lbX + m.width * fTile;
    m.rtY = lbY + m.height * fTile;
    m.cells.resize(static_cast<size_t>(m.width) * m.height);
    // Cells go column by column, index x * height + z, while the text runs from the top down: with
    // 8 rows, z = 2 reads rows[5].
    for (int x = 0; x < m.width; ++x)
        for (int z = 0; z < m.height; ++z)
            m.cells[static_cast<size_t>(x) * m.height + z] = kLegend.at(rows[static_cast<size_t>(m.height - 1 - z)][static_cast<size_t>(x)]);
    return m;
}

inline std::vector<uint8_t> MaskBytes(const std::vector<std::string>& rows, float lbX = 0, float lbY = 0) {
    return Engine::MapFiles::WriteMask(MaskFromRows(rows, lbX, lbY));
}

// A battle world with the test element table, game timers, recorded sounds, and models that
// arrive at once (or when released, with bDeferModels) carrying a renderer whose first
// material uses the map-element shader. The terrain's own asset requests are recorded.
class TerrainFixture : public ::testing::Test {
protected:
    struct AssetRequest {
        int nType;
        std::string strBundle;
        Engine::Terrain::AssetDone fnDone;
    };

    void SetUp() override {
        // Find needs the shader registered first, which is why pElementMat is made here and not at
        // its declaration.
        Platform::Shader::AddBuiltin("Map/MapElement");
        pElementMat = std::make_shared<Platform::Material>("element", Platform::Shader::Find("Map/MapElement"));
        files.Files().Put("Configs/ConfigMap.bin", MapTable());
        Engine::SetGameTimersForTest(&timers);
        // The lambda keeps this in a static setting, so TearDown has to clear it before the
        // fixture goes.
        Engine::Terrain::SetSoundPlayer([this](int nId, bool) { lstSounds.push_back(nId); });
        Engine::WorldContext ctx;
        ctx.worldType = Engine::WorldType::Battle;
        pWorld = std::make_unique<Engine::World>(ctx);
        pWorld->SetModelRequester([this](int, const std::string& strName, int, Engine::ModelLoadDone fnDone) {
            lstModelNames.push_back(strName);
            if (bDeferModels) {
                // The name and callback are copied into the queued function; the template is made
                // only at release.
                lstPendingModels.push_back([this, strName, fnDone]() { fnDone(MakeTemplate(strName)); });
            } else {
                fnDone(MakeTemplate(strName));
            }
        });
        pWorld->SetTerrain(std::make_unique<Engine::Terrain>(pWorld.get()));
        pTerrain = pWorld->GetTerrain();
        pTerrain->SetAssetRequester([this](int nType, const std::string& strBundle, Engine::Terrain::AssetDone fnDone) {
            lstAssets.push_back({nType, strBundle, std::move(fnDone)});
        });
    }
    // The world goes first, while timers and scene objects it may use still exist; pTerrain points
    // into it and is cleared beforehand.
    void TearDown() override {
        pTerrain = nullptr;
        pWorld.reset();
        Engine::SetGameTimersForTest(nullptr);
        Engine::Terrain::SetSoundPlayer(nullptr);
        Platform::SceneObject::DestroyAll();
    }

    std::shared_ptr<Platform::SceneObject> MakeTemplate(const std::string& strName) {
        auto pTemplate = Platform::SceneObject::CreateTemplate(strName);
        auto* pRenderer = pTemplate->AddComponent<Platform::Renderer>();
        // The element material is second, behind one with the fallback shader, so taking index 0
        // would find the wrong one.
        pRenderer->SetSharedMaterials({pOtherMat, pElementMat});
        lstTemplates.push_back(pTemplate);
        return pTemplate;
    }
    void ReleaseModels() {
        // The queue is moved out before the calls, so a callback that requests another model adds
        // to the member list, not to the one being walked.
        auto lst = std::move(lstPendingModels);
        lstPendingModels.clear();
        for (auto& fn : lst) fn();
    }
    bool Load(const std::vector<std::string>& rows, float lbX = 0, float lbY = 0) {
        return pTerrain->LoadMask(MaskBytes(rows, lbX, lbY));
    }
    // Null for a cell without an element as well as for an index that has no unit.
    Engine::MapActor* Element(int x, int z) const {
        const Engine::MaskUnit* p = pTerrain->GetUnit(x * pTerrain->Height() + z);
        return p ? p->Element() : nullptr;
    }
    int Index(int x, int z) const { return x * pTerrain->Height() + z; }

    TestSupport::ScopedConfigFiles files;
    Engine::TimerManager timers;
    std::shared_ptr<Platform::Material> pOtherMat = std::make_shared<Platform::Material>("other", Platform::Shader::Fallback());
    std::shared_ptr<Platform::Material> pElementMat;
    std::unique_ptr<Engine::World> pWorld;
    Engine::Terrain* pTerrain = nullptr;  // the world's
    std::vector<int> lstSounds;
    std::vector<std::string> lstModelNames;
    std::vector<AssetRequest> lstAssets;
    bool bDeferModels = false;
    std::vector<std::function<void()>> lstPendingModels;
    std::vector<std::shared_ptr<Platform::SceneObject>> lstTemplates;
};

}  // namespace TerrainTest
