// The effects the content's skills and states play, in the program's own runs: the dash's bounce
// ball, beam and field-of-view curve, the hero strike's beam to its target, the glow on the
// hero's cast with its behaviours, the lobby glow's interface alpha, the throws and jumps that
// states give, and the rookie's hero skin. Each figure is held to what caused it.
#include <gtest/gtest.h>

#include <regex>

#include "MainJobFixture.h"

namespace {

using namespace MainJobSupport;

constexpr int kDashDamage = 300;       // Tutorial.lua's MOUNT_DAMAGE2: what the dash's blast deals each victim
constexpr int kWallsDashDamage = 200;  // TutorialWalls.lua's DASH_DAMAGE: its dash hits the one dummy at the wall
constexpr int kBounces = 3;       // a bounce ball ends at its third landing
constexpr int kFovSections = 3;   // the dash's camera curve 10000002: "200,35;300,45;150,20"

// "stats: event effect component ticked TYPE N" lines, by type.
std::map<std::string, int> TicksByType(const ProgramRun& run) {
    std::map<std::string, int> out;
    const std::regex re(R"(stats: event effect component ticked ([A-Za-z]+) (\d+))");
    for (auto it = std::sregex_iterator(run.strOutput.begin(), run.strOutput.end(), re); it != std::sregex_iterator(); ++it)
        out[(*it)[1]] = std::stoi((*it)[2]);
    return out;
}

// The glow the hero's cast state spawns carries three behaviours and is their only carrier: they
// tick together, and the typed counts add up to the total the report has always had.
void ExpectGlowBehaviours(const ProgramRun& run) {
    const auto ticks = TicksByType(run);
    auto At = [&](const char* sz) { return ticks.count(sz) ? ticks.at(sz) : 0; };
    EXPECT_GT(At("Billboard"), 0) << run.strOutput;
    EXPECT_EQ(At("AlphaAnimationController"), At("Billboard"));
    EXPECT_EQ(At("UVAnimationController"), At("Billboard"));
    EXPECT_GT(At("UVAnimation"), 0) << "no beam scrolled its texture";
    EXPECT_GT(At("UIAlphaAnimationController"), 0) << "the lobby's glow preview did not pulse";
    int nSum = 0;
    for (const auto& [strType, n] : ticks) nSum += n;
    EXPECT_EQ(nSum, EventCount(run, "effect component ticked"));
}

TEST_F(MainJob, TheTutorialsDashAndStrikePlayTheirEffectsAndTheRookieWearsItsSkin) {
    const ProgramRun run = RunMorvane("--stats " + Args());
    ASSERT_EQ(run.nStatus, 0) << run.strOutput;
    ExpectNoContentErrors(run);
    // Every dash: one camera curve played through its sections, one bounce ball that lands its
    // three times, one beam from where it started to the mount, and the dasher leaping.
    const int nDashes = EventCount(run, "camera field of view curve 10000002");
    ASSERT_GE(nDashes, 1) << run.strOutput;
    EXPECT_EQ(EventCount(run, "camera field of view section reached"), kFovSections * nDashes);
    EXPECT_EQ(EventCount(run, "bounce ball thrown"), nDashes);
    EXPECT_EQ(EventCount(run, "bounce ball landed"), kBounces * nDashes);
    // The third mount's burst (82005301) names the beam back to its owner too, and so does an
    // enemy's ring row of both skills (a beam, ended as soon as it is made).
    EXPECT_EQ(EventCount(run, "link effect to its owner"),
              nDashes + CountOf(run, "tutorial: cast done 82005301") + EventCount(run, "ring row of another effect class ended"));
    EXPECT_EQ(EventCount(run, "pawn jumped"), nDashes);
    // The blast throws each victim it damages; the walls' lesson dashes once, into its dummy.
    const int nThrown = EventCount(run, "pawn thrown");
    const int nWallsDashes = Has(run, "tutorial: dash through the wall") ? 1 : 0;
    EXPECT_EQ(nWallsDashes, 1) << run.strOutput;
    EXPECT_GE(nThrown, 1 + nWallsDashes);
    EXPECT_EQ((nThrown - nWallsDashes) * kDashDamage + nWallsDashes * kWallsDashDamage, EventCount(run, "tutorial damage 82003301"));
    // The tutorial's hero strike names no targets: its beam is made and never stretched. The one
    // beam to a target is the third mount's wisp's link to its rider.
    EXPECT_GE(EventCount(run, "link effect without a target"), 1);
    EXPECT_EQ(EventCount(run, "link effect to a target"), 1);
    // The rookie's hero skin 3: each hero finish shows the skin's effect and sound.
    const int nSkinned = EventCount(run, "effect skin variant 32005");
    EXPECT_GE(nSkinned, 1) << run.strOutput;
    EXPECT_EQ(EventCount(run, "sound skin variant 1103"), nSkinned);
    ExpectGlowBehaviours(run);
}

TEST_F(MainJob, TheNetworkedBattleThrowsLiftsAndZoomsAsThePeerSays) {
    constexpr int kFightMs = 16000;
    ASSERT_TRUE(StartPeers("", kFightMs)) << m_strPeerError;
    PeerFight peer;
    const ProgramRun run = PlayLobbyBattle(peer);
    EXPECT_EQ(run.nStatus, 0) << run.strOutput;
    ExpectNoContentErrors(run);
    auto line = m_battle->WaitForLine("BATTLE EFFECTS", std::chrono::seconds(10));
    ASSERT_TRUE(line) << m_battle->Describe("the battle peer");
    const std::regex re(R"(BATTLE EFFECTS states-sent (\S+) client-cast-points (\S+))");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(*line, m, re)) << *line;
    std::map<int, int> states = ByCamp(m[1]), casts = ByCamp(m[2]);
    // Every throw (2001201, the dash's hits) and jump (2001202, the strike's hits) the peer sent
    // started one on the pawn it named.
    ASSERT_GT(states[2001201] + states[2001202], 0) << *line;
    EXPECT_EQ(EventCount(run, "pawn thrown"), states[2001201]) << *line;
    EXPECT_EQ(EventCount(run, "pawn jumped"), states[2001202]) << *line;
    // Only our own dashes zoom our camera.
    EXPECT_EQ(EventCount(run, "camera field of view curve 10000002"), casts[82003301]) << *line;
    // The peer's strikes name whom they hit: the beams reach them.
    EXPECT_GT(EventCount(run, "link effect to a target"), 0) << run.strOutput;
    ExpectGlowBehaviours(run);
}

}  // namespace
