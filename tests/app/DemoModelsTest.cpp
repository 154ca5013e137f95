// Models of the demo package as the program's registration makes them: the bolt pulses through
// its colour curves channel by channel, and the map elements are meshes drawn by a mesh renderer.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "app/GameInstance.h"
#include "platform/engine/Asset.h"
#include "platform/engine/AssetBundle.h"
#include "platform/engine/FrameDriver.h"
#include "platform/engine/Mesh.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/SceneObject.h"
#include "resources/ModelLoad.h"
#include "resources/ModelManager.h"

namespace {

std::shared_ptr<Platform::AssetBundle> PackageBundle(int nType, const std::string& strName) {
    return Platform::AssetBundle::LoadFromFile(std::string(MORVANE_TEST_PACKAGE) + "/assets/android/model/" +
                                               Engine::ModelManager::GetAssetBundleName(nType, strName));
}

// Red and green move, blue and alpha are keyed flat: every frame's colour keeps blue 0.4 and
// alpha 1 whatever the red does.
TEST(DemoModels, TheColourCurvesReachTheBoltsMaterialChannelByChannel) {
    Engine::GameInstance::RegisterComponents();
    Platform::FrameDriver::ResetForTest();
    auto pBundle = PackageBundle(Engine::MODEL_LOAD_TYPE_EFFECT, "Effect/hero_bolt");
    ASSERT_NE(pBundle, nullptr);
    auto pPrefab = pBundle->LoadAsset<Platform::PrefabAsset>(Engine::ModelManager::GetRealAssetName("Effect/hero_bolt"));
    ASSERT_NE(pPrefab, nullptr);
    Platform::SceneObject* pBolt = Platform::SceneObject::Instantiate(*pPrefab->root());
    ASSERT_NE(pBolt, nullptr);
    auto* pRenderer = pBolt->GetComponent<Platform::Renderer>();
    ASSERT_NE(pRenderer, nullptr);
    Platform::Material* pMat = pRenderer->material();
    ASSERT_NE(pMat, nullptr);
    // Time is driven by hand, so these are clip times, not waits: the pulse lasts 0.4 s and
    // reddens least at 0.2 s.
    // The clip writes its fields after the controller has read them on the first frame: from the
    // second on, the material shows the curves.
    Platform::FrameDriver::Frame(0.025f);
    float fLeastRed = 1;
    for (int i = 0; i < 16; ++i) {
        Platform::FrameDriver::Frame(0.025f);
        const Platform::Color c = pMat->GetColor("_TintColor");
        SCOPED_TRACE(i);
        EXPECT_NEAR(c.b, 0.4f, 1e-4f) << "blue is keyed flat at 0.4";
        EXPECT_NEAR(c.a, 1.f, 1e-4f) << "alpha is keyed flat at 1";
        fLeastRed = std::min(fLeastRed, c.r);
    }
    EXPECT_LT(fLeastRed, 0.8f) << "the red curve reached the material";
    Platform::SceneObject::Destroy(pBolt);
    pBundle->Unload(true);
    Platform::FrameDriver::ResetForTest();
}

// Game code asks a map element for its mesh renderer by type (as the terrain's shadow mesh is
// asked), so the record must make one, not a plain renderer.
TEST(DemoModels, MapElementsAreMeshesDrawnByAMeshRenderer) {
    Engine::GameInstance::RegisterComponents();
    for (const char* szElement : {"Map/wall_01", "Map/wall_01_remains", "Map/grass_01", "Map/water_a", "Map/gadget_01", "Map/smog"}) {
        SCOPED_TRACE(szElement);
        auto pBundle = PackageBundle(Engine::MODEL_LOAD_TYPE_MAPELEMENT, szElement);
        ASSERT_NE(pBundle, nullptr);
        auto pPrefab = pBundle->LoadAsset<Platform::PrefabAsset>(Engine::ModelManager::GetRealAssetName(szElement));
        ASSERT_NE(pPrefab, nullptr);
        Platform::SceneObject* pElement = Platform::SceneObject::Instantiate(*pPrefab->root());
        ASSERT_NE(pElement, nullptr);
        EXPECT_NE(pElement->GetComponent<Platform::MeshFilter>(), nullptr);
        auto* pRenderer = pElement->GetComponent<Platform::MeshRenderer>();
        ASSERT_NE(pRenderer, nullptr) << "drawn by a plain renderer";
        EXPECT_EQ(pElement->GetComponent<Platform::Renderer>(), pRenderer) << "the one renderer the map actor fades";
        ASSERT_NE(pRenderer->sharedMaterial(), nullptr);
        EXPECT_TRUE(pRenderer->sharedMaterial()->HasProperty("_Color"));
        Platform::SceneObject::Destroy(pElement);
        pBundle->Unload(true);
    }
}

}  // namespace
