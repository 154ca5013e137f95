// A play finds the copies that have ended by its time, even before the frame's sound tick has
// put them idle (a fight's plays run in the world's tick, before the sound tick), and once a
// sound's copies are made, its plays, their ends and the idle pool allocate nothing, however many
// copies run at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/ConfigSound.h"
#include "platform/engine/FrameDriver.h"
#include "resources/SoundManager.h"
#include "support/SoundWorld.h"
#include "util/alloc/AllocationCount.h"

using namespace Engine;

namespace {

class SoundPlayReuse : public TestSupport::SoundWorld {
protected:
    void SetUp() override {
        Config::ConfigSound t;
        const struct { int nId; const char* szFile; int nLimit; } kRows[] = {{1, "Sfx/Hit", 0}, {2, "Sfx/Hit", 1}, {3, "Sfx/Wind", 0}};
        for (const auto& r : kRows) {
            Config::ConfigSoundUnit u;
            u.Id = r.nId;
            u.Filename = r.szFile;
            u.Volume = 100;
            u.Priority = 50;
            u.Pitch = 100;
            u.KillSingleLimit = r.nLimit;
            t.Data().Set(r.nId, u);
        }
        files.Files().Put("Configs/ConfigSound.bin", t.ToBytes());
        WriteClips({"sfx/hit", "sfx/wind"});  // two-second clips
        StartManager();
    }
    // The clock passes the clips' ends with no sound tick, as the world's tick of a frame does.
    static void ClockOnly(float fSeconds) { Platform::FrameDriver::RunFixed(1, fSeconds); }
};

TEST_F(SoundPlayReuse, APlayBeforeTheSoundTickTakesTheCopyThatHasEnded) {
    auto hFirst = PlayAndWait(2);
    auto hOther = PlayAndWait(3);
    SoundEffect* pHit = hFirst.Get();
    ASSERT_TRUE(pHit);
    ClockOnly(2.5f);
    ASSERT_EQ(sound->RunningCount(), 2u) << "nothing has ticked the manager";

    auto hNext = sound->PlayEffect(2, true);
    EXPECT_EQ(hNext.Get(), pHit) << "a new copy was made beside the one that ended";
    EXPECT_EQ(sound->LoadingCount(), 0u);
    EXPECT_TRUE(Playing(hNext));
    EXPECT_FALSE(hFirst);
    // The ended Wind went idle with it; the limit of 1 does not count the ended Hit, so the new
    // play stands and a second one stops it.
    EXPECT_EQ(sound->RunningCount(), 1u);
    EXPECT_EQ(sound->IdleCount(), 1u);
    auto hThird = PlayAndWait(2);
    EXPECT_FALSE(Playing(hNext));
    EXPECT_TRUE(Playing(hThird));
}

TEST_F(SoundPlayReuse, ManyCopiesPlayEndAndPlayAgainWithoutTheHeap) {
    constexpr int kCopies = 50;  // more than any list holds before it is first sized
    std::vector<SoundEffectHandle> lst;
    for (int i = 0; i < kCopies; ++i) lst.push_back(sound->PlayEffect(1, true));
    ASSERT_TRUE(PumpUntil([&] { return sound->LoadingCount() == 0; }));
    ASSERT_EQ(sound->RunningCount(), static_cast<size_t>(kCopies));
    for (int nRound = 0; nRound < 2; ++nRound) {
        SCOPED_TRACE(nRound);
        ClockOnly(2.5f);
        uint64_t nBefore = Util::AllocationCount::ThisThread();
        sound->Tick(0);  // every copy ends into the idle pool
        EXPECT_EQ(Util::AllocationCount::ThisThread() - nBefore, 0u) << "the idle pool grew as the copies ended";
        ASSERT_EQ(sound->IdleCount(), static_cast<size_t>(kCopies));
        nBefore = Util::AllocationCount::ThisThread();
        for (auto& h : lst) h = sound->PlayEffect(1, true);
        EXPECT_EQ(Util::AllocationCount::ThisThread() - nBefore, 0u) << "the plays from the pool grew the running list";
        EXPECT_EQ(sound->LoadingCount(), 0u);
        EXPECT_EQ(sound->RunningCount(), static_cast<size_t>(kCopies));
    }
}

}  // namespace
