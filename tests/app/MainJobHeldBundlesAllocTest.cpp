// The battle's effect, indicator and break bundles are common bundles: the launch opens them and
// parses their assets once, so an effect's first spawn mid-battle takes its template from the
// open bundle instead of opening the file and parsing the asset in the battle's frames. What the
// counted frames still allocate is the sounds' first loads, the scene objects cloned for a
// first spawn and the requests that carry them. The bounds are totals over the counted frames:
// the loads follow the battle's events, not the frame rate.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "MainJobFixture.h"

namespace {

using namespace MainJobSupport;

// The package's common list names the battle's effect and indicator bundles.
void ExpectCommonListHoldsTheBattleBundles() {
    std::ifstream list(std::string(MORVANE_TEST_PACKAGE) + "/assets/android/common.ver");
    ASSERT_TRUE(list) << "the package has no common list";
    std::set<std::string> names;
    for (std::string strLine; std::getline(list, strLine);)
        if (!strLine.empty()) names.insert(strLine);
    for (const char* szName : {"effect/effect/foot_ring_morvane", "effect/effect/actor_destroy", "effect/sence/FX_sence_die",
                               "effect/skillinput/indicator/CurveTripleIndicator", "mapelements/map/wall_02_remains"})
        EXPECT_EQ(names.count(szName), 1u) << szName << " is not a common bundle";
}

long long CountedTotal(const FrameAllocations& all) { return static_cast<long long>(all.fAll * all.nFrames + 0.5); }

// Before the bundles were held, the networked battle's counted frames took about 3,700
// allocations (8.4 a frame), most of them in the sixteen bundles opened and parsed mid-fight;
// held, about 1,050 in Release (900 under ASan); with request records, sound copies and bundle
// reads that reuse their storage, about 560; with the loads' kept records and callbacks, sound
// copies made ahead and spare actors, about 210 in some 445 frames. The bound is one a frame.
TEST_F(MainJob, TheNetworkedBattlesFirstSpawnsTakeTheirTemplatesFromTheHeldBundles) {
    ExpectCommonListHoldsTheBattleBundles();
    ASSERT_TRUE(StartPeers("", 8000)) << m_strPeerError;
    PeerFight peer;
    const ProgramRun run = PlayLobbyBattle(peer);
    ASSERT_EQ(run.nStatus, 0) << run.strOutput;
    EXPECT_GT(EventCount(run, "aimed cast"), 0) << "the fight aimed nothing: the indicators were never asked for\n" << run.strOutput;
    const auto all = FrameAllocationsOf(run);
    ASSERT_TRUE(all) << "no allocation line in --stats\n" << run.strOutput;
    ASSERT_GT(all->nFrames, 0) << run.strOutput;
    EXPECT_LE(CountedTotal(*all), 440) << "the battle opens or parses its effect bundles mid-fight again, or its loads keep\n"
                                          "their records no more\n"
                                       << run.strOutput;
}

// The tutorial on its fixed frames: about 20,600 allocations in its counted frames before, about
// 9,550 held, about 6,600 with the reused load records, about 4,900 with the loads' kept records
// and callbacks (its own summons, dummies and sounds are loaded as they first appear).
TEST_F(MainJob, TheTutorialsFirstSpawnsTakeTheirTemplatesFromTheHeldBundles) {
    const ProgramRun run = RunMorvane("--stats " + Args());
    ASSERT_EQ(run.nStatus, 0) << run.strOutput;
    const auto all = FrameAllocationsOf(run);
    ASSERT_TRUE(all) << "no allocation line in --stats\n" << run.strOutput;
    ASSERT_GT(all->nFrames, 0) << run.strOutput;
    EXPECT_LE(CountedTotal(*all), 5200) << "the tutorial opens or parses its effect bundles mid-battle again\n" << run.strOutput;
}

}  // namespace
