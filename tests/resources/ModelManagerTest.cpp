/*
 * Drives a ModelManager frame by frame over small bundles written by the fixture, and checks when
 * requests complete, in what order, and what stays open afterwards. A request joins the group of
 * its bundle; groups start from a run list, open the bundle with its dependencies, serve their
 * requests by asset name and take one use per group load. Uses are given back through ClearModel
 * and applied by a release step in a later frame. Requests made before the common phase wait for
 * it, so most tests call EnterNormal first. The manager's use counts, the bundle cache's reference
 * counts and the platform's open bundles are separate records, and the tests compare them. The
 * last tests cover the shader manager, whose bundle is loaded in the common phase.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/AssetBundle.h"
#include "platform/engine/Resources.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Shader.h"
#include "platform/engine/Time.h"
#include "core/RunReport.h"
#include "resources/AssetBundleCache.h"
#include "resources/AssetBundleInfo.h"
#include "resources/ModelManager.h"
#include "resources/ShaderMgr.h"
#include "support/LogCapture.h"
#include "support/ModelTicker.h"
#include "support/ResourceEnv.h"

using namespace Engine;
using Platform::AssetBundle;
using Platform::BundleWriter;

namespace {

// One completion as it arrived: the frame lets tests tell completions of the same pass from later
// ones, and the two flags say whether a bundle info and an asset came with it.
struct Done {
    std::string strTag;
    int64_t nFrame;
    bool bInfo;
    bool bAsset;
};

// Fixture whose manifest gives hero.bin and fx.bin the same dependency, shared.bin, so a count
// left over from either one shows as shared.bin staying open. No bundle is written for
// mapelements/tree.bin or effect/nothing.bin; tests use those names for failing loads.
class ModelManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.WritePackageBundle("android/model/model",
                               BundleWriter("model").AddManifest({{"character/hero.bin", {"shared.bin"}},
                                                                  {"effect/fx.bin", {"shared.bin"}}}));
        env.WritePackageBundle("android/model/character/hero.bin",
                               BundleWriter("character/hero.bin").AddPrefab("Hero").AddPrefab("HeroB").AddText("Notes", "n"));
        // Each of these holds a prefab called "Thing", not one named after the bundle. Without an
        // explicit asset name a request looks for the last part of its own name, so tests on these
        // bundles pass "Thing".
        for (const char* sz : {"effect/fx.bin", "terrain/t1.bin", "terrain/t2.bin", "terrain/t3.bin", "shared.bin",
                               "common/fonts.bin", "common/icons.bin"})
            env.WritePackageBundle(std::string("android/model/") + sz, BundleWriter(sz).AddPrefab("Thing"));
        env.WritePackageBundle("android/model/shader/shader.bin",
                               BundleWriter("shader/shader.bin").AddShader("Map/Arrow").AddShader("Custom/Glow")
                                   .Add("variants", Platform::AssetType::ShaderVariants, ""));
        env.WritePackageBundle("android/ui/ui", BundleWriter("ui").AddManifest({{"uilang/en.ui", {"uifont.ui"}}}));
        env.WritePackageBundle("android/ui/uilang/en.ui", BundleWriter("uilang/en.ui").AddText("en", "texts"));
        env.WritePackageBundle("android/ui/uifont.ui", BundleWriter("uifont.ui").AddText("font", "f"));
        models = std::make_shared<ModelManager>();
        models->Init();
        models->InitManifest();
        auto* pTicker = Platform::SceneObject::Create("Ticker")->AddComponent<TestSupport::ModelTicker>();
        pTicker->wpModels = models;
    }
    // Drops the manager while env still stands. As env is also declared first, it is destroyed
    // last.
    void TearDown() override { models.reset(); }

    // Runs frames until the common phase is over (bounded).
    void EnterNormal() {
        models->LoadCommonRes();
        for (int i = 0; i < 30 && models->State() != STATE_LOADNORMAL; ++i) env.Frames(1);
        // A fatal assertion in a helper leaves only the helper, so the calling test runs on after
        // a failure here and may report follow-up failures.
        ASSERT_EQ(models->State(), STATE_LOADNORMAL);
    }
    // The tag is copied into the delegate, but the frame is read when the delegate runs, so the
    // record holds the completion's frame and not the request's.
    LoadDelegate Record(const std::string& strTag) {
        return [this, strTag](const std::shared_ptr<ModelLoad>&, const std::shared_ptr<AssetBundleInfo>& ab,
                              const std::shared_ptr<Platform::Asset>& go) {
            m_lstDone.push_back({strTag, Platform::Time::frameCount(), ab != nullptr, go != nullptr});
        };
    }
    // The cache's reference count, which is separate from the manager's UseCount. An uncached
    // bundle gives -1000, so it cannot be mistaken for a cached one whose count is 0.
    static int Count(const std::string& strName) {
        auto p = AssetBundleCache::GetBundleCache(strName);
        return p ? p->ReferencedCount() : -1000;
    }
    std::vector<std::string> Tags() const {
        std::vector<std::string> lst;
        for (const auto& d : m_lstDone) lst.push_back(d.strTag);
        return lst;
    }

    TestSupport::ResourceEnv env;
    std::shared_ptr<ModelManager> models;
    std::vector<Done> m_lstDone;
};

TEST(ModelManagerNames, NamingTables) {
    // Each row feeds one type and name to both tables. The name is lowercased, a folder may go in
    // front and the family's extension follows: "Hero" as a character is character/hero.bin for
    // models. A type foreign to a family adds no folder, so the same request is plain hero.ui
    // there, and the unknown type 77 gives odd.bin and odd.ui.
    struct Case { int nType; const char* szIn; const char* szModel; const char* szUI; };
    const Case kCases[] = {
        {MODEL_LOAD_TYPE_NONE, "Common/Fonts", "common/fonts.bin", "common/fonts.ui"},
        {MODEL_LOAD_TYPE_CHARACTER, "Hero", "character/hero.bin", "hero.ui"},
        {MODEL_LOAD_TYPE_CHARACTER_HIGH, "Hero", "characterhigh/hero.bin", "hero.ui"},
        {MODEL_LOAD_TYPE_EFFECT, "Fx", "effect/fx.bin", "fx.ui"},
        {MODEL_LOAD_TYPE_TERRAIN, "T1", "terrain/t1.bin", "t1.ui"},
        {MODEL_LOAD_TYPE_MAPELEMENT, "Tree", "mapelements/tree.bin", "tree.ui"},
        {MODEL_LOAD_TYPE_UIEFFECT, "Glow", "effect/ui/glow.bin", "glow.ui"},
        {MODEL_LOAD_TYPE_UIPANEL, "Main", "main.bin", "uipanel/main.ui"},
        {MODEL_LOAD_TYPE_UILANG, "EN", "en.bin", "uilang/en.ui"},
        {77, "Odd", "odd.bin", "odd.ui"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szIn);
        EXPECT_EQ(ModelManager::GetAssetBundleName(c.nType, c.szIn), c.szModel);
        EXPECT_EQ(ModelManager::GetUIAssetBundleName(c.nType, c.szIn), c.szUI);
    }
    // Takes what follows the last slash and keeps its case, unlike the bundle names above. A name
    // without a slash comes back whole and an empty one stays empty.
    EXPECT_EQ(ModelManager::GetRealAssetName("a/b/Hero"), "Hero");
    EXPECT_EQ(ModelManager::GetRealAssetName("Hero"), "Hero");
    EXPECT_EQ(ModelManager::GetRealAssetName(""), "");
}

TEST_F(ModelManagerTest, InitMakesHiddenPersistentHost) {
    EXPECT_EQ(ModelManager::Instance(), models.get());
    ASSERT_NE(models->Host(), nullptr);
    EXPECT_EQ(models->Host()->gameObject()->name(), "ModelManager");
    EXPECT_TRUE(models->Host()->gameObject()->IsPersistent());
    // Find passes over hidden objects, so the host has to be reached through Host().
    EXPECT_EQ(Platform::SceneObject::Find("ModelManager"), nullptr);  // hidden
}

TEST_F(ModelManagerTest, ThreeGroupsStartTwoThenOne) {
    EnterNormal();
    for (const char* sz : {"T1", "T2", "T3"}) models->AsyncLoadModel(MODEL_LOAD_TYPE_TERRAIN, sz, {}, Record(sz), "Thing");
    env.Frames(1);
    // At most two groups start in one frame. The limit is on starts and not on loads in flight: a
    // frame later the third starts while the first two are still loading.
    EXPECT_EQ(models->RunListStates(), (std::vector<ASYNC_LOAD_STATE>{STATE_LOADING, STATE_LOADING, STATE_INIT}));
    env.Frames(1);
    EXPECT_EQ(models->RunListStates(), (std::vector<ASYNC_LOAD_STATE>{STATE_LOADING, STATE_LOADING, STATE_LOADING}));
    env.Frames(8);
    EXPECT_EQ(m_lstDone.size(), 3u);
    EXPECT_EQ(models->RunListSize(), 0u);
}

TEST_F(ModelManagerTest, PriorityMovesGroupToFront) {
    EnterNormal();
    models->AsyncLoadModel(MODEL_LOAD_TYPE_TERRAIN, "T1", {}, Record("t1"), "Thing");
    models->AsyncLoadModel(MODEL_LOAD_TYPE_TERRAIN, "T2", {}, Record("t2"), "Thing");
    // The last argument asks for priority, so the run list becomes T3, T1, T2 although T3 was
    // requested last.
    models->AsyncLoadModel(MODEL_LOAD_TYPE_TERRAIN, "T3", {}, Record("t3"), "Thing", -1, true);
    env.Frames(1);
    // These states would look the same without priority, since they do not name the groups. The
    // completion order at the end shows that T2 was the one left waiting.
    EXPECT_EQ(models->RunListStates(), (std::vector<ASYNC_LOAD_STATE>{STATE_LOADING, STATE_LOADING, STATE_INIT}));
    EXPECT_TRUE(AssetBundle::OpenCount("terrain/t3.bin") == 0);
    env.Frames(8);
    ASSERT_EQ(m_lstDone.size(), 3u);
    EXPECT_EQ(m_lstDone.back().strTag, "t2");  // started a frame later than t3 and t1
}

TEST_F(ModelManagerTest, RequestsBeforeCommonPhaseWaitForIt) {
    // The list starts with a UTF-8 byte order mark, which must not become part of the first name.
    // The literal is split because C is a hex digit: written in one piece, the last escape would
    // swallow the C of "Common".
    env.WritePackage("android/common.ver", "\xEF\xBB\xBF" "Common/Fonts\nCommon/Icons\n");
    bool bCommonOpenWhenHeroDone = false;
    models->AsyncLoadModel(MODEL_LOAD_TYPE_CHARACTER, "Hero", {},
                           [&](const std::shared_ptr<ModelLoad>&, const std::shared_ptr<AssetBundleInfo>& ab,
                               const std::shared_ptr<Platform::Asset>&) {
                               bCommonOpenWhenHeroDone = ab && AssetBundle::IsLoaded("common/fonts.bin") &&
                                                         AssetBundle::IsLoaded("common/icons.bin");
                           });
    // Before the common phase a request is parked in the wait list instead of the run list.
    EXPECT_EQ(models->WaitListSize(), 1u);
    env.Frames(5);
    EXPECT_EQ(AssetBundle::OpenCount("character/hero.bin"), 0);  // nothing moves before the common phase
    EnterNormal();
    env.Frames(8);
    EXPECT_TRUE(bCommonOpenWhenHeroDone);
    EXPECT_EQ(models->UseCount("common/fonts.bin", true), 1);
    EXPECT_EQ(models->UseCount("shader/shader.bin", true), 1);
    // The flag picks the count table: true for uses taken in the common phase, false for later
    // ones. Hero was requested before the phase but served after it, so its use belongs to the
    // second table.
    EXPECT_EQ(models->UseCount("character/hero.bin", false), 1);
}

TEST_F(ModelManagerTest, MissingOrEmptyCommonListEndsPhaseAfterShaders) {
    struct Case { const char* szName; const char* szList; };
    TestSupport::LogCapture log;  // the listed bundle that is not there fails, and counts as done
    for (const Case& c : {Case{"missing", nullptr}, Case{"empty", ""}, Case{"blank lines", "\n\n"},
                          Case{"listed bundle missing", "Common/Gone\n"}}) {
        SCOPED_TRACE(c.szName);
        // Dropping the common resources as well makes each case run the whole phase again, shader
        // load included, on the same manager.
        models->Cleanup(true);
        // Takes away the list the previous case wrote. Removing a file that is not there is no
        // error, so the first case passes through here too.
        std::filesystem::remove(env.PackagePath() + "/assets/android/common.ver");
        // A null list leaves the file absent, while an empty string writes a file with nothing in
        // it; the two are separate cases.
        if (c.szList) env.WritePackage("android/common.ver", c.szList);
        models->LoadCommonRes();
        EXPECT_EQ(models->State(), STATE_LOADCOMMON);
        for (int i = 0; i < 20 && models->State() != STATE_LOADNORMAL; ++i) env.Frames(1);
        EXPECT_EQ(models->State(), STATE_LOADNORMAL);
        EXPECT_TRUE(ShaderMgr::Instance().IsReady());
        EXPECT_EQ(models->RunListSize(), 0u);
    }
}

// The run's figure counts the common bundles that loaded: a listed one that is missing, or whose
// bundle lacks the asset of its name, ends its part of the phase without being counted.
TEST_F(ModelManagerTest, RunReportCountsOnlyCommonBundlesThatLoaded) {
    TestSupport::LogCapture log;
    // Replaces the fixture's fonts.bin with one whose prefab matches the listed name, so
    // Common/Fonts is the one entry of the three that can succeed.
    env.WritePackageBundle("android/model/common/fonts.bin", BundleWriter("common/fonts.bin").AddPrefab("Fonts"));
    env.WritePackage("android/common.ver", "Common/Fonts\nCommon/Gone\nCommon/Icons\n");  // icons.bin holds "Thing"
    // The report is a shared instance that may already hold counts from earlier loads, so only the
    // difference is checked.
    const int nBefore = RunReport::Instance().Counted("common bundle loaded");
    EnterNormal();
    EXPECT_EQ(RunReport::Instance().Counted("common bundle loaded") - nBefore, 1);
    EXPECT_TRUE(log.Contains("assetBundle assetname is null! Common/Icons"));
    EXPECT_EQ(models->UseCount("common/fonts.bin", true), 1);
    EXPECT_EQ(models->UseCount("common/gone.bin", true), 0);
}

TEST_F(ModelManagerTest, SameAssetRequestsCompleteTogetherNewestFirst) {
    EnterNormal();
    models->AsyncLoadModel(MODEL_LOAD_TYPE_CHARACTER, "Hero", {}, Record("first"));
    models->AsyncLoadModel(MODEL_LOAD_TYPE_CHARACTER, "Hero", {}, Record("other"), "HeroB");
    // "x/Hero" is cut down to "Hero", so this request asks for the same asset as the first one.
    models->AsyncLoadModel(MODEL_LOAD_TYPE_CHARACTER, "Hero", {}, Record("second"), "x/Hero");
    env.Frames(10);
    // One pass serves every request for one asset name, newest first. The pass for Hero takes
    // "second" and then "first"; HeroB, though requested between them, waits for the next pass.
    ASSERT_EQ(Tags(), (std::vector<std::string>{"second", "first", "other"}));
    EXPECT_EQ(m_lstDone[0].nFrame, m_lstDone[1].nFrame);
    EXPECT_GT(m_lstDone[2].nFrame, m_lstDone[1].nFrame);  // another name: the next pass
    EXPECT_EQ(AssetBundle::OpenCount("character/hero.bin"), 1);
    // Three requests were served but the group loaded once, so one use is counted.
    EXPECT_EQ(models->UseCount("character/hero.bin", false), 1);
}

TEST_F(ModelManagerTest, RequestJoiningWhileServingNeedsNoSecondOpen) {
    EnterNormal();
    models->AsyncLoadModel(MODEL_LOAD_TYPE_CHARACTER, "Hero", {},
                           [&](const std::shared_ptr<ModelLoad>&, const std::shared_ptr<AssetBundleInfo>&,
                               const std::shared_ptr<Platform::Asset>&) {
                               m_lstDone.push_back({"hero", Platform::Time::frameCount(), true, true});
                               // Made from inside a completion, while the group is still being
                               // served. The group must accept a new request at that moment and
                               // serve it from the bundle already open; a fresh load would show
                               // below as a second open and a second use.
                               models->AsyncLoadModel(MODEL_LOAD_TYPE_CHARACTER, "Hero", {}, Record("late"), "Notes");
                           });
    env.Frames(10);
    EXPECT_EQ(Tags(), (std::vector<std::string>{"hero", "late"}));
    EXPECT_EQ(AssetBundle::OpenCount("character/hero.bin"), 1);
    EXPECT_EQ(models->UseCount("character/hero.bin", false), 1);
}

TEST_F(ModelManagerTest, WholeBundleRequestGetsBundleAndNoAssetAFrameAfterOpen) {
    EnterNormal();
    int64_t nOpenFrame = -1;
    models->AsyncLoadBundle("effect/fx.bin", {}, Record("fx"));
    for (int i = 0; i < 10 && m_lstDone.empty(); ++i) {
        env.Frames(1);
        // Notes the first frame after which the bundle is seen open. The loop ends with the
        // completion, so a completion in the opening frame itself would give equal frames and fail
        // the last check.
        if (nOpenFrame < 0 && AssetBundle::IsLoaded("effect/fx.bin")) nOpenFrame = Platform::Time::frameCount();
    }
    ASSERT_EQ(m_lstDone.size(), 1u);
    EXPECT_TRUE(m_lstDone[0].bInfo);
    EXPECT_FALSE(m_lstDone[0].bAsset);
    EXPECT_EQ(m_lstDone[0].nFrame, nOpenFrame + 1);
}

TEST_F(ModelManagerTest, ReleaseWaitsWhileGroupIsListed) {
    EnterNormal();
    auto Give = [&](const std::string& strTag) {
        return [this, strTag](const std::shared_ptr<ModelLoad>& pLoad, const std::shared_ptr<AssetBundleInfo>&,
                              const std::shared_ptr<Platform::Asset>&) {
            m_lstDone.push_back({strTag, Platform::Time::frameCount(), true, true});
            // Gives the use back inside the completion, the earliest moment a receiver can, while
            // other requests of the group may still be unserved.
            models->ClearModel(pLoad->strAssetBundle);
        };
    };
    models->AsyncLoadModel(MODEL_LOAD_TYPE_CHARACTER, "Hero", {}, Give("a"));
    models->AsyncLoadModel(MODEL_LOAD_TYPE_CHARACTER, "Hero", {}, Give("b"), "HeroB");
    // Stops right after "a" is served. From here each single frame matters: the next one holds the
    // release and then serves "b", and the one after that applies both give-backs and closes the
    // bundle.
    for (int i = 0; i < 10 && m_lstDone.empty(); ++i) env.Frames(1);
    ASSERT_EQ(m_lstDone.size(), 1u);
    EXPECT_TRUE(models->IsModelLoading("character/hero.bin"));  // still serving HeroB
    EXPECT_EQ(models->PendingReleaseCount("character/hero.bin"), 1);
    env.Frames(1);  // HeroB is served after this frame's release step, which had to hold
    EXPECT_EQ(m_lstDone.size(), 2u);
    EXPECT_FALSE(models->IsModelLoading("character/hero.bin"));
    // Two give-backs are pending though the group took one use, because each receiver gives back
    // for itself.
    EXPECT_EQ(models->PendingReleaseCount("character/hero.bin"), 2);
    EXPECT_TRUE(AssetBundle::IsLoaded("character/hero.bin"));
    env.Frames(1);
    EXPECT_EQ(models->PendingReleaseCount("character/hero.bin"), 0);
    EXPECT_FALSE(AssetBundle::IsLoaded("character/hero.bin"));
    EXPECT_FALSE(AssetBundle::IsLoaded("shared.bin"));  // its dependency went with it
}

TEST_F(ModelManagerTest, UsesAreGivenBackAsOftenAsTaken) {
    struct Case { const char* szName; int nGroups; int nRequestsPerGroup; bool bApart; };
    EnterNormal();
    // The rows differ in how give-backs compare with uses. Two groups of one take 2 uses and get 2
    // back, in one frame or in two; one group of three takes 1 use and gets 3 back in the same
    // frame, and the count must stop at 0.
    for (const Case& c : {Case{"two group loads", 2, 1, false}, Case{"one group of three", 1, 3, false},
                          Case{"two group loads given back in separate frames", 2, 1, true}}) {
        SCOPED_TRACE(c.szName);
        m_lstDone.clear();
        for (int g = 0; g < c.nGroups; ++g) {
            for (int r = 0; r < c.nRequestsPerGroup; ++r)
                models->AsyncLoadModel(MODEL_LOAD_TYPE_EFFECT, "Fx", {}, Record("fx"), "Thing");
            // Waits until the group has left the run list. Otherwise the next round's request
            // would join it and no second use would be taken.
            for (int i = 0; i < 10 && models->IsModelLoading("effect/fx.bin"); ++i) env.Frames(1);
        }
        ASSERT_EQ(m_lstDone.size(), static_cast<size_t>(c.nGroups * c.nRequestsPerGroup));
        EXPECT_EQ(models->UseCount("effect/fx.bin", false), c.nGroups);
        EXPECT_EQ(Count("effect/fx.bin"), c.nGroups);
        // Gives back once per completion, not once per use, as separate receivers would: three
        // times in the case of one group of three.
        for (size_t i = 0; i < m_lstDone.size(); ++i) {
            models->ClearModel("effect/fx.bin");
            if (c.bApart) env.Frames(1);
        }
        // ClearModel only notes the give-back; the release step of a following frame applies it.
        env.Frames(1);
        EXPECT_EQ(models->UseCount("effect/fx.bin", false), 0);
        for (const char* sz : {"effect/fx.bin", "shared.bin"}) {
            SCOPED_TRACE(sz);
            EXPECT_FALSE(AssetBundle::IsLoaded(sz));
            // Checked beside IsLoaded because the cache entry and the platform bundle could go out
            // of step. Both must be gone before the next case, which starts its counts from zero
            // on the same manager.
            EXPECT_FALSE(AssetBundleCache::InCache(sz));
        }
    }
}

TEST_F(ModelManagerTest, PartialGiveBackKeepsBundleOpen) {
    EnterNormal();
    for (int g = 0; g < 2; ++g) {
        models->AsyncLoadModel(MODEL_LOAD_TYPE_EFFECT, "Fx", {}, Record("fx"), "Thing");
        for (int i = 0; i < 10 && models->IsModelLoading("effect/fx.bin"); ++i) env.Frames(1);
    }
    // Two group loads took two uses and one is given back, so the count goes from 2 to 1 and the
    // bundle must not close.
    models->ClearModel("effect/fx.bin");
    env.Frames(1);
    EXPECT_EQ(models->UseCount("effect/fx.bin", false), 1);
    EXPECT_TRUE(AssetBundle::IsLoaded("effect/fx.bin"));
}

TEST_F(ModelManagerTest, ReleaseOfUnknownBundleIsDropped) {
    EnterNormal();
    models->ClearModel("nothing.bin");
    env.Frames(1);
    // The entry must not stay pending, or each later release step would meet a bundle that has
    // nothing to release.
    EXPECT_EQ(models->PendingReleaseCount("nothing.bin"), 0);
}

TEST_F(ModelManagerTest, BundleThatFailsFailsItsGroupAndALaterRequestTriesAgain) {
    EnterNormal();
    TestSupport::LogCapture log;
    models->AsyncLoadModel(MODEL_LOAD_TYPE_MAPELEMENT, "Tree", {}, Record("a"));
    models->AsyncLoadModel(MODEL_LOAD_TYPE_MAPELEMENT, "Tree", {}, Record("b"));
    env.Frames(6);
    // When the bundle itself fails, the requests complete in the order they were made, not newest
    // first as when an asset is delivered.
    ASSERT_EQ(Tags(), (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(m_lstDone[0].bInfo);
    EXPECT_FALSE(m_lstDone[1].bAsset);
    EXPECT_EQ(models->RunListSize(), 0u);
    // A failed open takes no use, so receivers of a null result have nothing to give back.
    EXPECT_EQ(models->UseCount("mapelements/tree.bin", false), 0);
    // The bundle appears only now. The third request can succeed only if the failure was not
    // remembered and the file is looked for again.
    env.WritePackageBundle("android/model/mapelements/tree.bin", BundleWriter("mapelements/tree.bin").AddPrefab("Tree"));
    models->AsyncLoadModel(MODEL_LOAD_TYPE_MAPELEMENT, "Tree", {}, Record("c"));
    env.Frames(6);
    ASSERT_EQ(m_lstDone.size(), 3u);
    EXPECT_TRUE(m_lstDone[2].bAsset);
}

TEST_F(ModelManagerTest, MissingAssetFailsOnlyThatName) {
    EnterNormal();
    TestSupport::LogCapture log;
    models->AsyncLoadModel(MODEL_LOAD_TYPE_CHARACTER, "Hero", {}, Record("missing"), "Nope");
    models->AsyncLoadModel(MODEL_LOAD_TYPE_CHARACTER, "Hero", {}, Record("hero"));
    env.Frames(10);
    ASSERT_EQ(Tags(), (std::vector<std::string>{"missing", "hero"}));
    // The info is null too, although the bundle did open: a receiver sees a missing asset the same
    // way as a missing bundle.
    EXPECT_FALSE(m_lstDone[0].bInfo);
    EXPECT_TRUE(m_lstDone[1].bAsset);
    EXPECT_TRUE(log.Contains("assetBundle assetname is null! Nope"));
    EXPECT_EQ(models->UseCount("character/hero.bin", false), 1);
}

TEST_F(ModelManagerTest, CompletionOfAGoneReceiverIsDropped) {
    EnterNormal();
    auto pReceiver = std::make_shared<int>(1);
    models->AsyncLoadModel(MODEL_LOAD_TYPE_CHARACTER, "Hero", {}, Record("gone"), "", -1, false, false, pReceiver);
    models->AsyncLoadModel(MODEL_LOAD_TYPE_CHARACTER, "Hero", {}, Record("kept"), "Notes");
    // The receiver goes before any frame has run, so the request is already queued when its owner
    // dies. The request must not keep the receiver alive, or "gone" would still be delivered.
    pReceiver.reset();
    env.Frames(10);
    EXPECT_EQ(Tags(), (std::vector<std::string>{"kept"}));
}

TEST_F(ModelManagerTest, CleanupReleasesTakenAndPartlyOpenedBundles) {
    EnterNormal();
    models->AsyncLoadModel(MODEL_LOAD_TYPE_EFFECT, "Fx", {}, Record("fx"), "Thing");
    for (int i = 0; i < 10 && m_lstDone.empty(); ++i) env.Frames(1);
    ASSERT_EQ(m_lstDone.size(), 1u);  // taken, never given back
    models->AsyncLoadModel(MODEL_LOAD_TYPE_CHARACTER, "Hero", {}, Record("hero"));
    env.Frames(2);                    // its dependency is open, the bundle on its way
    EXPECT_TRUE(AssetBundle::IsLoaded("shared.bin"));
    models->Cleanup(false);
    // Gives the platform open that was in flight time to land. It has no taker by then and must be
    // closed again, not left loaded.
    env.Frames(4);
    // Hero's completion does not come after the cleanup; its request was dropped along with its
    // group.
    EXPECT_EQ(Tags(), (std::vector<std::string>{"fx"}));
    for (const char* sz : {"effect/fx.bin", "character/hero.bin", "shared.bin"}) {
        SCOPED_TRACE(sz);
        EXPECT_FALSE(AssetBundle::IsLoaded(sz));
        EXPECT_FALSE(AssetBundleCache::InCache(sz));
    }
    EXPECT_TRUE(AssetBundle::IsLoaded("shader/shader.bin"));  // common resources stay
    EXPECT_EQ(Platform::Resources::UnloadUnusedAssetsCount(), 1);
    models->Cleanup(true);
    EXPECT_TRUE(AssetBundle::LoadedBundleNames().empty());
}

TEST_F(ModelManagerTest, SyncInterfacePackageBelongsToCaller) {
    auto pBundle = models->SyncLoadBundleUI(MODEL_LOAD_TYPE_UILANG, "EN");
    ASSERT_NE(pBundle, nullptr);
    EXPECT_NE(pBundle->LoadAsset("en"), nullptr);
    // Neither the package nor its dependency enters the cache, and no use is counted, so the
    // manager will not close the package. The caller has to unload it, as is done below.
    EXPECT_FALSE(AssetBundleCache::InCache("uilang/en.ui"));
    EXPECT_FALSE(AssetBundleCache::InCache("uifont.ui"));
    EXPECT_EQ(models->UseCount("uilang/en.ui", true), 0);
    pBundle->Unload(true);
    TestSupport::LogCapture log;
    EXPECT_EQ(models->SyncLoadBundleUI(MODEL_LOAD_TYPE_UIPANEL, "Missing"), nullptr);
    EXPECT_TRUE(log.Contains("ui assetBundle bundle is null!: Missing"));
    EXPECT_TRUE(AssetBundleCache::CachedNames().empty() ||
                !AssetBundleCache::InCache("uipanel/missing.ui"));
}

TEST_F(ModelManagerTest, SyncModelLoadsAtOnceAndCountsAUse) {
    // Returns the asset in the same call, with no frame run and no common phase started.
    auto pAsset = models->SyncLoadModel(MODEL_LOAD_TYPE_CHARACTER, "Hero");
    ASSERT_NE(pAsset, nullptr);
    EXPECT_EQ(models->UseCount("character/hero.bin", true), 1);  // taken during the common phase
    TestSupport::LogCapture log;
    EXPECT_EQ(models->SyncLoadModel(MODEL_LOAD_TYPE_EFFECT, "Nothing"), nullptr);
    size_t nBundleLines = 0;
    // Lines are counted by exact text because this one failing call logs the message twice, which
    // Contains could not show. The synchronous path's message has two spaces after the exclamation
    // mark, the asynchronous one has one.
    for (const auto& line : log.Lines())
        if (line.strText == "assetBundle bundle is null!  effect/nothing.bin") ++nBundleLines;
    EXPECT_EQ(nBundleLines, 2u);
    log.Clear();
    // A bundle that opens but holds no asset of the requested name, which leads to the other error
    // message.
    env.WritePackageBundle("android/model/lonely.bin", BundleWriter("lonely.bin").AddText("Other", "o"));
    EXPECT_EQ(models->SyncLoadModel(MODEL_LOAD_TYPE_NONE, "Lonely"), nullptr);
    EXPECT_TRUE(log.Contains("assetBundle assetname is null!  Lonely"));
}

// -- shader manager --

TEST_F(ModelManagerTest, ShaderPreloadStoresPinsAndWarmsUp) {
    EnterNormal();
    ShaderMgr& shaders = ShaderMgr::Instance();
    EXPECT_TRUE(shaders.IsReady());
    ASSERT_NE(shaders.PinnedBundle(), nullptr);
    EXPECT_TRUE(shaders.PinnedBundle()->bDoNotRelease);
    auto pGlow = ShaderMgr::Find("Custom/Glow");
    ASSERT_NE(pGlow, nullptr);
    EXPECT_EQ(pGlow->name(), "Custom/Glow");
    auto pVariants = shaders.PinnedBundle()->assetBundle->LoadAsset<Platform::ShaderVariantCollection>("variants");
    ASSERT_NE(pVariants, nullptr);
    // The collection has to be warmed by the preload itself, since nothing in this test asks for
    // it.
    EXPECT_TRUE(pVariants->isWarmedUp());
    // A release to 0 keeps the pinned bundle open.
    AssetBundleCache::UnloadAssetBundle("shader/shader.bin");
    EXPECT_TRUE(AssetBundle::IsLoaded("shader/shader.bin"));
}

TEST_F(ModelManagerTest, SecondPrecacheWhileLoadingReportsNothingYet) {
    env.WritePackage("android/common.ver", "Common/Fonts\n");
    models->LoadCommonRes();
    // Calling again while the first load is under way must neither report ready early nor queue a
    // second load. The single open and the single run list entry below show both.
    ShaderMgr::Instance().Precache();  // the load is only queued
    EXPECT_FALSE(ShaderMgr::Instance().IsReady());
    EXPECT_EQ(models->RunListSize(), 1u);  // just the shader group: the common list is not read yet
    for (int i = 0; i < 20 && models->State() != STATE_LOADNORMAL; ++i) env.Frames(1);
    EXPECT_EQ(AssetBundle::OpenCount("shader/shader.bin"), 1);
    EXPECT_EQ(models->UseCount("common/fonts.bin", true), 1);
    // Done: the next Precache reports at once and loads nothing.
    ShaderMgr::Instance().Precache();
    EXPECT_EQ(AssetBundle::OpenCount("shader/shader.bin"), 1);
}

TEST_F(ModelManagerTest, ShaderLookupFallsBackAndLogsEveryMiss) {
    ShaderMgr& shaders = ShaderMgr::Instance();
    auto pStandard = shaders.GetShader("Standard");  // found by the platform
    ASSERT_NE(pStandard, nullptr);
    // A shader found by the platform is stored in the table, so the next look-up returns the same
    // object and the count stays at 1.
    EXPECT_EQ(shaders.ShaderCount(), 1u);
    EXPECT_EQ(shaders.GetShader("Standard"), pStandard);
    TestSupport::LogCapture log;
    EXPECT_EQ(shaders.GetShader("Nope/Missing"), Platform::Shader::Fallback());
    EXPECT_EQ(shaders.GetShader("Nope/Missing"), Platform::Shader::Fallback());
    // Misses are not stored: two look-ups of the same name give two log lines, and the fallback
    // does not enter the table under that name.
    EXPECT_EQ(log.Count(), 2u);
    EXPECT_TRUE(log.Contains("Shader Not Find,Name:Nope/Missing"));
    EXPECT_EQ(shaders.ShaderCount(), 1u);
}

TEST_F(ModelManagerTest, ShaderTableOutlivesCleanup) {
    EnterNormal();
    auto pArrow = ShaderMgr::Find("Map/Arrow");
    models->Cleanup(true);
    EXPECT_FALSE(ShaderMgr::Instance().IsLoaded());
    EXPECT_FALSE(AssetBundle::IsLoaded("shader/shader.bin"));
    // The table holds its own handles, so closing the bundle does not take the shaders from those
    // who look them up.
    EXPECT_EQ(ShaderMgr::Find("Map/Arrow"), pArrow);
    // The next common phase loads the bundle again.
    EnterNormal();
    // The open count runs on across cleanups: one open in each common phase makes 2.
    EXPECT_EQ(AssetBundle::OpenCount("shader/shader.bin"), 2);
}

TEST_F(ModelManagerTest, MissingShaderBundleStillEndsShaderStep) {
    // Removed after SetUp wrote it but before the common phase asks for it, so the load fails. The
    // shader step must still report its end, or EnterNormal would run out of frames.
    std::filesystem::remove(env.PackagePath() + "/assets/android/model/shader/shader.bin");
    TestSupport::LogCapture log;
    EnterNormal();
    EXPECT_TRUE(ShaderMgr::Instance().IsReady());
    // Ready means only that the step is over; with no bundle loaded there is nothing to pin, so
    // users of the pinned bundle have to expect null.
    EXPECT_EQ(ShaderMgr::Instance().PinnedBundle(), nullptr);
    EXPECT_TRUE(log.Contains("Shader Not Find,Name:Map/Arrow"));
}

}  // namespace
