/*
 * Drives the texture loader's request queue and cache by hand, with bundles written by the test
 * and a clock the test moves. Setting a url on a control queues a request, a check starts reads,
 * and a frame lets the reads land and answer the controls. Because these are separate steps, a
 * test can stop between them and change a control while its image is still loading. Some tests
 * skip the queue and load at once through SyncLoadUIRes. Each test gets a fresh environment and
 * loader from the fixture.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Asset.h"
#include "platform/engine/AssetBundle.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/uikit/DisplayObject.h"
#include "ui/UIGLoaderManager.h"
#include "support/LogCapture.h"
#include "support/ResourceEnv.h"
#include "ui/UIGLoader.h"

using namespace Engine;
using Morvane::UI::UIGLoader;
using Platform::BundleWriter;
using State = Platform::UI::GLoader::State;

namespace {

// Image "icons/<name>.png" lives in "android/res/icons/<name>.bin" with the texture "<name>".
std::string Url(const std::string& strName) { return "icons/" + strName + ".png"; }
std::string Path(const std::string& strName) { return "android/res/icons/" + strName + ".bin"; }

class UIGLoaderManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* sz : {"a", "b", "c", "d", "e", "h", "v"}) Image(sz);
        // A bundle without the texture its name asks for.
        env.WritePackageBundle(Path("empty"), BundleWriter("icons/empty.bin").AddText("note", "no image"));
        // The check timer counts from its start; a start at the clock's zero would count from 1 s.
        Platform::Time::AdvanceRealtime(1.0);
        textures = std::make_shared<UIGLoaderManager>();
        textures->Init();
    }
    void TearDown() override { textures->Dispose(); }

    // Writing the same name again replaces the bundle, which is how a test can turn "empty" from a
    // bundle without a texture into a good one.
    void Image(const std::string& strName, int nWidth = 32, int nHeight = 16) {
        env.WritePackageBundle(Path(strName), BundleWriter("icons/" + strName + ".bin").AddTexture(strName, nWidth, nHeight));
    }
    // The caller has to hold the returned pointer for as long as the control should live; letting
    // it go frees the control while its request may still be queued.
    static std::shared_ptr<UIGLoader> Control(bool bVisible = true) {
        auto p = std::make_shared<UIGLoader>();
        p->SetVisible(bVisible);
        return p;
    }
    // What the toolkit does when a control's url changes: the control asks through the queue.
    static void Ask(const std::shared_ptr<UIGLoader>& p, const std::string& strName, bool bSave, bool bPriority = false,
                    bool bFixMode = false) {
        // The flags must be set before SetUrl, because the request is made inside that call and
        // takes the flags as they stand then.
        p->save = bSave;
        p->priority = bPriority;
        p->fixMode = bFixMode;
        p->SetUrl(Url(strName));
    }
    // One check of the queue: its interval passes on the real clock, no frame runs (loads in
    // flight stay in flight).
    void Check() {
        // The extra millisecond puts the clock clearly past the interval, so rounding cannot leave
        // a check just short of due.
        Platform::Time::AdvanceRealtime(UIGLoaderManager::DEFAULT_LOAD_TIME + 0.001);
        textures->Tick(0);
    }
    // Finds the first queued request for an image, or null if there is none. A finished request is
    // dropped by a later check, so a test should look before running that check.
    std::shared_ptr<UIGLoaderLoad> Request(const std::string& strName) const {
        for (const auto& p : textures->Queue())
            if (p->strPath == Path(strName)) return p;
        return nullptr;
    }
    // Lists started requests in queue order. A started one stays listed until it leaves the queue,
    // so the result grows over several checks when no frame runs between them.
    std::vector<std::string> StartedPaths() const {
        std::vector<std::string> lst;
        for (const auto& p : textures->Queue())
            if (p->bRun) lst.push_back(p->strPath);
        return lst;
    }
    // An absent texture gives an empty string, so a control that shows nothing fails a comparison
    // instead of crashing the test.
    static std::string Shown(const UIGLoader& l) {
        return l.texture() && l.texture()->nativeTexture() ? l.texture()->nativeTexture()->name() : "";
    }

    TestSupport::ResourceEnv env;
    std::shared_ptr<UIGLoaderManager> textures;
};

TEST_F(UIGLoaderManagerTest, HiddenControlWaitsFortyChecksWhileAVisibleOneIsQueued) {
    auto pVisible = Control(true);
    auto pHidden = Control(false);
    Ask(pVisible, "v", true);
    Ask(pHidden, "h", true);
    // No frame runs in this loop, so "v" starts but never finishes and a visible control stays in
    // the queue. Each check passed over adds one to the weight of "h": after 40 checks it equals
    // the maximum, and only going beyond it lets the request start.
    for (int i = 0; i < UIGLoaderManager::MAX_QUEUE_WEIGHT; ++i) Check();
    EXPECT_TRUE(Request("v")->bRun);
    EXPECT_FALSE(Request("h")->bRun);
    EXPECT_EQ(Request("h")->nQueueWeight, UIGLoaderManager::MAX_QUEUE_WEIGHT);
    Check();  // the 41st
    EXPECT_TRUE(Request("h")->bRun);
}

TEST_F(UIGLoaderManagerTest, HiddenControlIsServedAtOnceWhenNoQueuedControlIsVisible) {
    auto pHidden = Control(false);
    pHidden->SetUrl(Url("h"));  // through the control: queued, as its syncLoad is off
    ASSERT_TRUE(Request("h"));
    Check();
    EXPECT_TRUE(Request("h")->bRun);
    env.Frames(1);
    EXPECT_EQ(pHidden->state(), State::Loaded);
    EXPECT_EQ(Shown(*pHidden), "h");
}

TEST_F(UIGLoaderManagerTest, AtMostThreeCacheableLoadsStartPerCheck) {
    std::vector<std::shared_ptr<UIGLoader>> lst;
    for (const char* sz : {"a", "b", "c", "d"}) {
        lst.push_back(Control());
        Ask(lst.back(), sz, true);
    }
    Check();
    EXPECT_EQ(StartedPaths(), (std::vector<std::string>{Path("a"), Path("b"), Path("c")}));
    // The limit is on starts per check, not on reads in flight: "a" to "c" are still loading here,
    // yet "d" starts too, which makes 3 + 1 = 4.
    Check();
    EXPECT_EQ(StartedPaths().size(), 4u);
    env.Frames(1);
    for (const auto& p : lst) EXPECT_EQ(p->state(), State::Loaded);
    EXPECT_EQ(textures->CachedPaths().size(), 4u);
}

TEST_F(UIGLoaderManagerTest, RequestKeptOutOfTheCacheHoldsBackTheQueueUntilDone) {
    auto pFirst = Control();
    auto pSecond = Control();
    Ask(pFirst, "a", false);
    Ask(pSecond, "b", true);
    // Three checks would be plenty to start "b" if nothing held it back; "a" stays in flight
    // because no frame runs.
    for (int i = 0; i < 3; ++i) Check();
    EXPECT_EQ(StartedPaths(), (std::vector<std::string>{Path("a")}));
    env.Frames(1);  // the first load completes
    EXPECT_EQ(pFirst->state(), State::Loaded);
    Check();
    // A single check both drops the finished "a" and starts "b", so the hold ends without a wasted
    // interval.
    EXPECT_EQ(StartedPaths(), (std::vector<std::string>{Path("b")}));
    EXPECT_TRUE(textures->CachedPaths().empty());  // the first was not to be kept
}

TEST_F(UIGLoaderManagerTest, FullCacheEvictsTheFirstEntryAskedForLessOften) {
    for (int i = 0; i < 62; ++i) Image(std::string("n").append(std::to_string(i)));
    auto p = Control();
    // Fills the cache to its limit of 60, each image asked for once. All hit counts are therefore
    // 1 and the order is n0 to n59.
    for (int i = 0; i < 60; ++i) textures->SyncLoadUIRes(p, Url(std::string("n").append(std::to_string(i))), false, false, true);
    ASSERT_EQ(textures->CachedPaths().size(), 60u);

    textures->SyncLoadUIRes(p, Url("n60"), false, false, true);  // asked once: outranks nobody
    EXPECT_FALSE(textures->Cached(Path("n60")));
    EXPECT_EQ(textures->CachedPaths().front(), Path("n0"));
    // The second request raises n60 to 2 hits. The scan from the front finds n0 with 1, which is
    // fewer, and n60 goes into that slot, so n1 stays second. On the first request it was 1
    // against 1, and a tie evicts nothing.
    textures->SyncLoadUIRes(p, Url("n60"), false, false, true);  // twice: takes the first one's place
    EXPECT_EQ(textures->CachedPaths().size(), 60u);
    EXPECT_EQ(textures->CachedPaths().front(), Path("n60"));
    EXPECT_EQ(textures->CachedPaths()[1], Path("n1"));
    EXPECT_FALSE(textures->Cached(Path("n0")));

    // With one hit, n61 beats neither n60 with 2 nor the others with 1, so it is read but not
    // kept.
    textures->SyncLoadUIRes(p, Url("n61"), false, false, true);
    EXPECT_FALSE(textures->Cached(Path("n61")));
    EXPECT_EQ(textures->HitCount(Path("n60")), 2);
}

TEST_F(UIGLoaderManagerTest, ControlAskingAgainKeepsOneRequestAtTheFrontWithPriority) {
    auto pOther = Control();
    auto pControl = Control();
    Ask(pOther, "a", true);
    Ask(pControl, "b", true);
    // The control's request for "b" is rewritten to "c" instead of a second one being added, so
    // the count stays at 2. Priority moves it ahead of "a", and the flags of the later call
    // replace the earlier ones.
    Ask(pControl, "c", false, true, true);
    ASSERT_EQ(textures->Queue().size(), 2u);
    EXPECT_EQ(textures->Queue().front()->strPath, Path("c"));
    EXPECT_EQ(textures->Queue().front()->strName, "c");
    EXPECT_FALSE(textures->Queue().front()->bSave);
    EXPECT_TRUE(textures->Queue().front()->bFixMode);
    EXPECT_EQ(textures->Queue().back()->strPath, Path("a"));
}

TEST_F(UIGLoaderManagerTest, StaleRefillNeitherAnswersTheNewImageNorCachesUnderItsPath) {
    auto pControl = Control();
    Ask(pControl, "a", true);
    Check();
    ASSERT_TRUE(Request("a")->bRun);
    // The control's one request now points to "b" while a read for "a" is under way. When that
    // read lands, its path no longer matches, so it may fill the cache but must not finish the
    // request.
    Ask(pControl, "b", true);  // while "a" loads
    env.Frames(1);  // "a" lands
    EXPECT_EQ(pControl->state(), State::Loading);
    ASSERT_TRUE(Request("b"));
    EXPECT_FALSE(Request("b")->bDone);
    EXPECT_TRUE(textures->Cached(Path("a")));  // under the path it was read for
    EXPECT_FALSE(textures->Cached(Path("b")));
    // "b" needs its own check and frame, since the landing of "a" only freed the request to be
    // started again.
    Check();
    env.Frames(1);
    EXPECT_EQ(pControl->state(), State::Loaded);
    EXPECT_EQ(Shown(*pControl), "b");
    EXPECT_EQ(textures->Cached(Path("b"))->name(), "b");
}

TEST_F(UIGLoaderManagerTest, MissingTextureFailsAndIsNeverCached) {
    TestSupport::LogCapture log;
    auto pControl = Control();
    Ask(pControl, "empty", true);
    Check();
    env.Frames(1);
    EXPECT_EQ(pControl->state(), State::Failed);
    EXPECT_FALSE(log.Contains("LoadTexture Fail"));  // no texture is not a missing file
    EXPECT_TRUE(textures->CachedPaths().empty());

    Image("empty");  // fixed by a later update: the next request reads it again
    auto pLater = Control();
    // With syncLoad on, the image is read inside SetUrl, so no check or frame is needed before
    // looking at the state.
    pLater->syncLoad = true;
    pLater->save = true;
    pLater->SetUrl(Url("empty"));
    EXPECT_EQ(pLater->state(), State::Loaded);
    EXPECT_TRUE(textures->Cached(Path("empty")));

    // No bundle was written for this name, so the read itself fails, and unlike a bundle without a
    // texture this is logged.
    Ask(pControl, "nothing", true);
    Check();
    env.Frames(1);
    EXPECT_TRUE(log.Contains("LoadTexture Fail: "));
}

TEST_F(UIGLoaderManagerTest, LateAnswerForADisposedOrFreedControlChangesNothing) {
    auto pDisposed = Control();
    auto pFreed = Control();
    pDisposed->save = true;
    pFreed->save = true;
    pDisposed->SetUrl(Url("a"));
    pFreed->SetUrl(Url("b"));
    // Covers two ways for a control to go away: the first is disposed but still held here, the
    // second is destroyed. Both happen before the check, so the reads start with nobody left to
    // answer.
    pDisposed->Dispose();
    pFreed.reset();
    Check();
    env.Frames(1);
    EXPECT_EQ(pDisposed->state(), State::Empty);
    EXPECT_EQ(pDisposed->texture(), nullptr);
    // Both were still loaded, and kept.
    EXPECT_TRUE(textures->Cached(Path("a")));
    EXPECT_TRUE(textures->Cached(Path("b")));
    Check();
    EXPECT_TRUE(textures->Queue().empty());
}

TEST_F(UIGLoaderManagerTest, LoadAtOnceSizesAndFiltersOnlyWhatItReads) {
    auto pFirst = Control();
    textures->SyncLoadUIRes(pFirst, Url("a"), true, true, true);
    EXPECT_TRUE(pFirst->autoSize());
    auto pTexture = textures->Cached(Path("a"));
    ASSERT_TRUE(pTexture);
    EXPECT_EQ(pTexture->filterMode(), Platform::FilterMode::Point);
    EXPECT_EQ(pTexture->wrapMode(), Platform::TextureWrapMode::Clamp);

    auto pSecond = Control();
    // Sizing and filtering belong to the read, so a hit leaves the second control's autoSize off,
    // and the bundle has been opened once for both calls.
    textures->SyncLoadUIRes(pSecond, Url("a"), true, true, true);  // a cache hit
    EXPECT_FALSE(pSecond->autoSize());
    EXPECT_EQ(Platform::AssetBundle::OpenCount("icons/a.bin"), 1);
}

TEST_F(UIGLoaderManagerTest, RefusedPathFailsAtOnce) {
    TestSupport::LogCapture log;
    auto pControl = Control();
    // The path is refused inside SetUrl, so the control fails without a check or a frame and no
    // request is queued.
    pControl->SetUrl("../secret.png");
    EXPECT_EQ(pControl->state(), State::Failed);
    EXPECT_TRUE(textures->Queue().empty());
    EXPECT_TRUE(log.Contains("LoadTexture Fail: ../secret.png"));
}

TEST_F(UIGLoaderManagerTest, DisposeForgetsQueueCacheAndHits) {
    auto pControl = Control();
    // Leaves a cached image with a hit count, and the next lines add a read in flight, so Dispose
    // has something to clear in each place. TearDown calls Dispose again, so a second call must do
    // no harm.
    textures->SyncLoadUIRes(pControl, Url("a"), false, false, true);
    Ask(pControl, "b", true);
    Check();
    textures->Dispose();
    env.Frames(1);  // the load in flight lands after the Dispose
    EXPECT_TRUE(textures->Queue().empty());
    EXPECT_TRUE(textures->CachedPaths().empty());
    EXPECT_EQ(textures->HitCount(Path("a")), 0);
    ASSERT_NE(textures->Host(), nullptr);
    EXPECT_EQ(textures->Host()->gameObject()->name(), "UIGLoaderManager");
}

}  // namespace
