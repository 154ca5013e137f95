/*
 * Plays sounds through SoundManager from two small config tables and clips written to disk, then
 * checks handles, list counts, bundle counts and the audio sources. A play that needs a load waits
 * in the loading list, runs once its bundle has come in, and goes to the idle pool at a tick after
 * its end; a later play of the same bundle takes it from there, or the sweep destroys it and gives
 * its bundle count back. Music has one source of its own and at most one current id. Two clocks
 * drive this: Advance carries clips to their ends, while AdvanceRealtime makes the idle sweep due
 * and moves music fades.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/ConfigSound.h"
#include "app/GameInstance.h"
#include "platform/engine/AssetBundle.h"
#include "platform/engine/AudioSource.h"
#include "platform/engine/FrameDriver.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/uikit/GRoot.h"
#include "resources/AssetBundleCache.h"
#include "resources/AssetBundleInfo.h"
#include "resources/SoundManager.h"
#include "support/FakeConfigFileSource.h"
#include "support/LogCapture.h"
#include "support/ResourceEnv.h"
#include "support/SoundWorld.h"
#include "world/World.h"

using namespace Engine;
using Config::ConfigSoundUnit;
using Platform::AssetBundle;
using Platform::BundleWriter;

namespace {

// The brace lists of kRows fill these members by position, so a new member belongs at the end.
// {20, "Sfx/A", 0, 50, 0, 7, 2} reads as no loop, priority 50, no limit on copies, group 7 with
// limit 2, and the volume left at 100.
struct Row {
    int nId;
    std::string strFile;
    int nLoop = 0;
    int nPriority = 50;
    int nKillSingleLimit = 0;
    int nKillGroup = 0;
    int nKillGroupLimit = 0;
    int nVolume = 100;
};

// Five ids share Sfx/Hit because the copy limits count by file and not by id; rows 20 to 22 have
// three files and one group for the opposite case. Adding a limit to row 1 would break the tests
// that need copies to run side by side.
const std::vector<Row> kRows = {
    {1, "Sfx/Hit"},
    {2, "Sfx/Hit", 0, 50, 2},           // limit 2
    {3, "Sfx/Hit", 0, 10, 2},           // limit 2, lower priority
    {4, "Sfx/Hit", 0, 80, 1},           // limit 1, high priority
    {5, "Sfx/Hit", 0, 50, 1},           // limit 1
    {10, "Sfx/Wind", 1},                // loops
    {20, "Sfx/A", 0, 50, 0, 7, 2},      // group 7, limit 2
    {21, "Sfx/B", 0, 50, 0, 7, 2},
    {22, "Sfx/C", 0, 50, 0, 7, 2},
    {30, "Sfx/Odd", 0, 150, 0, 0, 0, 50},  // priority out of range, half volume
    {40, ""},                           // names no file
    {50, "Sfx/Gone"},                   // its bundle is missing
    {51, "Sfx/Mute"},                   // its bundle holds no audio clip
    {100, "Music/Lobby", 1, 40, 0, 0, 0, 80},
    {101, "Music/Battle", 1},
    {102, "Music/Mute", 1},
    {700, "Sfx/Skill"},
    {702, "Sfx/SkillSkin2"},
    {705, "Sfx/SkillSkin5"},
};

// Builds the table as the bytes of a config file, so the rows pass through the real reader on
// their way to the manager.
std::vector<uint8_t> SoundTable() {
    Config::ConfigSound t;
    for (const Row& r : kRows) {
        ConfigSoundUnit u;
        u.Id = r.nId;
        u.Filename = r.strFile;
        u.Loop = r.nLoop;
        u.Volume = r.nVolume;
        u.Priority = r.nPriority;
        u.Pitch = 100;
        // The pan has a different scale from the pitch and the reverb: -50 arrives at the source
        // as -1, while 100 arrives as 1 for the other two. RowSettingsReachTheSource checks all
        // three.
        u.StereoPan = -50;
        u.ReverbZoneMix = 100;
        u.KillSingleLimit = r.nKillSingleLimit;
        u.KillGroup = r.nKillGroup;
        u.KillGroupLimit = r.nKillGroupLimit;
        t.Data().Set(r.nId, u);
    }
    return t.ToBytes();
}

// Sound 700 becomes 702 under skin 2 and 705 under skin 5. Skin 9 is left out on purpose:
// SkinSubstitution uses it for the fall back to 700.
std::vector<uint8_t> SkinTable() { return TestSupport::SkinTableBytes(3, {{700, 2, 702}, {700, 5, 705}}); }  // sounds

class SoundManagerTest : public TestSupport::SoundWorld {
protected:
    void SetUp() override {
        files.Files().Put("Configs/ConfigSound.bin", SoundTable());
        files.Files().Put("Configs/ConfigActorSkin.bin", SkinTable());
        WriteClips({"sfx/hit", "sfx/wind", "sfx/a", "sfx/b", "sfx/c", "sfx/odd", "music/lobby", "music/battle", "sfx/skill",
                    "sfx/skillskin2", "sfx/skillskin5"});
        // These bundles open normally but hold a text where the clip is looked for, so the load
        // fails one step later than for Sfx/Gone, which has no bundle at all.
        for (const char* sz : {"voice/sfx/mute.bin", "voice/music/mute.bin"})
            env.WritePackageBundle(std::string("android/sound/") + sz, BundleWriter(sz).AddText("Mute", "not a clip"));
        // Last, so that both tables and the bundles are in place when the manager starts.
        StartManager();
    }
    // Gives 0 both for a bundle that is not cached and for a cached one that nobody holds. A test
    // that must know the bundle has left the cache asks InCache instead.
    static int Count(const std::string& strName) {
        auto p = AssetBundleCache::GetBundleCache(strName);
        return p ? p->ReferencedCount() : 0;
    }
    // Ends every idle effect's cache time and runs the idle sweep.
    void Sweep() {
        // Two conditions have to be met, each on its own clock: the effects must be past their
        // cache time, and enough real time must have passed for a sweep to be due. Tick(0) then
        // runs the sweep without moving the game clock further.
        Advance(SoundManager::MAX_CACHE_TIME + 1);
        Platform::Time::AdvanceRealtime(SoundManager::MAX_EFFECTOUT_TIME + 1);
        sound->Tick(0);
    }
};

TEST(SoundManagerNames, BundleAssetAndPriority) {
    // The bundle name is the whole path in lower case between "voice/" and ".bin"; the asset name
    // is the last piece with its case kept, or the whole name when there is no slash.
    EXPECT_EQ(SoundManager::GetAssetBundleName("Sfx/Hit"), "voice/sfx/hit.bin");
    EXPECT_EQ(SoundManager::GetRealAssetName("Sfx/Hit"), "Hit");
    EXPECT_EQ(SoundManager::GetRealAssetName("Hit"), "Hit");
    struct Case { int nPriority; int nSource; };
    // The row's priority is held to 0..100 and turned round as 128 - 1.28 x priority, rounded: 1
    // gives 126.72, so 127; 150 counts as 100 and gives 0; -20 counts as 0 and gives 128. A higher
    // row priority is therefore a lower number on the source.
    for (const Case& c : {Case{0, 128}, Case{50, 64}, Case{100, 0}, Case{1, 127}, Case{150, 0}, Case{-20, 128}}) {
        SCOPED_TRACE(c.nPriority);
        EXPECT_EQ(SoundManager::ToSourcePriority(c.nPriority), c.nSource);
    }
}

TEST_F(SoundManagerTest, InitMakesHostWithLoopingMusicSourceAndTakesTheInterfaceHook) {
    ASSERT_NE(sound->Host(), nullptr);
    EXPECT_EQ(sound->Host()->gameObject()->name(), "SoundManager");
    EXPECT_TRUE(sound->Host()->gameObject()->IsPersistent());
    ASSERT_NE(sound->MusicSource(), nullptr);
    EXPECT_TRUE(sound->MusicSource()->loop());
    EXPECT_EQ(SoundManager::Instance(), sound.get());

    Platform::UI::Stage::inst().PlaySound(10);  // a looping row: the interface plays it once
    ASSERT_EQ(sound->LoadingCount(), 1u);
    ASSERT_TRUE(PumpUntil([&] { return sound->RunningCount() == 1; }));
    // Half a second past the end of the two-second clip. Had the row's loop flag been followed,
    // the effect would still be running here; instead it has ended and waits in the idle pool for
    // its next play.
    Advance(2.5f);
    EXPECT_EQ(sound->RunningCount(), 0u);
    EXPECT_EQ(sound->IdleCount(), 1u);
}

TEST_F(SoundManagerTest, NothingPlaysWithoutRowFileFamilyOrVolume) {
    EXPECT_FALSE(sound->PlayEffect(999, false));  // no row
    EXPECT_FALSE(sound->PlayEffect(40, false));   // no file
    // The threshold itself already counts as off, so a volume has to be above it for effects to
    // play.
    sound->SetSoundVolume(SoundManager::MIN_SOUND_THRESHOLD);
    EXPECT_FALSE(sound->effectPlay());
    EXPECT_FALSE(sound->PlayEffect(1, false));
    sound->SetSoundVolume(0.8f);
    EXPECT_TRUE(sound->PlayEffect(1, false));

    auto fresh = std::make_shared<SoundManager>();  // before the resource update: no family yet
    fresh->Init();
    EXPECT_FALSE(fresh->PlayEffect(1, false));
    fresh->PlayMusic(100);
    // With no family the music does not become current, but the id asked for is still remembered.
    EXPECT_EQ(fresh->MusicSoundID(), 0);
    EXPECT_EQ(fresh->MusicSoundIDLast(), 100);
    fresh->Dispose();
    sound->Init();  // the hook back to the fixture's manager
}

TEST_F(SoundManagerTest, RowSettingsReachTheSource) {
    sound->SetSoundVolume(0.8f);
    auto h = PlayAndWait(30);
    ASSERT_TRUE(Playing(h));
    const Platform::AudioSource* p = h.Get()->audioSource();
    EXPECT_FLOAT_EQ(p->volume(), 0.4f);  // 0.8 x 50 x 0.01
    EXPECT_EQ(p->priority(), 0);          // 150 is read as 100
    EXPECT_FLOAT_EQ(p->pitch(), 1.f);
    EXPECT_FLOAT_EQ(p->panStereo(), -1.f);
    EXPECT_FLOAT_EQ(p->reverbZoneMix(), 1.f);
    EXPECT_EQ(p->rolloffMode(), Platform::AudioRolloffMode::Linear);
    // The effect's scene object takes the row's file name with its case kept and hangs under the
    // manager's host.
    EXPECT_EQ(h.Get()->gameObject()->name(), "Sfx/Odd");
    EXPECT_EQ(h.Get()->gameObject()->transform()->parent(), sound->Host()->gameObject()->transform());
}

// A new play counts the running copies of its file, or of its group, itself included. Above its
// own limit it stops the oldest one whose priority is not higher than its own; if there is none,
// it plays all the same. Trace of {4, 5, 5}, limit 1: the first 5 finds only the 4, whose priority
// 80 is above 50, and stops nobody; the second 5 passes over the 4 again and stops the first 5.
TEST_F(SoundManagerTest, KillLimits) {
    struct Case {
        const char* szName;
        std::vector<int> lstRows;      // played in order, each once the one before plays
        std::vector<bool> lstStopped;  // which of them were stopped by a later play
    };
    const Case kCases[] = {
        {"three plays, limit 2, equal priority: the third stops the first", {2, 2, 2}, {true, false, false}},
        {"a lower priority above the limit stops nobody and plays", {2, 2, 3}, {false, false, false}},
        {"no limit", {1, 1, 1, 1}, {false, false, false, false}},
        {"a higher priority is passed over for the next copy", {4, 5, 5}, {false, true, false}},
        {"group limit 2 across files", {20, 21, 22}, {true, false, false}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        std::vector<SoundEffectHandle> lst;
        for (int nId : c.lstRows) lst.push_back(PlayAndWait(nId));
        for (size_t i = 0; i < lst.size(); ++i) {
            SCOPED_TRACE(i);
            ASSERT_TRUE(lst[i]);
            // A stopped copy's handle still reads as its play, so both the mark and the silent
            // source can be checked through it.
            EXPECT_EQ(lst[i].Get()->bDestroy, c.lstStopped[i]);
            EXPECT_EQ(lst[i].Get()->audioSource()->isPlaying(), !c.lstStopped[i]);
        }
        // Copies left running would count against the limits of the next case, since several cases
        // share Sfx/Hit.
        sound->Clear();
    }
}

// The limits count the copies that still play: a copy stopped, or ended and back in the idle
// pool, leaves its room, and one stopped by hand is not taken off twice when it retires.
TEST_F(SoundManagerTest, KillLimitsCountOnlyWhatStillPlays) {
    auto h1 = PlayAndWait(2);
    auto h2 = PlayAndWait(2);
    sound->StopEffect(h1);
    auto h3 = PlayAndWait(2);  // two play (h2, h3): within the limit
    EXPECT_TRUE(Playing(h2));
    EXPECT_TRUE(Playing(h3));
    // If retiring took h1 off the count a second time, the count would stand at 1 with h2 and h3
    // both playing; h4 would then seem to fit the limit of 2 and h2 would wrongly play on.
    sound->Tick(0);  // h1 retires stopped
    auto h4 = PlayAndWait(2);  // three play: the oldest, h2, goes
    EXPECT_FALSE(Playing(h2));
    EXPECT_TRUE(Playing(h3));
    EXPECT_TRUE(Playing(h4));

    Advance(2.5f);  // every clip is two seconds long: all end
    ASSERT_EQ(sound->RunningCount(), 0u);
    auto h5 = PlayAndWait(2);
    auto h6 = PlayAndWait(2);
    EXPECT_TRUE(Playing(h5)) << "ended copies still counted against the limit";
    EXPECT_TRUE(Playing(h6));
    auto h7 = PlayAndWait(2);
    EXPECT_FALSE(Playing(h5));
    EXPECT_TRUE(Playing(h6));
    EXPECT_TRUE(Playing(h7));

    // The same for a group, across its files.
    Advance(2.5f);
    ASSERT_EQ(sound->RunningCount(), 0u);
    auto g1 = PlayAndWait(20);
    auto g2 = PlayAndWait(21);
    Advance(2.5f);
    auto g3 = PlayAndWait(22);
    auto g4 = PlayAndWait(20);
    EXPECT_TRUE(Playing(g3)) << "ended group members still counted";
    EXPECT_TRUE(Playing(g4));
    // The third running member of the group: the oldest goes, although g3 plays Sfx/C and g5 plays
    // Sfx/B.
    auto g5 = PlayAndWait(21);
    EXPECT_FALSE(Playing(g3));
    EXPECT_TRUE(Playing(g4));
    EXPECT_TRUE(Playing(g5));
}

TEST_F(SoundManagerTest, LoopRunsUntilStoppedAndGoesIdleAtTheNextTick) {
    // Passing false lets the row's loop flag stand.
    auto h = PlayAndWait(10, false);
    ASSERT_TRUE(Playing(h));
    EXPECT_TRUE(h.IsLoop());
    // Kept in double: in a float the billion seconds would swallow the clip length and the clock.
    EXPECT_NEAR(h.Get()->fTimeOut - Platform::Time::time(), SoundManager::LOOP_EXTRA_TIME + 2.0, 1e-3);
    // Five minutes are 150 lengths of the clip. The loop lasts because its end is set
    // LOOP_EXTRA_TIME beyond the clip length, not because it is left out of the end check.
    for (int i = 0; i < 5; ++i) Advance(60.f);
    EXPECT_EQ(sound->RunningCount(), 1u);
    EXPECT_TRUE(Playing(h));
    // A short sound started beside it still ends on time.
    auto hShort = PlayAndWait(1);
    // The two steps bracket the end of the clip: at 1.5 s the short sound must still play, at 2.5
    // s it must be idle.
    Advance(1.5f);
    EXPECT_TRUE(Playing(hShort));
    Advance(1.f);
    EXPECT_EQ(sound->RunningCount(), 1u);
    EXPECT_EQ(sound->IdleCount(), 1u);

    // StopEffect marks the effect and turns its volume to 0 but leaves it in the running list. The
    // move to the idle pool waits for the next Tick, so a count read in between still includes it.
    sound->StopEffect(h);
    EXPECT_TRUE(h.Get()->bDestroy);
    EXPECT_FLOAT_EQ(h.Get()->audioSource()->volume(), 0.f);
    EXPECT_EQ(sound->RunningCount(), 1u);
    sound->Tick(0);
    EXPECT_EQ(sound->RunningCount(), 0u);
    EXPECT_EQ(sound->IdleCount(), 2u);
}

TEST_F(SoundManagerTest, SecondPlayWhileLoadingSharesTheLoadAndEachHoldsACount) {
    auto h1 = sound->PlayEffect(1, false);
    auto h2 = sound->PlayEffect(1, false);
    // The loading count is of waiting effects, not of bundle loads: two effects wait here, and the
    // bundle is opened once for both.
    EXPECT_EQ(sound->LoadingCount(), 2u);
    EXPECT_NE(h1.Get(), h2.Get());
    ASSERT_TRUE(PumpUntil([&] { return sound->RunningCount() == 2; }));
    EXPECT_TRUE(Playing(h1));
    EXPECT_TRUE(Playing(h2));
    EXPECT_EQ(AssetBundle::OpenCount("voice/sfx/hit.bin"), 1);
    EXPECT_EQ(Count("voice/sfx/hit.bin"), 2);  // one per effect: each gives one back when destroyed

    Advance(3.f);
    EXPECT_EQ(sound->IdleCount(), 2u);
    Sweep();
    EXPECT_EQ(sound->IdleCount(), 0u);
    // The two destroyed effects gave back both counts. At zero the bundle leaves the cache and is
    // unloaded as well.
    EXPECT_FALSE(AssetBundleCache::InCache("voice/sfx/hit.bin"));
    EXPECT_FALSE(AssetBundle::IsLoaded("voice/sfx/hit.bin"));
}

TEST_F(SoundManagerTest, EffectStoppedWhileLoadingNeverPlaysAndLeavesNoCount) {
    auto h = sound->PlayEffect(1, false);
    sound->StopEffect(h);
    // An effect stopped this early has no clip to replay, so it is dropped instead of going to the
    // idle pool, and the count its load took on the bundle goes back.
    ASSERT_TRUE(PumpUntil([&] { return sound->LoadingCount() == 0; }));
    EXPECT_EQ(sound->RunningCount(), 0u);
    EXPECT_FALSE(h);  // dropped: its scene object is gone
    EXPECT_FALSE(AssetBundleCache::InCache("voice/sfx/hit.bin"));
}

TEST_F(SoundManagerTest, FailedLoadsDropTheirEffects) {
    TestSupport::LogCapture log;  // the family logs the missing bundle
    // Row 50 fails at the bundle and row 51 at the clip inside it; both end the same way, with a
    // null handle and nothing running.
    auto hGone = sound->PlayEffect(50, false);
    auto hMute = sound->PlayEffect(51, false);
    ASSERT_TRUE(PumpUntil([&] { return sound->LoadingCount() == 0; }));
    EXPECT_FALSE(hGone);
    EXPECT_FALSE(hMute);
    EXPECT_EQ(sound->RunningCount(), 0u);
    EXPECT_FALSE(AssetBundleCache::InCache("voice/sfx/mute.bin"));  // nobody plays it: its count went back
}

// A handle belongs to one play and not to the SoundEffect object. Both handles here refer to the
// same object in turn, so a holder that stops its sound late must not silence the play that has
// taken the object over.
TEST_F(SoundManagerTest, EndedEffectIsReusedAndAStaleHandleStopsNothing) {
    auto hOld = PlayAndWait(1);
    Advance(2.5f);
    ASSERT_EQ(sound->IdleCount(), 1u);
    SoundEffect* pPooled = hOld.Get();
    EXPECT_NE(pPooled, nullptr);  // still the same play while idle

    auto hNew = sound->PlayEffect(1, false);
    EXPECT_EQ(hNew.Get(), pPooled);  // the pool's effect, without a load
    EXPECT_EQ(sound->LoadingCount(), 0u);
    EXPECT_EQ(AssetBundle::OpenCount("voice/sfx/hit.bin"), 1);
    EXPECT_FALSE(hOld);  // handed out again: the old handle reads as null
    sound->StopEffect(hOld);
    EXPECT_TRUE(Playing(hNew));
}

TEST_F(SoundManagerTest, IdleSweepDestroysOnlyEffectsTenSecondsPastTheirEnd) {
    auto hOld = PlayAndWait(1);
    Advance(2.5f);
    Advance(SoundManager::MAX_CACHE_TIME);  // hOld ended more than 10 s ago
    auto hRecent = PlayAndWait(20);
    Advance(2.5f);
    // By now hOld is about 13 s past its end and hRecent about half a second.
    ASSERT_EQ(sound->IdleCount(), 2u);
    // hOld was past its cache time already and yet still counted as idle above, because sweeps are
    // spaced by real time. This step makes one due.
    Platform::Time::AdvanceRealtime(SoundManager::MAX_EFFECTOUT_TIME + 1);
    sound->Tick(0);
    EXPECT_EQ(sound->IdleCount(), 1u);
    EXPECT_FALSE(hOld);
    EXPECT_TRUE(hRecent);
    EXPECT_FALSE(AssetBundleCache::InCache("voice/sfx/hit.bin"));
    EXPECT_TRUE(AssetBundleCache::InCache("voice/sfx/a.bin"));
}

TEST_F(SoundManagerTest, MusicSameIdCancelsFadeAndRestoresVolume) {
    sound->PlayMusic(100);
    Platform::AudioSource* p = sound->MusicSource();
    ASSERT_TRUE(PumpUntil([&] { return p->isPlaying(); }));
    // The row's volume of 80 with the music volume at 1: 1 x 80 x 0.01.
    EXPECT_FLOAT_EQ(p->volume(), 0.8f);
    EXPECT_EQ(p->priority(), 77);  // 128 - 1.28 x 40 = 76.8
    EXPECT_TRUE(p->loop());

    sound->FadeOutStopMusic(2.f);
    // Half of the two-second fade, so the volume should stand at half of 0.8.
    Platform::Time::AdvanceRealtime(1.0);
    sound->Tick(0);
    EXPECT_NEAR(p->volume(), 0.4f, 0.02f);
    // Read before the repeated call: with the same id the manager should only cancel the fade and
    // put the volume back, and a restart would show as a higher count.
    const int nPlays = p->playCount();
    sound->PlayMusic(100);
    EXPECT_FALSE(sound->IsMusicFading());
    EXPECT_FLOAT_EQ(p->volume(), 0.8f);
    EXPECT_EQ(p->playCount(), nPlays);  // nothing reloaded or restarted
    // Well past the moment the fade would have stopped the music, which shows that the fade is
    // gone and not just covered by the restored volume.
    Platform::Time::AdvanceRealtime(5.0);
    sound->Tick(0);
    EXPECT_TRUE(p->isPlaying());
    EXPECT_EQ(sound->MusicSoundID(), 100);
}

TEST_F(SoundManagerTest, FadeOutEndsInStop) {
    sound->PlayMusic(100);
    ASSERT_TRUE(PumpUntil([&] { return sound->MusicSource()->isPlaying(); }));
    // A fade of no length is over at the next Tick, without the real-time clock moving. It ends
    // like StopMusic: the current id is cleared and the bundle's count goes back, while the last
    // id asked for stays.
    sound->FadeOutStopMusic(0.f);
    sound->Tick(0);
    EXPECT_FALSE(sound->MusicSource()->isPlaying());
    EXPECT_EQ(sound->MusicSoundID(), 0);
    EXPECT_EQ(sound->MusicSoundIDLast(), 100);
    EXPECT_FALSE(AssetBundleCache::InCache("voice/music/lobby.bin"));
}

TEST_F(SoundManagerTest, NewMusicStopsTheOldAndReleasesItsBundle) {
    sound->PlayMusic(100);
    ASSERT_TRUE(PumpUntil([&] { return sound->MusicSource()->isPlaying(); }));
    EXPECT_EQ(Count("voice/music/lobby.bin"), 1);
    sound->PlayMusic(101);
    // The old music stops inside the PlayMusic call, before the new clip has loaded, so there is
    // silence until the load comes in.
    EXPECT_FALSE(sound->MusicSource()->isPlaying());
    EXPECT_FALSE(AssetBundleCache::InCache("voice/music/lobby.bin"));
    ASSERT_TRUE(PumpUntil([&] { return sound->MusicSource()->isPlaying(); }));
    // The clip has the lower-case name it was written with, although the row says Music/Battle.
    EXPECT_EQ(sound->MusicSource()->clip()->name(), "battle");
    EXPECT_EQ(Count("voice/music/battle.bin"), 1);
}

// A load cannot be judged by its id when it comes in. In the third case both loads are for 100,
// the first of them overtaken by the stop, and still there must be one play and one bundle count.
TEST_F(SoundManagerTest, MusicLoadsOvertakenByStopOrReplacementPlayNothingAndGiveTheirCountBack) {
    struct Case { const char* szName; std::vector<int> lstCalls; int nPlaying; int nPlays; };  // 0 = StopMusic
    const Case kCases[] = {
        {"stopped while loading", {100, 0}, 0, 0},
        {"replaced while loading", {100, 101}, 101, 1},
        {"stopped and asked again while loading", {100, 0, 100}, 100, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        sound->Clear();
        // The source's play count runs on through the cases, so each case is measured from where
        // it begins.
        const int nPlaysBefore = sound->MusicSource()->playCount();
        for (int n : c.lstCalls) {
            if (n == 0) sound->StopMusic();
            else sound->PlayMusic(n);
        }
        // A fixed number of frames and not a wait for playing, because the first case must end
        // with nothing played after its late load has arrived.
        env.Frames(20);
        EXPECT_EQ(sound->MusicSoundID(), c.nPlaying);
        EXPECT_EQ(sound->MusicSource()->playCount() - nPlaysBefore, c.nPlays);
        EXPECT_EQ(Count("voice/music/lobby.bin"), c.nPlaying == 100 ? 1 : 0);
        EXPECT_EQ(Count("voice/music/battle.bin"), c.nPlaying == 101 ? 1 : 0);
    }
}

TEST_F(SoundManagerTest, MusicAssetThatIsNoClipIsLogged) {
    TestSupport::LogCapture log;
    sound->PlayMusic(102);
    env.Frames(20);
    EXPECT_TRUE(log.Contains("OnAsyncLoadMusicDone LoadAsset is null!Music/Mute"));
    EXPECT_FALSE(sound->MusicSource()->isPlaying());
    // Music differs from effects here: an effect without a clip gives its count back when its load
    // fails, while music keeps the bundle until it is stopped or replaced.
    EXPECT_EQ(Count("voice/music/mute.bin"), 1);  // held while current
    sound->StopMusic();
    EXPECT_FALSE(AssetBundleCache::InCache("voice/music/mute.bin"));
}

TEST_F(SoundManagerTest, MusicVolumeThreshold) {
    sound->PlayMusic(100);
    ASSERT_TRUE(PumpUntil([&] { return sound->MusicSource()->isPlaying(); }));
    sound->SetMusicVolume(SoundManager::MIN_SOUND_THRESHOLD);
    EXPECT_FALSE(sound->musicPlay());
    EXPECT_FALSE(sound->MusicSource()->isPlaying());
    EXPECT_EQ(sound->MusicSoundID(), 0);
    sound->PlayMusic(101);  // off: only remembered
    EXPECT_EQ(sound->MusicSoundID(), 0);

    // Rising above the threshold starts music without a new PlayMusic call. It is 101, the id last
    // asked for, and not 100, which was playing when the volume went down.
    sound->SetMusicVolume(0.5f);
    EXPECT_EQ(sound->MusicSoundID(), 101);
    ASSERT_TRUE(PumpUntil([&] { return sound->MusicSource()->isPlaying(); }));
    EXPECT_FLOAT_EQ(sound->MusicSource()->volume(), 0.5f);
    sound->SetMusicVolume(3.f);  // read as 1
    EXPECT_FLOAT_EQ(sound->musicVolume(), 1.f);
    EXPECT_FLOAT_EQ(sound->MusicSource()->volume(), 1.f);
}

// The owner of the skill picks the skin: ids such as 2000101 take nSkin, ids such as 1000101 take
// nHeroSkin. The state is looked at when the skill is 0. In "the skill decides over the state" the
// hero skill reads hero skin 0 and leaves 700, though the state with skin 5 would have given 705.
// A skin of 0 or one without a row also leaves the sound as it was.
TEST_F(SoundManagerTest, SkinSubstitution) {
    struct Case { const char* szName; uint32_t nSkill; uint32_t nState; uint32_t nSkin; uint32_t nHeroSkin; int nExpect; };
    const Case kCases[] = {
        {"Morvane skill, skin 5", 2000101, 0, 5, 0, 705},
        {"Morvane skill, skin 0", 2000101, 0, 0, 2, 700},
        {"hero skill uses the hero skin", 1000101, 0, 5, 2, 702},
        {"hero skill, hero skin 0", 1000101, 0, 5, 0, 700},
        {"Morvane state", 0, 2000301, 2, 0, 702},
        {"hero state", 0, 1000301, 0, 5, 705},
        {"the skill decides over the state", 1000101, 2000301, 5, 0, 700},
        {"neither", 0, 0, 5, 2, 700},
        {"skin without a row", 2000101, 0, 9, 0, 700},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        EXPECT_EQ(SoundManager::GetSkinSoundID(700, c.nSkill, c.nState, c.nSkin, c.nHeroSkin), c.nExpect);
    }

    World world(GameInstance::DefaultWorldContext());
    // The world's call takes the skin ahead of the skill, unlike GetSkinSoundID; mixing up the two
    // orders compiles without complaint.
    auto h = world.PlayerSoundEffect(700, true, 5, 0, 2000101, 0);
    ASSERT_TRUE(h);
    // The name is set by the call itself, so it can be read while the clip is still loading.
    EXPECT_EQ(h.Get()->strName, "Sfx/SkillSkin5");
    world.Cleanup();
}

}  // namespace

namespace {

// The idle pool serves each play from its own bundle's effects, the oldest first, whatever other
// bundles wait beside them; an effect the sweep keeps stays where it was.
TEST_F(SoundManagerTest, IdlePoolServesEachBundleItsOldestEffect) {
    // Two Hit effects at once, then A and B, all ending into the pool.
    auto hHit1 = PlayAndWait(1);
    auto hHit2 = PlayAndWait(1);
    auto hA = PlayAndWait(20);
    auto hB = PlayAndWait(21);
    // Plain pointers are kept because the handles turn null once their effects are handed out
    // again, and the checks below need to know the objects themselves.
    SoundEffect* pHit1 = hHit1.Get();
    SoundEffect* pHit2 = hHit2.Get();
    SoundEffect* pA = hA.Get();
    SoundEffect* pB = hB.Get();
    ASSERT_TRUE(pHit1 && pHit2 && pA && pB);
    ASSERT_NE(pHit1, pHit2);
    Advance(3.f);
    ASSERT_EQ(sound->RunningCount(), 0u);
    ASSERT_EQ(sound->IdleCount(), 4u);

    // The running list retires from its last to its first, so the pool holds B, A, Hit2, Hit1.
    struct Case {
        int nId;
        SoundEffect* pExpected;
        size_t nIdleAfter;
    };
    // Oldest means longest in the pool, not first made: Hit2 retired before Hit1, so the first
    // play of row 1 gets Hit2. Taking B first, and A between the two Hits, shows that effects of
    // other bundles neither block a play nor upset the order.
    for (const Case& c : {Case{21, pB, 3}, Case{1, pHit2, 2}, Case{20, pA, 1}, Case{1, pHit1, 0}}) {
        SCOPED_TRACE(c.nId);
        auto h = sound->PlayEffect(c.nId, true);
        ASSERT_TRUE(h);
        EXPECT_EQ(h.Get(), c.pExpected);
        EXPECT_TRUE(Playing(h));
        EXPECT_EQ(sound->IdleCount(), c.nIdleAfter);
        EXPECT_EQ(sound->LoadingCount(), 0u) << "an idle effect of the bundle was there";
    }
    EXPECT_FALSE(hHit1) << "a handle of an effect's earlier play reads as null";

    // A third Hit while both Hit effects run loads a new one.
    auto hHit3 = sound->PlayEffect(1, true);
    EXPECT_EQ(sound->LoadingCount(), 1u);
    ASSERT_TRUE(PumpUntil([&] { return sound->LoadingCount() == 0; }));
    EXPECT_TRUE(Playing(hHit3));
    // The two reused effects kept the counts of their first loads, and the new load adds the
    // third.
    EXPECT_EQ(Count("voice/sfx/hit.bin"), 3);

    // Half of them played again later: the sweep ends only those past their cache time.
    Advance(3.f);
    ASSERT_EQ(sound->IdleCount(), 5u);
    // The five are then about 9 s past their ends, still inside the cache time. A is played again
    // and ends once more, so at the sweep the other four are about 12 s past their ends and A
    // about 1 s.
    Advance(SoundManager::MAX_CACHE_TIME - 2.f);
    auto hAAgain = sound->PlayEffect(20, true);
    ASSERT_EQ(hAAgain.Get(), pA);
    Advance(3.f);
    Platform::Time::AdvanceRealtime(SoundManager::MAX_EFFECTOUT_TIME + 1);
    sound->Tick(0);
    EXPECT_EQ(sound->IdleCount(), 1u) << "only A, idle for 1 s, is kept";
    EXPECT_EQ(Count("voice/sfx/hit.bin"), 0);
    // The kept effect must still be found by its bundle after its neighbours were taken out of the
    // pool.
    auto hAThird = sound->PlayEffect(20, true);
    EXPECT_EQ(hAThird.Get(), pA);
    EXPECT_EQ(sound->IdleCount(), 0u);
}

}  // namespace
