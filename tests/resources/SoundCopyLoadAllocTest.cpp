// A new copy of a sound whose bundle is already open still goes through the family's full load
// over frames (the bundle is counted again, the clip asked for again); that load must not cost the
// heap for its own wrapping and copies: a battle makes such copies whenever more of one sound play
// at once.
#include <gtest/gtest.h>

#include "config/ConfigSound.h"
#include "resources/AssetBundleCache.h"
#include "resources/AssetBundleInfo.h"
#include "resources/AssetManager.h"
#include "resources/SoundManager.h"
#include "support/SoundWorld.h"
#include "util/alloc/AllocationCount.h"

using namespace Engine;

namespace {

class SoundCopyLoadAlloc : public TestSupport::SoundWorld {
protected:
    void SetUp() override {
        Config::ConfigSound t;
        Config::ConfigSoundUnit u;
        u.Id = 1;
        u.Filename = "Skill/Land";
        u.Volume = 100;
        u.Priority = 50;
        u.Pitch = 100;
        t.Data().Set(1, u);
        files.Files().Put("Configs/ConfigSound.bin", t.ToBytes());
        WriteClips({"skill/land"});
        StartManager();
    }
    static constexpr const char* kBundle = "voice/skill/land.bin";  // longer than a short string
};

TEST_F(SoundCopyLoadAlloc, LoadsOfAnOpenBundlesClipTakeFewAllocations) {
    auto hFirst = PlayAndWait(1);
    ASSERT_TRUE(Playing(hFirst));
    const auto pInfo = AssetBundleCache::GetBundleCache(kBundle);
    ASSERT_TRUE(pInfo);
    const int nCount = pInfo->ReferencedCount();

    {
        SCOPED_TRACE("the family's load of the clip from the open bundle");
        struct Result {
            int nCalls = 0;
            std::shared_ptr<AssetBundleInfo> pInfo;
            std::shared_ptr<Platform::Asset> pAsset;
        } result;
        Result* pResult = &result;  // a callback holding one pointer is kept in place
        const uint64_t nBefore = Util::AllocationCount::ThisThread();
        sound->SoundFamily()->LoadAssetBundleInNameAsyn(
            kBundle, "land",
            [pResult](const std::shared_ptr<AssetBundleInfo>& p, const std::string&, const std::shared_ptr<Platform::Asset>& a,
                      const std::any&) {
                ++pResult->nCalls;
                pResult->pInfo = p;
                pResult->pAsset = a;
            },
            int32_t{7});
        ASSERT_TRUE(PumpUntil([&] { return result.nCalls > 0; }));
        const uint64_t nAllocs = Util::AllocationCount::ThisThread() - nBefore;
        EXPECT_EQ(result.nCalls, 1);
        EXPECT_EQ(result.pInfo, pInfo);
        EXPECT_TRUE(std::dynamic_pointer_cast<Platform::AudioClip>(result.pAsset));
        EXPECT_EQ(pInfo->ReferencedCount(), nCount + 1) << "the load did not take its count";
        // Its routine and the clip's request; the callback and the param are handed on, not copied.
        EXPECT_LE(nAllocs, 4u) << "the load allocated " << nAllocs << " times";
        result = {};
        AssetBundleCache::UnloadAssetBundle(kBundle);
        ASSERT_EQ(pInfo->ReferencedCount(), nCount);
    }
    {
        SCOPED_TRACE("a new copy of the playing sound");
        auto hSecond = PlayAndWait(1);  // the lists a copy passes through get their room here
        ASSERT_TRUE(Playing(hSecond));
        const uint64_t nBefore = Util::AllocationCount::ThisThread();
        auto hThird = sound->PlayEffect(1, true);
        ASSERT_TRUE(PumpUntil([&] { return sound->LoadingCount() == 0; }));
        const uint64_t nAllocs = Util::AllocationCount::ThisThread() - nBefore;
        ASSERT_TRUE(Playing(hThird));
        EXPECT_TRUE(Playing(hFirst));
        EXPECT_TRUE(Playing(hSecond));
        EXPECT_EQ(hThird.Get()->uiAssetbundle, pInfo) << "the copy was served by another open";
        EXPECT_EQ(pInfo->ReferencedCount(), nCount + 2) << "each copy holds its own count";
        // The copy's scene object, audio source and record, its bundle name, and the load above.
        EXPECT_LE(nAllocs, 11u) << "a copy and its load allocated " << nAllocs << " times";
    }
}

}  // namespace
