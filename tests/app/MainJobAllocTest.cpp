// The heap allocations of the program's battle frames, as its own --stats counts them: the
// counted frames past a battle's settling, and of those the settled ones, which load nothing.
// What a settled frame allocates is the frame's own work, so its total follows the battle's
// events (casts, hits, the safe area drawn in), not the frame rate: the bounds hold on a slow
// machine as on a fast one.
#include <gtest/gtest.h>

#include <regex>

#include "MainJobFixture.h"

namespace {

using namespace MainJobSupport;

struct SettledAllocations {
    int nFrames = 0;
    long long nAllocs = -1;
    int nAllocating = 0;
};
std::optional<SettledAllocations> SettledAllocationsOf(const ProgramRun& run) {
    const std::regex re(R"(stats: settled battle frame allocations: (\d+) frames load nothing, (\d+) allocations in them, (\d+) frames allocate)");
    std::smatch m;
    if (!std::regex_search(run.strOutput, m, re)) return std::nullopt;
    return SettledAllocations{std::stoi(m[1]), std::stoll(m[2]), std::stoi(m[3])};
}

// Both figures are there and agree with each other: the settled frames are counted frames, and
// frames that allocate allocate at least once each.
void ExpectFiguresAgree(const ProgramRun& run, const FrameAllocations& all, const SettledAllocations& settled) {
    EXPECT_GT(all.nFrames, 0) << run.strOutput;
    EXPECT_GT(settled.nFrames, 0) << "no counted frame of the battle was settled\n" << run.strOutput;
    EXPECT_LE(settled.nFrames, all.nFrames);
    EXPECT_LE(settled.nAllocating, settled.nFrames);
    EXPECT_GE(settled.nAllocs, settled.nAllocating);
    EXPECT_LE(static_cast<double>(settled.nAllocs), all.fAll * all.nFrames + 0.5) << "settled frames allocate more than all";
}

// The safe area drawn in mid-fight takes its smog (about a hundred units in the fill and the
// rings) from the pool the map's load filled: before that, each unit's model was made in the
// frame that drew it, about 900 allocations in the settled frames of this fight alone. Receivers
// beyond their pool, timers, the simulation's queue, script handles, skill cooldowns, animator
// parameters, first material instances and casts' effect lists now take their room while the
// battle is built, and spawns take spare actors, copies made ahead and their material instances,
// each with room for another course of the fight than the one seen. A slow frame counts its own
// time, so the game's clock keeps up with the server's and a loaded machine overlaps no more
// effects than a quiet one: the settled frames take none, under ASan as in Release.
TEST_F(MainJob, TheNetworkedBattlesSettledFramesTakeTheSmogFromThePool) {
    constexpr int kFightMs = 8000;
    ASSERT_TRUE(StartPeers("", kFightMs)) << m_strPeerError;
    PeerFight peer;
    const ProgramRun run = PlayLobbyBattle(peer);
    ASSERT_EQ(run.nStatus, 0) << run.strOutput;
    EXPECT_GT(EventCount(run, "safe area set"), 0) << "the fight drew no safe area in\n" << run.strOutput;
    const auto all = FrameAllocationsOf(run);
    const auto settled = SettledAllocationsOf(run);
    ASSERT_TRUE(all && settled) << "no allocation lines in --stats\n" << run.strOutput;
    ExpectFiguresAgree(run, *all, *settled);
    EXPECT_EQ(settled->nAllocs, 0) << "the settled frames allocate again what the smog's pool, the spares or the copies made ahead should keep\n"
                                    << run.strOutput;
    EXPECT_EQ(settled->nAllocating, 0);
}

// The tutorial runs on fixed frames on the client alone: its figures are the same in every run.
TEST_F(MainJob, TheTutorialsSettledFramesAllocateNothing) {
    const ProgramRun run = RunMorvane("--stats " + Args());
    ASSERT_EQ(run.nStatus, 0) << run.strOutput;
    const auto all = FrameAllocationsOf(run);
    const auto settled = SettledAllocationsOf(run);
    ASSERT_TRUE(all && settled) << "no allocation lines in --stats\n" << run.strOutput;
    ExpectFiguresAgree(run, *all, *settled);
    // The tutorial's own mid-battle participants take spare channels, states and actors, the
    // pawns take their material instances with their models, casts and bones hold their first
    // effects in themselves, and the scripts' skill rows, the aimed searches, the indicators'
    // names and the report's names do not go through the heap: about 90 allocations before.
    EXPECT_EQ(settled->nAllocs, 0) << "a settled frame of the tutorial allocated\n" << run.strOutput;
    EXPECT_EQ(settled->nAllocating, 0);
}

}  // namespace
