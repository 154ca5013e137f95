// The kill limits read what was noted of each running effect at its start (its name's number,
// the row's group and priority) rather than the effect: the notes must be those of the play, not
// of the row the effect was made for, must move with their effects when the running list closes
// up, and must start from nothing again after a clear.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/ConfigSound.h"
#include "resources/SoundManager.h"
#include "support/SoundWorld.h"

using namespace Engine;

namespace {

struct Row {
    int nId;
    std::string strFile;
    int nLoop;
    int nPriority;
    int nKillSingleLimit;
};

// Every clip is two seconds long.
const std::vector<Row> kRows = {
    {1, "Sfx/Hit", 0, 50, 0},   // no limit
    {2, "Sfx/Hit", 0, 50, 1},
    {3, "Sfx/Hit", 0, 10, 2},   // low priority
    {4, "Sfx/Hit", 0, 80, 2},   // high priority
    {10, "Sfx/Wind", 1, 50, 0},  // loops, no limit
    {11, "Sfx/Wind", 1, 50, 1},  // loops, limit 1
};

class SoundKillLimitNotes : public TestSupport::SoundWorld {
protected:
    void SetUp() override {
        Config::ConfigSound t;
        for (const Row& r : kRows) {
            Config::ConfigSoundUnit u;
            u.Id = r.nId;
            u.Filename = r.strFile;
            u.Loop = r.nLoop;
            u.Volume = 100;
            u.Priority = r.nPriority;
            u.Pitch = 100;
            u.KillSingleLimit = r.nKillSingleLimit;
            t.Data().Set(r.nId, u);
        }
        files.Files().Put("Configs/ConfigSound.bin", t.ToBytes());
        WriteClips({"sfx/hit", "sfx/wind"});
        StartManager();
    }
};

// An effect made for a high-priority row and reused from the pool for a low-priority one is
// stopped as the low-priority play it is now.
TEST_F(SoundKillLimitNotes, AReusedEffectCountsWithThePriorityOfItsPlay) {
    auto hMade = PlayAndWait(4);
    SoundEffect* pEffect = hMade.Get();
    ASSERT_NE(pEffect, nullptr);
    Advance(2.5f);
    ASSERT_EQ(sound->RunningCount(), 0u);
    auto hLow = sound->PlayEffect(3, true);
    ASSERT_EQ(hLow.Get(), pEffect) << "served from the idle pool";
    auto h2 = PlayAndWait(4);
    auto h3 = PlayAndWait(4);  // three copies, limit 2: the low-priority one goes
    EXPECT_FALSE(Playing(hLow));
    EXPECT_TRUE(Playing(h2));
    EXPECT_TRUE(Playing(h3));
}

// Effects that end leave the running list, and those that stay close up in front: what the
// limits read moves with them, so a later play over the limit still finds the right copy.
TEST_F(SoundKillLimitNotes, NotesMoveWithTheirEffectsWhenTheListClosesUp) {
    auto hHit1 = PlayAndWait(1);
    auto hHit2 = PlayAndWait(1);
    auto hWind = PlayAndWait(10, false);  // loops on
    Advance(2.5f);
    ASSERT_EQ(sound->RunningCount(), 1u) << "the two hits ended, the wind plays on";
    ASSERT_TRUE(Playing(hWind));
    auto hHit3 = PlayAndWait(2);  // a hit with limit 1: alone among the running, stops nobody
    EXPECT_TRUE(Playing(hWind));
    EXPECT_TRUE(Playing(hHit3));
    auto hWind2 = PlayAndWait(11, false);  // a second wind, limit 1: the first wind goes
    EXPECT_FALSE(Playing(hWind));
    EXPECT_TRUE(Playing(hWind2));
    EXPECT_TRUE(Playing(hHit3));
}

// A clear ends every effect: the copies counted before it do not count against the plays after.
TEST_F(SoundKillLimitNotes, AClearStartsTheCountsAgain) {
    PlayAndWait(4);
    PlayAndWait(4);
    sound->Clear();
    auto h1 = PlayAndWait(4);
    auto h2 = PlayAndWait(4);
    EXPECT_TRUE(Playing(h1)) << "two copies, limit 2";
    EXPECT_TRUE(Playing(h2));
    auto h3 = PlayAndWait(4);
    EXPECT_FALSE(Playing(h1));
    EXPECT_TRUE(Playing(h3));
}

}  // namespace
