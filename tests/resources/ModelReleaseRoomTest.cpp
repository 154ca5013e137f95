// The release step refills scratch entries that the release requests made: a step with more
// releases due at once than any before, or with longer names, allocates nothing, and each
// pending release is still applied once.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "resources/ModelManager.h"
#include "util/alloc/AllocationCount.h"

namespace {

TEST(ModelReleaseRoom, AStepWithMoreAndLongerReleasesThanBeforeTakesNoHeap) {
    auto models = std::make_shared<Engine::ModelManager>();
    // A first step with one short name: its entry must not be too small for the later ones.
    models->ClearModel("a.bin");
    models->UnLoadAssetBundleByTick();
    EXPECT_EQ(models->PendingReleaseCount("a.bin"), 0);

    const std::string lstNames[] = {
        "character/hero_with_a_rather_long_bundle_name_of_its_own_0001.bin",
        "effect/skill/effect_of_a_long_skill_name_with_many_parts_0002.bin",
        "terrain/map_piece_with_a_long_name_that_a_map_may_have_0003.bin",
    };
    for (const std::string& strName : lstNames) models->ClearModel(strName);
    models->ClearModel(lstNames[1]);  // two uses of one bundle: one entry
    for (const std::string& strName : lstNames) EXPECT_GT(models->PendingReleaseCount(strName), 0) << strName;

    const uint64_t nBefore = Util::AllocationCount::ThisThread();
    models->UnLoadAssetBundleByTick();
    EXPECT_EQ(Util::AllocationCount::ThisThread() - nBefore, 0u);
    for (const std::string& strName : lstNames) EXPECT_EQ(models->PendingReleaseCount(strName), 0) << strName;

    // Given back again, the same bundles release again through the same entries.
    models->ClearModel(lstNames[2]);
    models->ClearModel("a.bin");
    EXPECT_EQ(models->PendingReleaseCount(lstNames[2]), 1);
    const uint64_t nAgain = Util::AllocationCount::ThisThread();
    models->UnLoadAssetBundleByTick();
    EXPECT_EQ(Util::AllocationCount::ThisThread() - nAgain, 0u);
    EXPECT_EQ(models->PendingReleaseCount(lstNames[2]), 0);
    EXPECT_EQ(models->PendingReleaseCount("a.bin"), 0);
}

}  // namespace
