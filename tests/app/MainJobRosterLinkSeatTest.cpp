// What the content dresses participants in, in the program's own runs: the skins a networked
// room's roster gives each participant (effects, sounds and the hero's model, each counted for the
// participant it was substituted for), the tutorial's wisp tied to its rider by a monster link,
// and the lobby's showcase pair whose rider sits off the seat bone, at the pair's scale.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <utility>

#include "MainJobFixture.h"

namespace {

using namespace MainJobSupport;

// "stats: event <kind> skin variant <id> for participant <net id> <count>" lines, by (net id,
// kind and id).
using SkinKey = std::pair<int, std::string>;
std::map<SkinKey, int> SkinVariantsByParticipant(const ProgramRun& run) {
    std::map<SkinKey, int> out;
    const std::regex re(R"(stats: event (effect|sound|hero model) skin variant (\d+) for participant (\d+) (\d+))");
    for (auto it = std::sregex_iterator(run.strOutput.begin(), run.strOutput.end(), re); it != std::sregex_iterator(); ++it)
        out[{std::stoi((*it)[3]), std::string((*it)[1]) + " " + std::string((*it)[2])}] = std::stoi((*it)[4]);
    return out;
}

// The lobby peer's roster (tools/lobby-peer) as the battle peer plays it: player 9 (camp 1, the
// sector kit of hero 100101) wears hero skin 3, player 10 (camp 2, ours, the arrow kit on mount
// 200201) mount skin 2; nobody else wears one but the clone of player 9 (31), which takes its
// original's look.
TEST_F(MainJob, EachNetworkedParticipantShowsTheSkinRowsOfTheSkinItsRoomGivesIt) {
    constexpr int kFightMs = 8000;
    ASSERT_TRUE(StartPeers("", kFightMs)) << m_strPeerError;
    PeerFight peer;
    const ProgramRun run = PlayLobbyBattle(peer);
    ASSERT_EQ(run.nStatus, 0) << run.strOutput;
    ExpectNoContentErrors(run);
    const auto skins = SkinVariantsByParticipant(run);
    // The rows each skin has in ConfigActorSkin, for the ids the participant's kit plays. Player
    // 9 is an enemy of ours: its strike's cast effect 30001 turns into its enemy variant first,
    // which has no skin row, so only the finish (30009 -> 32005, 1003 -> 1103) changes.
    const std::set<SkinKey> kAllowed = {
        {9, "hero model 100103"}, {9, "effect 32005"}, {9, "sound 1103"},     // hero skin 3
        {31, "hero model 100103"}, {31, "effect 32005"}, {31, "sound 1103"},  // the clone of 9
        {10, "effect 32006"},     {10, "sound 2203"},                     // mount skin 2: the double arrow's landing
    };
    for (const auto& [key, n] : skins)
        EXPECT_TRUE(kAllowed.count(key)) << "participant " << key.first << " showed " << key.second << " " << n << " times";
    auto At = [&](int nId, const char* sz) {
        auto it = skins.find({nId, sz});
        return it == skins.end() ? 0 : it->second;
    };
    // Player 9's hero takes the skin's model row when it spawns (again at each rebirth at most).
    EXPECT_GE(At(9, "hero model 100103"), 1) << run.strOutput;
    EXPECT_LE(At(9, "hero model 100103"), 1 + peer.nRebirths) << run.strOutput;
    EXPECT_GE(At(31, "hero model 100103"), 1) << "the clone did not take its original's hero skin\n" << run.strOutput;
    // Player 10's double arrow lands with the skin's effect; its sound plays only while the pawn is
    // in the camera's view, so never more often than the effect.
    EXPECT_GE(At(10, "effect 32006"), 1) << run.strOutput;
    EXPECT_LE(At(10, "sound 2203"), At(10, "effect 32006"));
    EXPECT_LE(At(9, "sound 1103"), At(9, "effect 32005"));
    // Every substitution the run counted belongs to one of the two.
    const std::regex all(R"(stats: event (effect|sound) skin variant (\d+) (\d+)\n)");
    std::map<std::string, int> totals;
    for (auto it = std::sregex_iterator(run.strOutput.begin(), run.strOutput.end(), all); it != std::sregex_iterator(); ++it)
        totals[std::string((*it)[1]) + " " + std::string((*it)[2])] = std::stoi((*it)[3]);
    for (const auto& [strRow, n] : totals) {
        int nOwned = 0;
        for (const auto& [key, m] : skins) nOwned += key.second == strRow ? m : 0;
        EXPECT_EQ(nOwned, n) << strRow;
    }
}

// The third mount's wisp (monster 5001, a monster of the link kind) names the rider as its
// parent: its link 31009 is made once, from the wisp to the rider's pawn.
TEST_F(MainJob, TheTutorialsWispIsTiedToItsRiderByItsLink) {
    const ProgramRun run = RunMorvane("--stats " + Args());
    ASSERT_EQ(run.nStatus, 0) << run.strOutput;
    ExpectNoContentErrors(run);
    const std::regex re(R"(tutorial: a wisp (\d+) is tied to the rider (\d+))");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(run.strOutput, m, re)) << run.strOutput;
    ASSERT_NE(m[1], "0") << "the tutorial made no wisp";
    EXPECT_EQ(EventCount(run, "monster link 31009 to participant " + std::string(m[2])), 1) << run.strOutput;
    // The one beam to a target of the tutorial: its hero strikes name none.
    EXPECT_EQ(EventCount(run, "link effect to a target"), 1) << run.strOutput;
}

// The lobby's two rides: the player's own pair sits on the mount's seat bone at scale 1; the
// showcase pair "Hero001" on "Morvane002" is moved off the bone by (0, 0.08, -0.05) and shown at
// its scale 1.2. The lobby shows before the tutorial and again after it: twice each.
TEST_F(MainJob, TheLobbySeatsTheShowcasePairOffItsSeatBoneAtItsScale) {
    const ProgramRun run = RunMorvane("--stats " + Args());
    ASSERT_EQ(run.nStatus, 0) << run.strOutput;
    ExpectNoContentErrors(run);
    EXPECT_EQ(CountOf(run, "lobby: the pair's rider Hero001(Clone) sits on dummy_seat01 at (0.00, 0.08, -0.05), "
                           "scale (1.20, 1.20, 1.20)"),
              2)
        << run.strOutput;
    EXPECT_EQ(CountOf(run, "lobby: the ride's rider hero_1001(Clone) sits on dummy_seat01 at (0.00, 0.00, 0.00), "
                           "scale (1.00, 1.00, 1.00)"),
              2)
        << run.strOutput;
    EXPECT_FALSE(Has(run, "shows no rider")) << run.strOutput;
    EXPECT_EQ(EventCount(run, "preview hero seated on dummy_seat01"), 4) << run.strOutput;
}

}  // namespace
