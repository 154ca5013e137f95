// The demo package's aiming indicators: every template the player controller spawns for a
// joystick kind or an aim path is there under the bundle name the model manager derives from it,
// with what it is drawn with: a renderer (a line renderer for the paths) whose material has the
// colour the indicators set. The mask material of the blocking arrows and sectors is there too.
#include <gtest/gtest.h>

#include <string>

#include "app/GameInstance.h"
#include "platform/engine/Asset.h"
#include "platform/engine/AssetBundle.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Shader.h"
#include "resources/ModelLoad.h"
#include "resources/ModelManager.h"

namespace {

std::shared_ptr<Platform::AssetBundle> PackageBundle(int nType, const std::string& strName) {
    const std::string strPath =
        std::string(MORVANE_TEST_PACKAGE) + "/assets/android/model/" + Engine::ModelManager::GetAssetBundleName(nType, strName);
    return Platform::AssetBundle::LoadFromFile(strPath);
}

// The colour property a renderer's material carries, as the program's registered Renderer makes it.
bool HasColour(const Platform::Component& c, const char* szProperty) {
    const auto* pRenderer = dynamic_cast<const Platform::Renderer*>(&c);
    return pRenderer != nullptr && pRenderer->sharedMaterial() != nullptr && pRenderer->sharedMaterial()->HasProperty(szProperty);
}

TEST(DemoIndicators, EveryTemplateTheControllerSpawnsIsInThePackage) {
    Engine::GameInstance::RegisterComponents();
    struct Case { const char* szTemplate; const char* szDrawnBy; };
    const Case kCases[] = {
        {"SkillInput/Indicator/SectorialIndicator_60", "Renderer"},   {"SkillInput/Indicator/ArrowIndicator", "Renderer"},
        {"SkillInput/Indicator/DoubleArrowIndicator", "Renderer"},    {"SkillInput/Indicator/CircleIndicator", "Renderer"},
        {"SkillInput/Indicator/CirclePointIndicator", "Renderer"},    {"SkillInput/Indicator/CurveDoubleIndicator", "Renderer"},
        {"SkillInput/Indicator/CurveTripleIndicator", "Renderer"},    {"SkillInput/Indicator/LinePath", "LineRenderer"},
        {"SkillInput/Indicator/ParabolaPath", "LineRenderer"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szTemplate);
        auto pBundle = PackageBundle(Engine::MODEL_LOAD_TYPE_EFFECT, c.szTemplate);
        ASSERT_NE(pBundle, nullptr) << "no bundle " << Engine::ModelManager::GetAssetBundleName(Engine::MODEL_LOAD_TYPE_EFFECT, c.szTemplate);
        auto pPrefab = pBundle->LoadAsset<Platform::PrefabAsset>(Engine::ModelManager::GetRealAssetName(c.szTemplate));
        ASSERT_NE(pPrefab, nullptr) << "no template of that name in its bundle";
        ASSERT_NE(pPrefab->root(), nullptr);
        const Platform::Component* pDrawn = nullptr;
        for (const Platform::Component* p : pPrefab->root()->GetComponentsInChildren<Platform::Component>(true)) {
            if (std::string(p->TypeName()) == c.szDrawnBy) pDrawn = p;
        }
        ASSERT_NE(pDrawn, nullptr) << "nothing draws it: no " << c.szDrawnBy;
        EXPECT_TRUE(HasColour(*pDrawn, "_Color")) << "the castable colours go to \"_Color\"";
        pBundle->Unload(true);
    }
    auto pMask = PackageBundle(Engine::MODEL_LOAD_TYPE_MAPELEMENT, "maskmat");
    ASSERT_NE(pMask, nullptr);
    EXPECT_NE(pMask->LoadAsset<Platform::Material>("maskmat"), nullptr);
    pMask->Unload(true);
}

}  // namespace
