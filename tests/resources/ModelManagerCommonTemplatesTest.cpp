// The common phase readies the templates of the bundles it holds: parsed at the launch and with
// copies made ahead, so a battle's first spawn of one copies nothing mid-fight.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/engine/Asset.h"
#include "platform/engine/AssetBundle.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "resources/ModelManager.h"
#include "support/ModelTicker.h"
#include "support/ResourceEnv.h"

using namespace Engine;
using Platform::BundleWriter;

namespace {

// Fixture with one bundle on each side of the rule: common.ver lists effect/effect/spark alone, so
// spark.bin is held by the common phase and other.bin opens only when a test asks for it. SetUp
// stops after 30 frames even if the phase has not ended, so a test that depends on the phase
// asserts the state itself.
class ModelManagerCommonTemplates : public ::testing::Test {
protected:
    void SetUp() override {
        env.WritePackageBundle("android/model/model", BundleWriter("model").AddManifest({}));
        env.WritePackageBundle("android/ui/ui", BundleWriter("ui").AddManifest({}));
        env.WritePackageBundle("android/model/effect/effect/spark.bin",
                               BundleWriter("effect/effect/spark.bin").AddPrefab("spark").AddText("Notes", "n"));
        env.WritePackageBundle("android/model/effect/effect/other.bin", BundleWriter("effect/effect/other.bin").AddPrefab("other"));
        env.WritePackageBundle("android/model/shader/shader.bin", BundleWriter("shader/shader.bin").AddShader("Map/Arrow"));
        env.WritePackage("android/common.ver", "effect/effect/spark\n");
        models = std::make_shared<ModelManager>();
        models->Init();
        models->InitManifest();
        Platform::SceneObject::Create("Ticker")->AddComponent<TestSupport::ModelTicker>()->wpModels = models;
        models->LoadCommonRes();
        for (int i = 0; i < 30 && models->State() != STATE_LOADNORMAL; ++i) env.Frames(1);
    }
    // The manager goes first, while env and the assets in m_lstKept are still alive; members are
    // destroyed only after TearDown.
    void TearDown() override { models.reset(); }

    // The template a normal-phase load of that effect hands back, null when none came.
    const Platform::SceneObject* LoadEffect(const std::string& strName) {
        std::shared_ptr<Platform::Asset> pLoaded;
        models->AsyncLoadModel(MODEL_LOAD_TYPE_EFFECT, strName, {},
                               [&](const std::shared_ptr<ModelLoad>&, const std::shared_ptr<AssetBundleInfo>&,
                                   const std::shared_ptr<Platform::Asset>& pAsset) { pLoaded = pAsset; });
        for (int i = 0; i < 30 && !pLoaded; ++i) env.Frames(1);
        // Holding the asset keeps the returned raw root pointer valid after this local handle
        // goes, and lets a test compare the roots of two loads by address. A load that brought
        // nothing adds a null, which the cast below turns into a null result.
        m_lstKept.push_back(pLoaded);
        auto* pPrefab = dynamic_cast<Platform::PrefabAsset*>(pLoaded.get());
        return pPrefab != nullptr ? pPrefab->root() : nullptr;
    }

    TestSupport::ResourceEnv env;
    std::shared_ptr<ModelManager> models;
    std::vector<std::shared_ptr<Platform::Asset>> m_lstKept;
};

TEST_F(ModelManagerCommonTemplates, AHeldBundlesTemplateComesWithCopiesMadeAtTheLaunch) {
    ASSERT_EQ(models->State(), STATE_LOADNORMAL);
    // The effect type puts its own folder in front and the name is lowercased, so "Effect/spark"
    // becomes effect/effect/spark.bin, the bundle that common.ver lists.
    const Platform::SceneObject* pSpark = LoadEffect("Effect/spark");
    ASSERT_NE(pSpark, nullptr);
    EXPECT_EQ(Platform::SceneObject::ReservedClones(*pSpark), ModelManager::COMMON_CLONE_RESERVE);
    // A first spawn takes one; the load of the same model later finds the rest still there.
    Platform::SceneObject* pCopy = Platform::SceneObject::Instantiate(*pSpark);
    ASSERT_NE(pCopy, nullptr);
    EXPECT_EQ(pCopy->name(), "spark(Clone)");
    EXPECT_EQ(LoadEffect("Effect/spark"), pSpark) << "the held bundle's template was parsed again";
    // One copy went to the Instantiate above and the second load did not top the reserve up, so
    // exactly one is gone. A full reserve here would mean that loading again makes copies during
    // play.
    EXPECT_EQ(Platform::SceneObject::ReservedClones(*pSpark), ModelManager::COMMON_CLONE_RESERVE - 1);
}

TEST_F(ModelManagerCommonTemplates, ABundleOutsideTheCommonListGetsNoCopiesAhead) {
    const Platform::SceneObject* pOther = LoadEffect("Effect/other");
    ASSERT_NE(pOther, nullptr);
    // The load itself succeeded, so the zero shows that copies come from the common phase and not
    // from an ordinary load.
    EXPECT_EQ(Platform::SceneObject::ReservedClones(*pOther), 0u);
}

}  // namespace
