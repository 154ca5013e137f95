// The bundle load path's kept records: cache entries named ahead from the manifest, loaders and
// tickets handed on from one open to the next, paths built in kept strings. Kept things must
// read as nothing until used, come back clean, and keep every count exactly as fresh ones did.
#include <gtest/gtest.h>

#include <any>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/AssetBundle.h"
#include "platform/engine/Component.h"
#include "platform/engine/Time.h"
#include "resources/AssetBundleCache.h"
#include "resources/AssetBundleInfo.h"
#include "resources/AssetManager.h"
#include "resources/VersionManager.h"
#include "support/ResourceEnv.h"
#include "util/alloc/AllocationCount.h"

using namespace Engine;
using Platform::AssetBundle;
using Platform::BundleWriter;

namespace {

// A family whose bundle names are longer than a string keeps in place, as the game's are
// ("effect/effect/spark.bin"): a name copied anew shows as a block.
const std::string kLong = "effect/effect/long_named_spark.bin";
const std::string kDeps = "effect/effect/long_named_shared_part.bin";
const std::string kOther = "effect/effect/long_named_other_one.bin";

class LoadPathReuse : public ::testing::Test {
protected:
    void SetUp() override {
        AssetBundleCache::ClearForTest();
        const std::map<std::string, std::vector<std::string>> deps = {{kLong, {kDeps}}, {kDeps, {}}, {kOther, {kDeps}}};
        env.WritePackageBundle("android/model/model", BundleWriter("model").AddManifest(deps));
        for (const auto& strName : {kLong, kDeps, kOther})
            env.WritePackageBundle("android/model/" + strName, BundleWriter(strName).AddText("Spark", "spark"));
        family = std::make_shared<AssetManager>(env.Host()->Weak(), "android/model/", "model");
        family->Init();
        ASSERT_NE(family->Manifest, nullptr);
    }
    void TearDown() override {
        family.reset();
        AssetBundleCache::ClearForTest();
    }
    static int Count(const std::string& strName) {
        auto p = AssetBundleCache::GetBundleCache(strName);
        return p ? p->ReferencedCount() : -1000;  // -1000: not cached
    }
    // One open over frames, run until called back; the info handed back (null on failure).
    std::shared_ptr<AssetBundleInfo> OpenOverFrames(const std::string& strName) {
        int nCalls = 0;
        std::shared_ptr<AssetBundleInfo> pInfo;
        family->LoadAssetBundleAsyn(
            strName,
            [&nCalls, &pInfo](const std::shared_ptr<AssetBundleInfo>& p, const std::any&) {
                ++nCalls;
                pInfo = p;
            },
            {});
        for (int i = 0; i < 30 && nCalls == 0; ++i) env.Frames(1);
        EXPECT_EQ(nCalls, 1);
        return pInfo;
    }
    TestSupport::ResourceEnv env;
    std::shared_ptr<AssetManager> family;
};

TEST_F(LoadPathReuse, EntriesNamedAheadReadAsNoneUntilOpenedAndAfterClosing) {
    // The manifest's three bundles have entries from Init on, yet none counts as cached.
    EXPECT_EQ(AssetBundleCache::EntryCountForTest(), 3u);
    for (const auto& strName : {kLong, kDeps, kOther}) {
        EXPECT_FALSE(AssetBundleCache::InCache(strName)) << strName;
        EXPECT_EQ(AssetBundleCache::GetBundleCache(strName), nullptr) << strName;
    }
    EXPECT_TRUE(AssetBundleCache::CachedNames().empty());

    for (int nRound = 0; nRound < 3; ++nRound) {
        SCOPED_TRACE(nRound);
        auto pInfo = family->LoadAssetBundle(kLong, false);
        ASSERT_NE(pInfo, nullptr);
        EXPECT_TRUE(AssetBundleCache::InCache(kLong));
        EXPECT_EQ(Count(kLong), 1) << "an entry kept from before counted from where it was";
        EXPECT_EQ(Count(kDeps), 1);
        EXPECT_EQ(AssetBundleCache::CachedNames(), (std::vector<std::string>{kDeps, kLong}));
        pInfo.reset();
        family->UnloadAssetBundle(kLong);
        EXPECT_FALSE(AssetBundleCache::InCache(kLong));
        EXPECT_FALSE(AssetBundleCache::InCache(kDeps)) << "the dependency's count did not go back with its bundle";
        EXPECT_FALSE(AssetBundle::IsLoaded(kLong));
        EXPECT_TRUE(AssetBundleCache::CachedNames().empty());
        EXPECT_EQ(AssetBundleCache::EntryCountForTest(), 3u) << "a close dropped an entry, or an open made one";
    }
    // A name the manifest does not list still gets its entry when it opens.
    AssetBundleCache::SetBundleCache("extra.bin", std::make_shared<AssetBundleInfo>(nullptr, "extra.bin"));
    EXPECT_TRUE(AssetBundleCache::InCache("extra.bin"));
    AssetBundleCache::FreeBundle("extra.bin");
    EXPECT_FALSE(AssetBundleCache::InCache("extra.bin"));
}

TEST_F(LoadPathReuse, ARecordReusedAfterAStoppedOpenIsClean) {
    // An open stopped half way abandons its ticket and its loaders; the records come back for the
    // opens after it, which must neither drop their counts (an abandoned mark left set) nor give
    // back the stopped one's (held names left over).
    for (int nRound = 0; nRound < 3; ++nRound) {
        SCOPED_TRACE(nRound);
        family->LoadAssetBundleAsyn(kLong, [](const std::shared_ptr<AssetBundleInfo>&, const std::any&) {}, {});
        env.Frames(1);  // its dependency is in flight or open
        env.Host()->StopAllRoutines();
        family->Clear();
        env.Frames(3);  // a late platform open lands and is given back
        EXPECT_EQ(Count(kLong), -1000);
        EXPECT_EQ(Count(kDeps), -1000) << "the stopped open kept a count on its dependency";

        auto pOther = OpenOverFrames(kOther);
        ASSERT_NE(pOther, nullptr) << "a reused ticket or loader dropped the open's count";
        EXPECT_EQ(Count(kOther), 1);
        EXPECT_EQ(Count(kDeps), 1);
        auto pLong = OpenOverFrames(kLong);
        ASSERT_NE(pLong, nullptr);
        EXPECT_EQ(Count(kLong), 1);
        EXPECT_EQ(Count(kDeps), 2) << "each fresh open holds its own count on the shared dependency";
        family->UnloadAssetBundle(kOther);
        EXPECT_EQ(Count(kDeps), 1);
        family->UnloadAssetBundle(kLong);
        EXPECT_FALSE(AssetBundle::IsLoaded(kLong));
        EXPECT_FALSE(AssetBundle::IsLoaded(kDeps));
        EXPECT_FALSE(AssetBundle::IsLoaded(kOther));
    }
}

TEST_F(LoadPathReuse, AReopenOverFramesAllocatesOnlyTheBundlesOwnParts) {
    // The first open warms the kept records; a later open of the same bundle, closed in between,
    // then takes the heap for what a new open bundle is (its bytes, its record and entries, the
    // header reading's buffers), not for the loaders, tickets, paths and cache entries again.
    ASSERT_NE(OpenOverFrames(kLong), nullptr);
    family->UnloadAssetBundle(kLong);
    ASSERT_FALSE(AssetBundle::IsLoaded(kLong));
    env.Frames(2);

    const uint64_t nBefore = Util::AllocationCount::ThisThread();
    auto pInfo = OpenOverFrames(kLong);
    const uint64_t nAllocs = Util::AllocationCount::ThisThread() - nBefore;
    ASSERT_NE(pInfo, nullptr);
    EXPECT_EQ(Count(kLong), 1);
    EXPECT_EQ(Count(kDeps), 1);
    ASSERT_NE(pInfo->assetBundle, nullptr);
    EXPECT_TRUE(pInfo->assetBundle->Contains("Spark"));
    // Two bundles opened (the bundle and its dependency). Each: its bytes, its bundle record,
    // entry list and long entry name, its info record, the request's path, the header reader's
    // token buffers (about ten) and state list; the manifest's dependency list and the counts'
    // held names. The loaders, tickets, both paths built per open, the completion and the cache
    // entries (about a dozen blocks per bundle) come from kept storage.
    EXPECT_LE(nAllocs, 44u) << "a reopen allocates again what the load path's records should keep";
    family->UnloadAssetBundle(kLong);
}

TEST_F(LoadPathReuse, APathLookupIntoAKeptStringAllocatesNothing) {
    env.WritePackage("android/model/" + kLong, "x");
    env.WriteUpdate("android/model/" + kOther, "y");
    std::string strPath;
    std::string strName = "android/model/" + kLong;
    ASSERT_TRUE(VersionManager::Instance().IsResFileExist(strName, strPath, true));
    EXPECT_EQ(strPath, env.PackagePath() + "!assets/android/model/" + kLong);
    strName = "android/model/" + kOther;
    ASSERT_TRUE(VersionManager::Instance().IsResFileExist(strName, strPath, true));
    EXPECT_EQ(strPath, env.UpdatePath() + "/android/model/" + kOther);
    // Warm: the same two look-ups again into the caller's kept string.
    const uint64_t nBefore = Util::AllocationCount::ThisThread();
    bool bFound = VersionManager::Instance().IsResFileExist(strName, strPath, true);
    const std::string* pSame = &strPath;
    const uint64_t nAllocs = Util::AllocationCount::ThisThread() - nBefore;
    EXPECT_TRUE(bFound);
    EXPECT_EQ(*pSame, env.UpdatePath() + "/android/model/" + kOther);
    EXPECT_EQ(nAllocs, 0u);
}

}  // namespace
