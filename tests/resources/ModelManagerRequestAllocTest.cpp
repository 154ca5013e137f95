// What a model request allocates once the manager has served one like it: the request and group
// records, their names' storage, the routine frames and the count tables' entries are kept from
// the first, so a battle's later requests of held bundles stay off the heap but for a few blocks.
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
#include "util/alloc/AllocationCount.h"

using namespace Engine;
using Platform::BundleWriter;

namespace {

const std::string kBundle = "effect/effect/spark.bin";  // made once: the look-ups below take a string

class ModelManagerRequestAlloc : public ::testing::Test {
protected:
    void SetUp() override {
        env.WritePackageBundle("android/model/model", BundleWriter("model").AddManifest({}));
        env.WritePackageBundle("android/ui/ui", BundleWriter("ui").AddManifest({}));
        env.WritePackageBundle("android/model/effect/effect/spark.bin", BundleWriter("effect/effect/spark.bin").AddPrefab("spark"));
        env.WritePackageBundle("android/model/shader/shader.bin", BundleWriter("shader/shader.bin").AddShader("Map/Arrow"));
        env.WritePackage("android/common.ver", "effect/effect/spark\n");
        models = std::make_shared<ModelManager>();
        models->Init();
        models->InitManifest();
        Platform::SceneObject::Create("Ticker")->AddComponent<TestSupport::ModelTicker>()->wpModels = models;
        models->LoadCommonRes();
        for (int i = 0; i < 30 && models->State() != STATE_LOADNORMAL; ++i) env.Frames(1);
    }
    void TearDown() override { models.reset(); }

    // One request as the worlds make theirs: the completion takes the asset and gives the
    // bundle's use back; the frames run until the release step has applied it. The completion
    // is as small as the worlds' (two pointers), so the function object keeps it in place.
    struct Done {
        ModelManagerRequestAlloc* self;
        int* pCalls;
        void operator()(const std::shared_ptr<ModelLoad>& pLoad, const std::shared_ptr<AssetBundleInfo>&,
                        const std::shared_ptr<Platform::Asset>& pAsset) const {
            ++*pCalls;
            self->pLoaded = pAsset.get();
            if (pLoad) self->models->ClearModel(pLoad->strAssetBundle);
        }
    };
    bool RequestAndGiveBack() {
        pLoaded = nullptr;
        nCalls = 0;
        models->AsyncLoadModel(MODEL_LOAD_TYPE_EFFECT, strModel, {}, Done{this, &nCalls});
        for (int i = 0; i < 30 && (nCalls == 0 || models->PendingReleaseCount(kBundle) != 0); ++i) env.Frames(1);
        return nCalls == 1 && pLoaded != nullptr && models->PendingReleaseCount(kBundle) == 0;
    }

    TestSupport::ResourceEnv env;
    std::shared_ptr<ModelManager> models;
    const std::string strModel = "Effect/spark";  // kept, as a table row's name is
    const Platform::Asset* pLoaded = nullptr;
    int nCalls = 0;
};

TEST_F(ModelManagerRequestAlloc, ASecondRequestOfAnOpenBundlesModelAllocatesAFewBlocks) {
    ASSERT_EQ(models->State(), STATE_LOADNORMAL);
    // A use kept for the whole test (as a shown model keeps its own): the bundle stays open, so
    // what the requests below allocate is the request's own work, not a reopening.
    const Platform::Asset* pKept = nullptr;
    models->AsyncLoadModel(MODEL_LOAD_TYPE_EFFECT, strModel, {},
                           [&pKept](const std::shared_ptr<ModelLoad>&, const std::shared_ptr<AssetBundleInfo>&,
                                    const std::shared_ptr<Platform::Asset>& pAsset) { pKept = pAsset.get(); });
    for (int i = 0; i < 30 && pKept == nullptr; ++i) env.Frames(1);
    ASSERT_NE(pKept, nullptr);
    ASSERT_EQ(models->UseCount(kBundle, false), 1);

    ASSERT_TRUE(RequestAndGiveBack()) << "the first request did not complete and give its use back";
    EXPECT_EQ(pLoaded, pKept);
    EXPECT_EQ(models->UseCount(kBundle, false), 1);
    EXPECT_EQ(models->RunListSize(), 0u);
    // Frames with nothing to load allocate nothing: what the request below allocates is its own.
    env.Frames(2);
    const uint64_t nIdle = Util::AllocationCount::ThisThread();
    env.Frames(3);
    ASSERT_EQ(Util::AllocationCount::ThisThread() - nIdle, 0u) << "idle frames allocate: the count below would not be the request's";

    const uint64_t nBefore = Util::AllocationCount::ThisThread();
    ASSERT_TRUE(RequestAndGiveBack()) << "the second request did not complete and give its use back";
    const uint64_t nAllocs = Util::AllocationCount::ThisThread() - nBefore;
    EXPECT_EQ(pLoaded, pKept) << "the open bundle's asset was made again";
    EXPECT_EQ(models->UseCount(kBundle, false), 1) << "the given-back use is still counted, or the kept one went with it";
    EXPECT_EQ(models->RunListSize(), 0u);
    // Left: the asset request's block and the two completion steps' function objects (each holds
    // the manager's weak handle and the group). The request and group records, the names, the
    // routine frames and slots were each a block or more apiece, the group's handle in the values
    // handed through the steps two more, the due operations' list one.
    EXPECT_LE(nAllocs, 3u) << "a second request allocates again what the first one's records should keep";
}

// Entries kept at zero read as no entry: a bundle given back is released, a later load of it
// opens it again and counts from nothing, and two uses given back in one step release it once.
TEST_F(ModelManagerRequestAlloc, ReleasedEntriesKeptAtZeroCountAsNone) {
    for (int nRound = 0; nRound < 3; ++nRound) {
        SCOPED_TRACE(nRound);
        ASSERT_TRUE(RequestAndGiveBack());
        EXPECT_EQ(models->UseCount(kBundle, false), 0);
        EXPECT_EQ(models->PendingReleaseCount(kBundle), 0);
        EXPECT_NE(pLoaded, nullptr) << "the bundle released the round before did not open again";
    }
    // Two requests in flight at once: one group, one count taken, both given back before release.
    int nCalls2 = 0;
    nCalls = 0;
    models->AsyncLoadModel(MODEL_LOAD_TYPE_EFFECT, strModel, {}, Done{this, &nCalls});
    models->AsyncLoadModel(MODEL_LOAD_TYPE_EFFECT, strModel, {}, Done{this, &nCalls2});
    for (int i = 0; i < 30 && (nCalls == 0 || nCalls2 == 0 || models->PendingReleaseCount(kBundle) != 0); ++i) env.Frames(1);
    EXPECT_EQ(nCalls, 1);
    EXPECT_EQ(nCalls2, 1);
    EXPECT_EQ(models->UseCount(kBundle, false), 0);
    EXPECT_EQ(models->PendingReleaseCount(kBundle), 0);
}

}  // namespace
