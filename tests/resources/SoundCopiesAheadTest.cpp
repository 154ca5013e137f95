// Copies of a sound made ahead of need: once more copies of one sound have played at once than
// a few, each new copy brings beside it enough to double what the sound has (never more than
// its kill limits let play at once). They load with the copy that needed them, wait apart from
// the idle pool without playing, and a later play takes one at once, without a load or the
// heap. They hold their bundle counts like any copy, and the sweep and a clear end them.
// Also: a load's completion finds its manager by its life number, never a later manager.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/ConfigSound.h"
#include "platform/engine/AssetBundle.h"
#include "platform/engine/Time.h"
#include "resources/AssetBundleCache.h"
#include "resources/AssetBundleInfo.h"
#include "resources/AssetManager.h"
#include "resources/SoundManager.h"
#include "support/LogCapture.h"
#include "support/SoundWorld.h"
#include "util/alloc/AllocationCount.h"

using namespace Engine;

namespace {

struct Row {
    int nId;
    const char* szFile;
    int nLoop;
    int nKillSingleLimit;
    int nKillGroup;
    int nKillGroupLimit;
};

// Every clip is two seconds long.
const Row kRows[] = {
    {1, "Sfx/Crowd", 1, 0, 0, 0},  // loops, no limit: the copies double
    {2, "Sfx/Hit", 0, 5, 0, 0},    // at most 5 play, and a sixth while it stops another
    {3, "Sfx/Boom", 0, 0, 7, 6},   // its group lets 6 play
    {4, "Sfx/Far", 0, 0, 0, 0},    // first played long after the launch
    {5, "Sfx/Gone", 0, 0, 0, 0},   // its bundle is missing
};

class SoundCopiesAhead : public TestSupport::SoundWorld {
protected:
    void SetUp() override {
        Config::ConfigSound t;
        for (const Row& r : kRows) {
            Config::ConfigSoundUnit u;
            u.Id = r.nId;
            u.Filename = r.szFile;
            u.Loop = r.nLoop;
            u.Volume = 100;
            u.Priority = 50;
            u.Pitch = 100;
            u.KillSingleLimit = r.nKillSingleLimit;
            u.KillGroup = r.nKillGroup;
            u.KillGroupLimit = r.nKillGroupLimit;
            t.Data().Set(r.nId, u);
        }
        files.Files().Put("Configs/ConfigSound.bin", t.ToBytes());
        WriteClips({"sfx/crowd", "sfx/hit", "sfx/boom", "sfx/far"});
        StartManager();
    }
    static int Count(const std::string& strName) {
        auto p = AssetBundleCache::GetBundleCache(strName);
        return p ? p->ReferencedCount() : 0;
    }
    // n plays of the sound at once, each waited for.
    std::vector<SoundEffectHandle> PlayMany(int nId, int n) {
        std::vector<SoundEffectHandle> lst;
        for (int i = 0; i < n; ++i) lst.push_back(PlayAndWait(nId, false));
        return lst;
    }
    void Sweep() {
        Advance(SoundManager::MAX_CACHE_TIME + 1);
        Platform::Time::AdvanceRealtime(SoundManager::MAX_EFFECTOUT_TIME + 1);
        sound->Tick(0);
    }
};

TEST_F(SoundCopiesAhead, AFewCopiesAreMadeOnlyAsPlaysNeedThem) {
    auto lst = PlayMany(1, 4);
    EXPECT_EQ(sound->RunningCount(), 4u);
    EXPECT_EQ(sound->CopyCount(), 4u);
    EXPECT_EQ(sound->PreparedCount(), 0u);
    EXPECT_EQ(Count("voice/sfx/crowd.bin"), 4);
}

TEST_F(SoundCopiesAhead, TheFifthCopyBringsThreeMoreThatWaitLoadedWithoutPlaying) {
    auto lst = PlayMany(1, 4);
    auto hFifth = sound->PlayEffect(1, false);
    EXPECT_EQ(sound->LoadingCount(), 4u) << "the fifth and three made ahead wait on one load";
    ASSERT_TRUE(PumpUntil([&] { return sound->LoadingCount() == 0; }));
    EXPECT_TRUE(Playing(hFifth));
    EXPECT_EQ(sound->RunningCount(), 5u);
    EXPECT_EQ(sound->CopyCount(), 8u);
    EXPECT_EQ(sound->PreparedCount(), 3u);
    EXPECT_EQ(sound->IdleCount(), 0u) << "made ahead is not idle: nothing ended";
    EXPECT_EQ(Count("voice/sfx/crowd.bin"), 8) << "each copy holds its own count";
    EXPECT_EQ(Platform::AssetBundle::OpenCount("voice/sfx/crowd.bin"), 1);

    // The next three plays take them at once: no load, no heap, each its own source.
    std::vector<SoundEffect*> lstTaken;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const uint64_t nBefore = Util::AllocationCount::ThisThread();
        auto h = sound->PlayEffect(1, false);
        EXPECT_EQ(Util::AllocationCount::ThisThread() - nBefore, 0u);
        EXPECT_EQ(sound->LoadingCount(), 0u);
        ASSERT_TRUE(Playing(h));
        EXPECT_TRUE(h.IsLoop());
        EXPECT_EQ(h.Get()->audioSource()->playCount(), 1) << "a copy made ahead never played before";
        for (const auto& hOld : lst) EXPECT_NE(h.Get(), hOld.Get());
        EXPECT_NE(h.Get(), hFifth.Get());
        lstTaken.push_back(h.Get());
        lst.push_back(h);
    }
    EXPECT_NE(lstTaken[0], lstTaken[1]);
    EXPECT_NE(lstTaken[1], lstTaken[2]);
    EXPECT_EQ(sound->PreparedCount(), 0u);
    EXPECT_EQ(sound->RunningCount(), 8u);
    EXPECT_EQ(sound->CopyCount(), 8u);

    // Stopping one hands its copy to the pool as any play's: the ninth play reuses it.
    sound->StopEffect(lst[5]);  // the second one taken
    sound->Tick(0);
    auto hNinth = sound->PlayEffect(1, false);
    EXPECT_EQ(hNinth.Get(), lstTaken[1]);
    EXPECT_FALSE(lst[5]) << "the stopped play's handle reads as null once its copy is handed out again";
    EXPECT_EQ(sound->CopyCount(), 8u);
}

TEST_F(SoundCopiesAhead, KillLimitsBoundTheCopiesMadeAhead) {
    struct Case {
        int nId;
        const char* szBundle;
        int nLimit;
        size_t nCopies;  // after the fifth play: never more than the limit and one play over it
    };
    for (const Case& c : {Case{2, "voice/sfx/hit.bin", 5, 6}, Case{3, "voice/sfx/boom.bin", 6, 7}}) {
        SCOPED_TRACE(c.nId);
        const size_t nBefore = sound->CopyCount();
        auto lst = PlayMany(c.nId, c.nLimit);
        EXPECT_EQ(sound->CopyCount() - nBefore, c.nCopies);
        EXPECT_EQ(static_cast<size_t>(Count(c.szBundle)), c.nCopies);
        EXPECT_EQ(sound->PreparedCount(), 1u);
        for (const auto& h : lst) EXPECT_TRUE(Playing(h));
        // The play over the limit takes the last one made ahead, and the limit still holds.
        const uint64_t nAllocs = Util::AllocationCount::ThisThread();
        auto hOver = sound->PlayEffect(c.nId, false);
        EXPECT_EQ(Util::AllocationCount::ThisThread() - nAllocs, 0u);
        ASSERT_TRUE(Playing(hOver));
        EXPECT_EQ(sound->PreparedCount(), 0u);
        EXPECT_EQ(sound->CopyCount() - nBefore, c.nCopies);
        EXPECT_FALSE(Playing(lst[0])) << "the earliest was stopped";
        for (size_t i = 1; i < lst.size(); ++i) EXPECT_TRUE(Playing(lst[i])) << i;
        Advance(3.f);  // past the clips' ends
        Sweep();       // and past their cache time: the case leaves nothing behind
        EXPECT_EQ(sound->CopyCount(), nBefore);
    }
    EXPECT_EQ(sound->CopyCount(), 0u);
}

TEST_F(SoundCopiesAhead, APlayWhileTheyLoadTakesOneThatStartsWhenTheLoadLands) {
    auto lst = PlayMany(1, 4);
    auto hFifth = sound->PlayEffect(1, false);
    auto hSixth = sound->PlayEffect(1, false);
    EXPECT_EQ(sound->LoadingCount(), 4u) << "the sixth took one made ahead; none was added";
    EXPECT_FALSE(Playing(hSixth));
    ASSERT_TRUE(PumpUntil([&] { return sound->LoadingCount() == 0; }));
    EXPECT_TRUE(Playing(hFifth));
    EXPECT_TRUE(Playing(hSixth));
    EXPECT_NE(hFifth.Get(), hSixth.Get());
    EXPECT_EQ(sound->CopyCount(), 8u);
    EXPECT_EQ(sound->PreparedCount(), 2u);
}

TEST_F(SoundCopiesAhead, SweepAndClearEndThemAndGiveTheirCountsBack) {
    {
        SCOPED_TRACE("sweep");
        auto lst = PlayMany(1, 5);
        ASSERT_EQ(sound->PreparedCount(), 3u);
        for (auto& h : lst) sound->StopEffect(h);
        Sweep();
        EXPECT_EQ(sound->PreparedCount(), 0u);
        EXPECT_EQ(sound->CopyCount(), 0u);
        EXPECT_FALSE(AssetBundleCache::InCache("voice/sfx/crowd.bin"));
        EXPECT_FALSE(Platform::AssetBundle::IsLoaded("voice/sfx/crowd.bin"));
    }
    {
        SCOPED_TRACE("clear, some still loading");
        auto lst = PlayMany(1, 4);
        auto hFifth = sound->PlayEffect(1, false);
        ASSERT_EQ(sound->LoadingCount(), 4u);
        sound->Clear();
        EXPECT_EQ(sound->LoadingCount(), 0u);
        EXPECT_EQ(sound->CopyCount(), 0u);
        EXPECT_FALSE(hFifth);
        for (int i = 0; i < 5; ++i) {
            env.Frames(1);
            sound->Tick(0);
        }
        EXPECT_EQ(sound->RunningCount(), 0u) << "a dropped copy never plays";
        EXPECT_EQ(sound->PreparedCount(), 0u);
        EXPECT_FALSE(AssetBundleCache::InCache("voice/sfx/crowd.bin"));
    }
}

TEST_F(SoundCopiesAhead, ALoadCompletingAfterItsManagerIsGoneReachesNoOther) {
    auto h = sound->PlayEffect(4, true);
    ASSERT_EQ(sound->LoadingCount(), 1u);
    sound->Dispose();
    sound.reset();
    // Likely at the same address: a completion holding only the address would take it for its own.
    StartManager();
    ASSERT_TRUE(PumpUntil([&] { return !AssetBundleCache::InCache("voice/sfx/far.bin"); }));
    EXPECT_EQ(sound->LoadingCount(), 0u);
    EXPECT_EQ(sound->RunningCount(), 0u);
    EXPECT_EQ(sound->CopyCount(), 0u);
    EXPECT_FALSE(Platform::AssetBundle::IsLoaded("voice/sfx/far.bin")) << "the load's count was not given back";
    // The new manager's own plays load and play as ever.
    auto hNew = PlayAndWait(4);
    EXPECT_TRUE(Playing(hNew));
}

TEST_F(SoundCopiesAhead, ATableSoundsFirstCopyCostsNoMoreThanAFurtherCopy) {
    // Numbered at launch with its bundle's idle list, a sound first played mid-fight costs its
    // copy and its load, as a further copy of a playing sound does. Another holder has the
    // bundle open, so that neither play opens it.
    std::shared_ptr<AssetBundleInfo> pHeld;
    sound->SoundFamily()->LoadAssetBundleInNameAsyn(
        "voice/sfx/far.bin", "far",
        [pHeldAt = &pHeld](const std::shared_ptr<AssetBundleInfo>& p, const std::string&, const std::shared_ptr<Platform::Asset>&,
                           const std::any&) { *pHeldAt = p; },
        int32_t{0});
    ASSERT_TRUE(PumpUntil([&] { return pHeld != nullptr; }));
    auto hOther = PlayAndWait(1);  // not the manager's first play either
    ASSERT_TRUE(Playing(hOther));

    // The plays themselves: what their loads' completions cost is the same for both.
    uint64_t nBefore = Util::AllocationCount::ThisThread();
    auto hFirst = sound->PlayEffect(4, true);
    const uint64_t nFirst = Util::AllocationCount::ThisThread() - nBefore;
    ASSERT_TRUE(PumpUntil([&] { return sound->LoadingCount() == 0; }));
    ASSERT_TRUE(Playing(hFirst));
    auto hSecond = PlayAndWait(4);
    ASSERT_TRUE(Playing(hSecond));
    nBefore = Util::AllocationCount::ThisThread();
    auto hThird = sound->PlayEffect(4, true);
    const uint64_t nThird = Util::AllocationCount::ThisThread() - nBefore;
    ASSERT_TRUE(PumpUntil([&] { return sound->LoadingCount() == 0; }));
    ASSERT_TRUE(Playing(hThird));
    EXPECT_EQ(pHeld->ReferencedCount(), 4) << "the holder and three copies";
    // The host's list of children may take one more step of room for either; a name numbered or
    // an idle list made in the play would cost several.
    EXPECT_LE(nFirst, nThird + 1) << "first " << nFirst << ", third " << nThird;
    AssetBundleCache::UnloadAssetBundle("voice/sfx/far.bin");
}

TEST_F(SoundCopiesAhead, AFailedLoadDropsTheCopiesMadeAheadToo) {
    TestSupport::LogCapture log;  // the family logs the missing bundle
    std::vector<SoundEffectHandle> lst;
    for (int i = 0; i < 5; ++i) lst.push_back(sound->PlayEffect(5, false));
    EXPECT_EQ(sound->LoadingCount(), 8u);
    ASSERT_TRUE(PumpUntil([&] { return sound->LoadingCount() == 0; }));
    for (const auto& h : lst) EXPECT_FALSE(h);
    EXPECT_EQ(sound->PreparedCount(), 0u);
    EXPECT_EQ(sound->CopyCount(), 0u);
    EXPECT_EQ(sound->RunningCount(), 0u);
}

}  // namespace
