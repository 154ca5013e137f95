/*
 * Exercises counted loading of asset bundles. AssetManager opens a bundle and its manifest
 * dependencies, at once or over frames, and AssetBundleCache holds one counted entry for each;
 * when the last count goes, the bundle closes and hands back the counts on its dependencies. A
 * dependency is counted once for the open life of the bundle that needs it, however many callers
 * open that bundle. The cache is shared by all managers, and env.Frames moves time on, which lets
 * the tests check on which frame an answer comes.
 */
#include <gtest/gtest.h>

#include <any>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/engine/AssetBundle.h"
#include "platform/engine/Component.h"
#include "platform/engine/Time.h"
#include "resources/AssetBundleCache.h"
#include "resources/AssetBundleInfo.h"
#include "resources/AssetManager.h"
#include "support/LogCapture.h"
#include "support/ResourceEnv.h"

using namespace Engine;
using Platform::AssetBundle;
using Platform::BundleWriter;

namespace {

// A model family in the package: a manifest and one bundle per name, each holding a text asset
// named after the bundle's stem in capitals ("a.bin" holds "A").
class AssetManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The shapes matter: d.bin is shared by a, b and e, while p needs q and r and q needs r as
        // well, so r.bin can be held from two sides. d, f and r have no entry of their own.
        const std::map<std::string, std::vector<std::string>> deps = {
            {"a.bin", {"d.bin"}}, {"b.bin", {"d.bin"}}, {"c.bin", {}}, {"e.bin", {"d.bin", "f.bin"}},
            {"p.bin", {"q.bin", "r.bin"}}, {"q.bin", {"r.bin"}}};
        env.WritePackageBundle("android/model/model", BundleWriter("model").AddManifest(deps));
        for (const char* sz : {"a.bin", "b.bin", "c.bin", "d.bin", "e.bin", "f.bin", "p.bin", "q.bin", "r.bin"}) {
            std::string strAsset(1, static_cast<char>(sz[0] - 'a' + 'A'));
            env.WritePackageBundle(std::string("android/model/") + sz, BundleWriter(sz).AddText(strAsset, strAsset));
        }
        // The manager gets only a weak reference to the host whose routines carry the opens over
        // frames, so the host must live as long as answers are expected.
        family = std::make_shared<AssetManager>(env.Host()->Weak(), "android/model/", "model");
        // Init reads the manifest; without it bundles would still open, but no dependencies would
        // be known and the counts below would be wrong.
        family->Init();
        ASSERT_NE(family->Manifest, nullptr);
    }
    // A pinned bundle may drop to -1, so "not cached" needs a value far away from any real count.
    static int Count(const std::string& strName) {
        auto p = AssetBundleCache::GetBundleCache(strName);
        return p ? p->ReferencedCount() : -1000;  // -1000: not cached
    }
    // nFrame starts at -1 because frame 0 is a real answer: a cached bundle is answered before any
    // frame has run.
    struct Answer {
        int nCalls = 0;
        int64_t nFrame = -1;
        std::shared_ptr<AssetBundleInfo> pInfo;
    };
    // The callback keeps a reference to the Answer, which must outlive the open; an Answer that
    // goes out of scope earlier would be written to after its end.
    AssetManager::BundleCallback Record(Answer& a) {
        return [&a](const std::shared_ptr<AssetBundleInfo>& p, const std::any&) {
            ++a.nCalls;
            a.nFrame = Platform::Time::frameCount();
            a.pInfo = p;
        };
    }
    TestSupport::ResourceEnv env;
    std::shared_ptr<AssetManager> family;
};

TEST_F(AssetManagerTest, ReleaseToExactlyZeroUnloads) {
    auto p = family->LoadAssetBundle("c.bin", false);
    ASSERT_NE(p, nullptr);
    // A second open gives the same info object and only raises the count, so it takes two closes
    // to get rid of the bundle.
    EXPECT_EQ(family->LoadAssetBundle("c.bin", false), p);
    EXPECT_EQ(Count("c.bin"), 2);
    family->UnloadAssetBundle("c.bin");
    EXPECT_TRUE(AssetBundle::IsLoaded("c.bin"));
    family->UnloadAssetBundle("c.bin");
    EXPECT_EQ(Count("c.bin"), -1000);
    EXPECT_FALSE(AssetBundle::IsLoaded("c.bin"));
    // Closing once too often must not reach the file again, which the unchanged total of unloads
    // shows.
    const int nUnloads = AssetBundle::UnloadCount();
    family->UnloadAssetBundle("c.bin");  // no longer cached: nothing
    EXPECT_EQ(AssetBundle::UnloadCount(), nUnloads);
}

// A pinned bundle is still counted as usual; the pin only stops it from being closed at zero.
TEST_F(AssetManagerTest, PinnedBundleNeverUnloads) {
    auto p = family->LoadAssetBundle("c.bin", false);
    p->SetDoNotRelease(true);
    family->UnloadAssetBundle("c.bin");
    EXPECT_EQ(Count("c.bin"), 0);
    family->UnloadAssetBundle("c.bin");
    // The count is not held at zero, so an extra close is remembered: the next open takes it from
    // -1 to 0, not to 1.
    EXPECT_EQ(Count("c.bin"), -1);
    EXPECT_TRUE(AssetBundle::IsLoaded("c.bin"));
    EXPECT_EQ(family->LoadAssetBundle("c.bin", false), p);  // counts up again
    EXPECT_EQ(Count("c.bin"), 0);
}

TEST_F(AssetManagerTest, DoNotReleaseTitleMarksMatchingBundles) {
    // The title is matched as part of the bundle name: "b.b" occurs in "b.bin" but not in "c.bin".
    family->DoNotReleaseTitle = "b.b";
    EXPECT_TRUE(family->LoadAssetBundle("b.bin", false)->bDoNotRelease);
    EXPECT_FALSE(family->LoadAssetBundle("c.bin", false)->bDoNotRelease);
    family->DoNotReleaseTitle.clear();
    // d.bin was opened as a dependency of b.bin while the title was set; it does not match the
    // title, and the pin does not spread to it.
    EXPECT_FALSE(AssetBundleCache::GetBundleCache("d.bin")->bDoNotRelease);
}

// Opens a.bin twice and closes it twice, watching d.bin, which nobody opens directly.
TEST_F(AssetManagerTest, DependenciesGoBackWhenBundleReallyCloses) {
    family->LoadAssetBundle("a.bin", false);
    family->LoadAssetBundle("a.bin", false);  // cached: the dependency is not counted again
    EXPECT_EQ(Count("a.bin"), 2);
    EXPECT_EQ(Count("d.bin"), 1);
    family->UnloadAssetBundle("a.bin");
    EXPECT_EQ(Count("d.bin"), 1);  // a is still open and still needs d
    EXPECT_TRUE(AssetBundle::IsLoaded("d.bin"));
    family->UnloadAssetBundle("a.bin");
    EXPECT_FALSE(AssetBundle::IsLoaded("a.bin"));
    EXPECT_FALSE(AssetBundle::IsLoaded("d.bin"));
}

TEST_F(AssetManagerTest, DependencyAlsoOpenedDirectlyKeepsExactCounts) {
    // p needs q and r, q needs r: whichever opens first, at once or over frames, in one frame or
    // apart, and whichever closes first, the other keeps what it needs and nothing stays open.
    for (int nCase = 0; nCase < 32; ++nCase) {
        // Each bit of nCase is one choice, so 0 to 31 covers every mix of the five. Case 13, for
        // example, is 1 + 4 + 8: p over frames, q at once, q opened first, in one frame, and q
        // closed first.
        const bool bAsyncX = nCase & 1, bAsyncY = nCase & 2, bYFirst = nCase & 4, bSameFrame = nCase & 8, bCloseXFirst = nCase & 16;
        SCOPED_TRACE(testing::Message() << (bAsyncX ? "p over frames, " : "p at once, ") << (bAsyncY ? "q over frames, " : "q at once, ")
                                        << (bYFirst ? "q opened first, " : "p opened first, ") << (bSameFrame ? "one frame, " : "apart, ")
                                        << (bCloseXFirst ? "p closed first" : "q closed first"));
        Answer ax, ay;
        auto Open = [&](const char* szName, bool bAsync, Answer& a) {
            if (bAsync) {
                family->LoadAssetBundleAsyn(szName, Record(a), {});
            } else {
                a.pInfo = family->LoadAssetBundle(szName, false);
            }
        };
        if (bYFirst) Open("q.bin", bAsyncY, ay); else Open("p.bin", bAsyncX, ax);
        // Five frames let the first open finish; without them the second one overlaps it while it
        // may still be in flight.
        if (!bSameFrame) env.Frames(5);
        if (bYFirst) Open("p.bin", bAsyncX, ax); else Open("q.bin", bAsyncY, ay);
        env.Frames(5);
        ASSERT_NE(ax.pInfo, nullptr);
        ASSERT_NE(ay.pInfo, nullptr);
        // Only one of the two is given back here, so whatever the other needs has to stay open.
        family->UnloadAssetBundle(bCloseXFirst ? "p.bin" : "q.bin");
        if (bCloseXFirst) {
            EXPECT_TRUE(AssetBundle::IsLoaded("q.bin"));
            EXPECT_TRUE(AssetBundle::IsLoaded("r.bin")) << "q is open and needs r";
        } else {
            // The caller's own count on q is gone, but p still holds q and r as dependencies, so
            // neither may close.
            EXPECT_TRUE(AssetBundle::IsLoaded("p.bin"));
            EXPECT_TRUE(AssetBundle::IsLoaded("q.bin"));
            EXPECT_TRUE(AssetBundle::IsLoaded("r.bin")) << "p is open and needs r";
        }
        family->UnloadAssetBundle(bCloseXFirst ? "q.bin" : "p.bin");
        EXPECT_TRUE(AssetBundle::LoadedBundleNames().empty());
        EXPECT_TRUE(AssetBundleCache::CachedNames().empty());
        // Leave nothing behind for the next case.
        for (const auto& strName : AssetBundleCache::CachedNames()) AssetBundleCache::FreeBundle(strName);
        AssetBundleCache::ClearDepend();
    }
    // An open over frames is refused in strict mode when the same bundle was opened at once
    // meanwhile. How often that happens is not the point here, so whatever number was reached is
    // accepted.
    env.AllowStrictRefusals(AssetBundle::StrictRefusalCount());
}

// An open over frames of q overlapping an open at once of q, or of p which needs q: the close of
// the direct open must not take the dependency counts of q's later life with it.
TEST_F(AssetManagerTest, OverlappingDirectOpenLeavesTheLaterLifeItsDependencies) {
    for (const char* szMiddle : {"q.bin", "p.bin"}) {
        SCOPED_TRACE(szMiddle);
        Answer a;
        family->LoadAssetBundleAsyn("q.bin", Record(a), {});
        // q.bin is still in flight here. The middle open either takes q directly or, through p, as
        // a dependency, and in both cases needs r.bin too.
        ASSERT_NE(family->LoadAssetBundle(szMiddle, false), nullptr);
        family->UnloadAssetBundle(szMiddle);
        // Now the first open completes and q starts the life that the caller of Record(a) holds,
        // with its own claim on r.
        env.Frames(10);
        ASSERT_NE(a.pInfo, nullptr);
        EXPECT_TRUE(AssetBundle::IsLoaded("r.bin")) << "q is open and needs r";
        family->UnloadAssetBundle("q.bin");
        EXPECT_TRUE(AssetBundle::LoadedBundleNames().empty());
        EXPECT_TRUE(AssetBundleCache::CachedNames().empty());
        for (const auto& strName : AssetBundleCache::CachedNames()) AssetBundleCache::FreeBundle(strName);
        AssetBundleCache::ClearDepend();
    }
    env.AllowStrictRefusals(AssetBundle::StrictRefusalCount());
}

// Random opens (at once and over frames), closes and frames against a model of what the callers
// hold: no bundle a caller holds, nor any dependency it needs, is ever closed, and nothing stays
// open once every caller gave its bundles back.
TEST_F(AssetManagerTest, RandomOpensClosesAndFramesKeepExactCounts) {
    // The same graph as in SetUp, with empty lists added for d, f and r because kDeps.at throws
    // for a name that has no entry. The lists are complete, p names r as well as q, so checking
    // one level is enough.
    const std::map<std::string, std::vector<std::string>> kDeps = {
        {"a.bin", {"d.bin"}}, {"b.bin", {"d.bin"}}, {"c.bin", {}}, {"d.bin", {}}, {"e.bin", {"d.bin", "f.bin"}},
        {"f.bin", {}}, {"p.bin", {"q.bin", "r.bin"}}, {"q.bin", {"r.bin"}}, {"r.bin", {}}};
    std::vector<std::string> lstNames;
    for (const auto& [strName, lst] : kDeps) lstNames.push_back(strName);
    struct Pending { std::string strName; std::shared_ptr<Answer> pAnswer; };
    std::vector<std::shared_ptr<Answer>> lstAnswers;  // alive for the whole test: routines call them
    // The generator yields the same numbers for the same seed, so the seed in the trace is enough
    // to repeat a failure. The loop stops at the first failing seed, before leftovers can blur the
    // next one.
    for (uint32_t nSeed = 1; nSeed <= 400 && !HasFailure(); ++nSeed) {
        SCOPED_TRACE(testing::Message() << "seed " << nSeed);
        std::mt19937 rng(nSeed);
        std::vector<std::string> lstHeld;  // one entry per count a caller holds
        std::vector<Pending> lstPending;
        // Moves opens that were answered from pending to held. An answer must come exactly once
        // and with a bundle, since every name in the model exists.
        auto Collect = [&] {
            // Going backwards keeps erase from shifting entries not yet visited. The test i-- > 0
            // also works for the unsigned index: three entries give 2, 1, 0, and an empty list
            // gives none.
            for (size_t i = lstPending.size(); i-- > 0;) {
                const Pending& p = lstPending[i];
                if (p.pAnswer->nCalls == 0) continue;
                EXPECT_EQ(p.pAnswer->nCalls, 1);
                EXPECT_NE(p.pAnswer->pInfo, nullptr) << p.strName;
                if (p.pAnswer->pInfo) lstHeld.push_back(p.strName);
                lstPending.erase(lstPending.begin() + static_cast<std::ptrdiff_t>(i));
            }
        };
        // Pending opens are left out on purpose: until its answer arrives, a caller holds nothing
        // and may not expect the bundle to be open.
        auto CheckHeldOpen = [&](int nStep) {
            for (const std::string& strHeld : lstHeld) {
                EXPECT_TRUE(AssetBundle::IsLoaded(strHeld)) << "step " << nStep << ": held " << strHeld;
                for (const std::string& strDep : kDeps.at(strHeld))
                    EXPECT_TRUE(AssetBundle::IsLoaded(strDep)) << "step " << nStep << ": " << strHeld << " needs " << strDep;
            }
        };
        for (int nStep = 0; nStep < 30 && !HasFailure(); ++nStep) {
            const std::string& strName = lstNames[rng() % lstNames.size()];
            switch (rng() % 4) {
                case 0:
                    // An open at once counts as held as soon as it returns a bundle, even if the
                    // same name is pending over frames.
                    if (family->LoadAssetBundle(strName, false)) lstHeld.push_back(strName);
                    break;
                case 1: {
                    auto pAnswer = std::make_shared<Answer>();
                    lstAnswers.push_back(pAnswer);
                    // Noted before the call because a cached bundle is answered inside
                    // LoadAssetBundleAsyn; the Collect at the end of the step then finds it.
                    lstPending.push_back(Pending{strName, pAnswer});
                    family->LoadAssetBundleAsyn(strName, Record(*pAnswer), {});
                    break;
                }
                case 2:
                    if (!lstHeld.empty()) {
                        const size_t i = rng() % lstHeld.size();
                        // The name is read from the list, so the close comes before the erase.
                        // Only one entry goes: a bundle held three times stays in the model twice
                        // and must stay open.
                        family->UnloadAssetBundle(lstHeld[i]);
                        lstHeld.erase(lstHeld.begin() + static_cast<std::ptrdiff_t>(i));
                    }
                    break;
                // Runs one to three frames, enough to catch opens in different stages without
                // always letting them finish.
                default: env.Frames(1 + static_cast<int>(rng() % 3)); break;
            }
            Collect();
            CheckHeldOpen(nStep);
        }
        // Gives the remaining opens up to 100 frames to answer; an open that never answers then
        // fails the check below instead of hanging the test.
        for (int i = 0; i < 100 && !lstPending.empty(); ++i) {
            env.Frames(1);
            Collect();
        }
        EXPECT_TRUE(lstPending.empty()) << "every open over frames is answered";
        // Step -1 marks the check made after the random steps, when all late answers have been
        // added.
        CheckHeldOpen(-1);
        // One close for each entry, repeated names included, brings the callers' counts back to
        // nothing.
        for (const std::string& strHeld : lstHeld) family->UnloadAssetBundle(strHeld);
        EXPECT_TRUE(AssetBundle::LoadedBundleNames().empty());
        EXPECT_TRUE(AssetBundleCache::CachedNames().empty());
        for (const auto& strName : AssetBundleCache::CachedNames()) AssetBundleCache::FreeBundle(strName);
        // Dependency lists are kept apart from the cached bundles and survive FreeBundle, so they
        // need a call of their own.
        AssetBundleCache::ClearDepend();
    }
    env.AllowStrictRefusals(AssetBundle::StrictRefusalCount());
}

TEST_F(AssetManagerTest, CachedBundleOverFramesAnswersInSameFrame) {
    family->LoadAssetBundle("a.bin", false);
    Answer a;
    family->LoadAssetBundleAsyn("a.bin", Record(a), {});
    EXPECT_EQ(a.nCalls, 1);
    // Frame 0 means that the callback ran inside the call. Code after such a call must therefore
    // be ready for the answer to have come already.
    EXPECT_EQ(a.nFrame, 0);
    EXPECT_EQ(Count("a.bin"), 2);
    // a.bin was open before, so its second count adds nothing to d.bin.
    EXPECT_EQ(Count("d.bin"), 1);
}

TEST_F(AssetManagerTest, AllCachedDependenciesStillWaitOneFrame) {
    family->LoadAssetBundle("d.bin", false);
    Answer a;
    family->LoadAssetBundleAsyn("a.bin", Record(a), {});
    // Counting d within the call keeps another caller from closing it during the frame of waiting.
    EXPECT_EQ(Count("d.bin"), 2);  // retained at once
    env.Frames(1);
    EXPECT_EQ(AssetBundle::OpenCount("a.bin"), 0);  // the open starts only now
    EXPECT_EQ(a.nCalls, 0);
    env.Frames(1);
    EXPECT_EQ(a.nCalls, 1);
    // The first frame ends the wait for the dependencies and starts the open of a.bin, the second
    // brings the answer.
    EXPECT_EQ(a.nFrame, 2);
    ASSERT_NE(a.pInfo, nullptr);
    EXPECT_EQ(a.pInfo->ReferencedCount(), 1);
}

// Both opens find d.bin uncached, so each could start opening it; the file must be opened by one
// and shared by the other.
TEST_F(AssetManagerTest, SharedDependencyOfTwoOpensOpensOnce) {
    Answer a, b;
    family->LoadAssetBundleAsyn("a.bin", Record(a), {});
    family->LoadAssetBundleAsyn("b.bin", Record(b), {});
    env.Frames(4);
    ASSERT_NE(a.pInfo, nullptr);
    ASSERT_NE(b.pInfo, nullptr);
    EXPECT_EQ(AssetBundle::OpenCount("d.bin"), 1);
    // One count for a and one for b, even though the file was opened once. Each close gives back
    // its own.
    EXPECT_EQ(Count("d.bin"), 2);
    family->UnloadAssetBundle("a.bin");
    family->UnloadAssetBundle("b.bin");
    EXPECT_TRUE(AssetBundleCache::CachedNames().empty());
}

// The same race as with a shared dependency, but for the requested bundle itself.
TEST_F(AssetManagerTest, TwoOpensOfOneUncachedBundleShareOneFileOpen) {
    Answer a1, a2;
    family->LoadAssetBundleAsyn("a.bin", Record(a1), {});
    family->LoadAssetBundleAsyn("a.bin", Record(a2), {});
    env.Frames(4);
    ASSERT_NE(a1.pInfo, nullptr);
    EXPECT_EQ(a1.pInfo, a2.pInfo);
    // Both callers are served on the frame when the single open finishes, with the same info
    // object and one count each.
    EXPECT_EQ(a1.nFrame, a2.nFrame);
    EXPECT_EQ(AssetBundle::OpenCount("a.bin"), 1);
    EXPECT_EQ(Count("a.bin"), 2);
    EXPECT_EQ(Count("d.bin"), 1);  // one open life of a, one count on d
    family->UnloadAssetBundle("a.bin");
    family->UnloadAssetBundle("a.bin");
    EXPECT_TRUE(AssetBundle::LoadedBundleNames().empty());
}

TEST_F(AssetManagerTest, OpenAtOnceDuringOpenOverFramesKeepsCountsStraight) {
    TestSupport::LogCapture log;  // the open over frames of d is refused: d was opened at once meanwhile
    // One refusal is expected, for d.bin, so exactly that many is allowed and further ones would
    // still show up.
    env.AllowStrictRefusals(1);
    Answer a;
    family->LoadAssetBundleAsyn("a.bin", Record(a), {});
    family->LoadAssetBundle("a.bin", false);  // opens d and a at once, while d is in flight
    env.Frames(4);
    ASSERT_NE(a.pInfo, nullptr);
    // One count from each way of opening, while d.bin has just one, since a.bin has a single open
    // life whichever open finished first.
    EXPECT_EQ(Count("a.bin"), 2);
    EXPECT_EQ(Count("d.bin"), 1);
    family->UnloadAssetBundle("a.bin");
    family->UnloadAssetBundle("a.bin");
    EXPECT_TRUE(AssetBundle::LoadedBundleNames().empty());
    EXPECT_TRUE(AssetBundleCache::CachedNames().empty());
}

// e.bin is used because it has two dependencies, d and f, so an open stopped midway already holds
// several counts.
TEST_F(AssetManagerTest, StoppedOpenGivesBackWhatItTook) {
    struct Case { const char* szName; int nFramesBeforeStop; };
    // 1 frame: the dependency is open, the bundle not yet started; 2: the bundle's open is in flight.
    for (const Case& c : {Case{"dependency open", 1}, Case{"bundle in flight", 2}}) {
        SCOPED_TRACE(c.szName);
        Answer e;
        family->LoadAssetBundleAsyn("e.bin", Record(e), {});
        env.Frames(c.nFramesBeforeStop);
        EXPECT_TRUE(AssetBundle::IsLoaded("d.bin"));
        // Stopping the routines means that no callback will ever come, so no caller can close what
        // was taken; Clear has to give it back.
        env.Host()->StopAllRoutines();
        family->Clear();
        // Further frames after the stop would show an open still in flight that lands late and
        // stays behind without an owner.
        env.Frames(3);
        EXPECT_EQ(e.nCalls, 0);
        EXPECT_TRUE(AssetBundle::LoadedBundleNames().empty());
        EXPECT_TRUE(AssetBundleCache::CachedNames().empty());
    }
}

TEST_F(AssetManagerTest, MissingBundleOverFramesAnswersNull) {
    TestSupport::LogCapture log;
    Answer x;
    family->LoadAssetBundleAsyn("x.bin", Record(x), {});
    env.Frames(4);
    // A failed open over frames still answers, once and with null, so a caller waiting for it is
    // not left hanging.
    EXPECT_EQ(x.nCalls, 1);
    EXPECT_EQ(x.pInfo, nullptr);
    EXPECT_TRUE(log.Contains("AssetBundleName file not exist:" + env.PackagePath() + "!assets/android/model/x.bin"));
}

TEST_F(AssetManagerTest, MissingBundleAtOnceLogsAndKeepsDependencyCounts) {
    // Replaces the manifest by one that lists y.bin, for which no bundle file is written; Init has
    // to run again to read it.
    env.WritePackageBundle("android/model/model", BundleWriter("model").AddManifest({{"y.bin", {"c.bin"}}}));
    family->Init();
    TestSupport::LogCapture log;
    EXPECT_EQ(family->LoadAssetBundle("y.bin", false), nullptr);
    EXPECT_TRUE(log.Contains("doLoadAssetBundle asset is null: y.bin  " + env.PackagePath() + "!assets/android/model/y.bin"));
    // c.bin was opened for y.bin and keeps its count although y.bin itself failed.
    EXPECT_EQ(Count("c.bin"), 1);
}

TEST_F(AssetManagerTest, AssetsOverFrames) {
    // Keeps the info and the asset apart, since a load can find the bundle and still miss the
    // asset.
    struct Got { int nCalls = 0; std::string strName; std::shared_ptr<Platform::Asset> pAsset; bool bInfo = false; };
    // Hides the fixture's Record within this test, because asset callbacks have four parameters
    // instead of two.
    auto Record = [](Got& g) {
        return [&g](const std::shared_ptr<AssetBundleInfo>& p, const std::string& s, const std::shared_ptr<Platform::Asset>& a,
                    const std::any&) {
            ++g.nCalls;
            g.strName = s;
            g.pAsset = a;
            g.bInfo = p != nullptr;
        };
    };
    Got good, missing, noBundle, whole;
    family->LoadAssetBundleInNameAsyn("c.bin", "C", Record(good), {});
    family->LoadAssetBundleInNameAsyn("c.bin", "Z", Record(missing), {});
    family->LoadAssetBundleInNameAsyn("none.bin", "Z", Record(noBundle), {});
    auto pInfo = family->LoadAssetBundle("b.bin", false);
    // An empty asset name asks for the bundle alone: the callback gets the info and a null asset,
    // and waits a frame though the bundle is open already.
    family->LoadAssetBundleNameAsyn(pInfo, "", Record(whole), {});
    EXPECT_EQ(whole.nCalls, 0);
    {
        TestSupport::LogCapture log;
        env.Frames(1);
    }
    EXPECT_EQ(whole.nCalls, 1);  // the bundle only, one frame later
    EXPECT_TRUE(whole.bInfo);
    EXPECT_EQ(whole.pAsset, nullptr);
    {
        TestSupport::LogCapture log;
        env.Frames(5);
    }
    ASSERT_NE(good.pAsset, nullptr);
    EXPECT_EQ(good.strName, "C");
    // Callers can tell the failures apart: a missing asset comes with the info set, a missing
    // bundle with neither. Both call back exactly once.
    EXPECT_EQ(missing.nCalls, 1);
    EXPECT_TRUE(missing.bInfo);
    EXPECT_EQ(missing.pAsset, nullptr);
    EXPECT_EQ(noBundle.nCalls, 1);
    EXPECT_FALSE(noBundle.bInfo);
}

TEST_F(AssetManagerTest, ClosedInfoAssetLoadLogsWithoutCallback) {
    TestSupport::LogCapture log;
    int nCalls = 0;
    // With a null info the callback is not called at all, unlike a missing bundle or asset, so
    // code that waits for it must check the info first.
    family->LoadAssetBundleNameAsyn(nullptr, "A", [&](auto&&...) { ++nCalls; }, {});
    env.Frames(3);
    EXPECT_EQ(nCalls, 0);
    EXPECT_TRUE(log.Contains("doLoadAssetBundleNameAsyn asset is null: A"));
}

TEST_F(AssetManagerTest, FreeAssetBundleDropsWithoutUnloading) {
    auto pInfo = family->LoadAssetBundle("a.bin", false);
    // Fetched before the cache lets go of it: afterwards the cache could no longer supply the
    // d.bin that has to be closed by hand.
    auto pDep = AssetBundleCache::GetBundleCache("d.bin");
    // Forgets a.bin and its dependency whatever their counts are, without closing the files. From
    // here on, whoever holds the infos is responsible for them.
    AssetBundleCache::FreeAssetBundle("a.bin");
    EXPECT_FALSE(AssetBundleCache::InCache("a.bin"));
    EXPECT_FALSE(AssetBundleCache::InCache("d.bin"));
    EXPECT_TRUE(AssetBundle::IsLoaded("a.bin"));
    EXPECT_NE(AssetBundleCache::GetDependCache("a.bin"), nullptr);  // the list stays
    pInfo->assetBundle->Unload(false);  // the owner closes them
    pDep->assetBundle->Unload(false);
    // Works only because both files were closed just before; with the cache entries gone, the load
    // has to open them anew.
    EXPECT_NE(family->LoadAssetBundle("a.bin", false), nullptr);
    // OpenCount adds up all opens of a name in this test: the first load and this one make 2.
    EXPECT_EQ(AssetBundle::OpenCount("a.bin"), 2);
    EXPECT_EQ(AssetBundle::OpenCount("d.bin"), 2);
}

TEST_F(AssetManagerTest, NoManifestStillOpensBundles) {
    TestSupport::LogCapture log;
    auto pBare = std::make_shared<AssetManager>(env.Host()->Weak(), "android/sound/", "sound");
    pBare->Init();
    EXPECT_EQ(pBare->Manifest, nullptr);
    EXPECT_TRUE(log.Contains("Manifest file is null: sound " + env.PackagePath() + "!assets/android/sound/sound"));
    // Written after Init, which is enough: the manager looks for a bundle when it is asked for it.
    env.WritePackageBundle("android/sound/s.bin", BundleWriter("s.bin").AddText("S", "S"));
    EXPECT_NE(pBare->LoadAssetBundle("s.bin", false), nullptr);
    EXPECT_TRUE(log.Contains("Manifest is null!"));
    // Without a manifest the answer is an empty optional rather than an empty list, so "not known"
    // stays distinct from "needs nothing".
    EXPECT_FALSE(pBare->GetDependencies("s.bin").has_value());
}

TEST_F(AssetManagerTest, ManifestBundleWithoutManifestAssetIsReported) {
    // The file is where the manifest is expected and opens well, but holds a text asset only. This
    // reaches a different message than a file that is missing.
    env.WritePackageBundle("android/ui/ui", BundleWriter("ui").AddText("notes", "x"));
    TestSupport::LogCapture log;
    auto pUI = std::make_shared<AssetManager>(env.Host()->Weak(), "android/ui/", "ui");
    pUI->Init();
    EXPECT_EQ(pUI->Manifest, nullptr);
    EXPECT_TRUE(log.Contains("Load manifest error: can not get manifest from assetBundle"));
    EXPECT_FALSE(AssetBundle::IsLoaded("ui"));  // the manifest bundle is closed right away
}

TEST_F(AssetManagerTest, WithoutHostNothingHappens) {
    // An empty weak pointer stands for a host that is already gone. No open starts and the
    // callback stays silent; it does not even get null.
    auto pOrphan = std::make_shared<AssetManager>(std::weak_ptr<Platform::Component>(), "android/model/", "model");
    pOrphan->Init();
    Answer a;
    pOrphan->LoadAssetBundleAsyn("c.bin", Record(a), {});
    env.Frames(4);
    EXPECT_EQ(a.nCalls, 0);
    EXPECT_EQ(AssetBundle::OpenCount("c.bin"), 0);
}

TEST_F(AssetManagerTest, UpdateFolderBundleWinsOverPackage) {
    // The same path now exists in the package with the text "C" and in the update folder with
    // "new", so the content shows which file was opened.
    env.WriteUpdateBundle("android/model/c.bin", BundleWriter("c.bin").AddText("C", "new"));
    auto p = family->LoadAssetBundle("c.bin", false);
    ASSERT_NE(p, nullptr);
    auto pText = p->assetBundle->LoadAsset<Platform::TextAsset>("C");
    ASSERT_NE(pText, nullptr);
    EXPECT_EQ(pText->text(), "new");
}

TEST_F(AssetManagerTest, SelfAndRepeatedDependenciesAreDropped) {
    // The list for a.bin names a.bin itself and d.bin twice.
    env.WritePackageBundle("android/model/model",
                           BundleWriter("model").AddManifest({{"a.bin", {"a.bin", "d.bin", "d.bin"}}}));
    family->Init();
    TestSupport::LogCapture log;
    // Both ways of opening must clean up the list alike, so the same counts are expected after
    // each.
    for (bool bOverFrames : {false, true}) {
        SCOPED_TRACE(bOverFrames);
        if (bOverFrames) {
            Answer a;
            family->LoadAssetBundleAsyn("a.bin", Record(a), {});
            env.Frames(4);
            ASSERT_NE(a.pInfo, nullptr);
        } else {
            ASSERT_NE(family->LoadAssetBundle("a.bin", false), nullptr);
        }
        // Counted as its own dependency, a.bin would show 2 here, and the single close below could
        // not bring it to zero.
        EXPECT_EQ(Count("a.bin"), 1);
        EXPECT_EQ(Count("d.bin"), 1);
        family->UnloadAssetBundle("a.bin");
        EXPECT_TRUE(AssetBundle::LoadedBundleNames().empty());
    }
    EXPECT_TRUE(log.Contains("twice or as its own dependency"));
}

TEST_F(AssetManagerTest, LoggingSwitchReportsRetainsAndReleases) {
    family->Log = true;
    TestSupport::LogCapture log;
    // Two opens and two closes take the count through 1, 2, 1 and 0, so every kind of message the
    // switch turns on gets its occasion.
    family->LoadAssetBundle("c.bin", true);
    family->LoadAssetBundle("c.bin", false);
    family->UnloadAssetBundle("c.bin");
    family->UnloadAssetBundle("c.bin");
    EXPECT_TRUE(log.Contains("LoadBundle c.bin"));
    EXPECT_TRUE(log.Contains("UnLoadBundle c.bin"));
    EXPECT_TRUE(log.Contains("ReleaseBundle c.bin True"));
}

}  // namespace
