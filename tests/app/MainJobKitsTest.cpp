// The skill kits as the program plays them: the tutorial's three mounts and the networked
// battle's kits by room type each aim their own indicators, with the paths and the marks of the
// map elements in their way, and every hit of the local player is its skill's own figure.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "MainJobFixture.h"
#include "config/ConfigTables.h"

namespace {

using namespace MainJobSupport;

const std::vector<std::string> kKinds = {"sector", "line", "circle", "point", "double line", "curve double", "curve triple"};

// "stats: event damage dealt by skill ID N": the local player's hits by skill.
std::map<int, long long> DamageBySkill(const ProgramRun& run, const char* szEvent) {
    std::map<int, long long> out;
    const std::regex re(std::string("stats: event ") + szEvent + R"( (\d+) (\d+))");
    for (auto it = std::sregex_iterator(run.strOutput.begin(), run.strOutput.end(), re); it != std::sregex_iterator(); ++it)
        out[std::stoi((*it)[1])] += std::stoll((*it)[2]);
    return out;
}

// The tutorial is played on fixed frame time by its script: every figure is known. Its first
// mount's strike marks the wall east of the marked point in its sector, the second mount's
// summon and turret are aimed (arrow with its path, point), and the third mount's kit is aimed
// at a dummy before a wall: the lance's arrow is cut short by it, the sweep's double arrow marks
// it, and the three hits take the dummy's 1000 exactly.
TEST_F(MainJob, TheTutorialAimsEachKitWithItsOwnIndicatorsAndTheirMarks) {
    const ProgramRun run = RunMorvane("--stats " + Args());
    ASSERT_EQ(run.nStatus, 0) << run.strOutput;
    ExpectInOrder(run, {"tutorial: place the turret", "tutorial: watch the turret", "tutorial: strike with the third mount",
                        "tutorial: cast done 82005101", "tutorial: cast done 82005301", "tutorial: cast done 81005101",
                        "tutorial: done", "morvane: the tutorial battle is over"});
    ExpectNoContentErrors(run);

    struct Case { std::string strEvent; int nCount; };
    // The walls' lesson adds its own three aims: the roll at the wall (an arrow with its path, the
    // wall marked), the strike at the dummy against it (a sector marking the wall, let go on its
    // cooldown, so only a tap casts it) and the dash into it (a circle).
    const std::vector<Case> kCases = {
        {"indicator shown", 11},  // the hero strike, the cancelled little strike, the dash, roll, turret, the walls' roll, strike and dash, lance, sweep, burst
        {"indicator shown sector", 3},      {"indicator shown line", 3},         {"indicator shown circle", 3},
        {"indicator shown point", 1},       {"indicator shown double line", 1},  {"indicator shown curve double", 0},
        {"indicator shown curve triple", 0},
        {"aimed cast", 9},
        {"aimed cast sector", 1},           {"aimed cast line", 3},              {"aimed cast circle", 3},
        {"aimed cast point", 1},            {"aimed cast double line", 1},
        {"indicator cancelled", 1},
        {"indicator path line", 3},         {"indicator path parabola", 0},
        {"indicator mask sector", 2},       {"indicator mask normal", 2},        {"indicator mask independent", 1},
    };
    for (const Case& c : kCases) EXPECT_EQ(EventCount(run, c.strEvent), c.nCount) << c.strEvent << "\n" << run.strOutput;

    const auto summary = SummaryOf(run);
    ASSERT_TRUE(summary) << run.strOutput;
    EXPECT_EQ(summary->nKills, 4) << "the dummy, the rider and the second and third dummies";
    // The third mount's hits, each the damage its slot was given, and each skill's hits seen the
    // same by the simulation and by the pawns that took them.
    const std::map<int, long long> bySim = DamageBySkill(run, "tutorial damage");
    const std::map<int, long long> byPawn = DamageBySkill(run, "damage dealt by skill");
    EXPECT_EQ(bySim, byPawn) << run.strOutput;
    for (const auto& [nSkill, nDamage] : std::map<int, long long>{{81005101, 300}, {82005101, 250}, {82005301, 450}}) {
        auto it = bySim.find(nSkill);
        EXPECT_TRUE(it != bySim.end() && it->second == nDamage) << nSkill << "\n" << run.strOutput;
    }
}

// The peer plays by the content it is given: a kit's skill whose row carries no damage stops it
// before it listens, with one line naming the skill; the content's own skills start it.
TEST_F(MainJob, TheBattlePeerRefusesAKitSkillWithoutItsDamage) {
    ASSERT_FALSE(std::string(MORVANE_BATTLE_PEER_PATH).empty()) << "the battle peer was not built with the tests";
    std::ifstream in(std::string(MORVANE_SOURCE_DIR) + "/content/tables/ConfigSkills.json", std::ios::binary);
    const std::string strSkills((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(strSkills.empty());
    const Config::TableType* pType = Config::ConfigTables::Find("ConfigSkills");
    ASSERT_NE(pType, nullptr);
    const std::string strMask = std::string(MORVANE_TEST_PACKAGE) + "/assets/mapmask/map_01.mask";
    struct Case { const char* szName; std::string strFrom, strTo, strLine; };
    const Case kCases[] = {
        {"the arrow's damage left out", "\"SkillValue\": 280,", "", "battle-peer: the content's skill 81002101 has no damage (SkillValue)"},
        {"the sector's damage 0", "\"SkillValue\": 400,", "\"SkillValue\": 0,", "battle-peer: the content's skill 82004301 has no damage (SkillValue)"},
        {"the content as it is", "", "", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        const std::filesystem::path assets = data.Path() / c.szName;
        std::filesystem::create_directories(assets);
        std::filesystem::copy(std::string(MORVANE_TEST_PACKAGE) + "/assets/Configs", assets / "Configs",
                              std::filesystem::copy_options::recursive);
        std::string strJson = strSkills;
        if (!c.strFrom.empty()) {
            const size_t n = strJson.find(c.strFrom);
            ASSERT_NE(n, std::string::npos) << c.strFrom;
            ASSERT_EQ(strJson.find(c.strFrom, n + 1), std::string::npos) << "not one row's: " << c.strFrom;
            strJson.replace(n, c.strFrom.size(), c.strTo);
        }
        std::vector<uint8_t> bytes;
        std::string strError;
        ASSERT_TRUE(pType->pfnEncodeJson(strJson, bytes, strError)) << strError;
        std::ofstream out(assets / "Configs" / "ConfigSkills.bin", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        TestSupport::ChildProcess peer({MORVANE_BATTLE_PEER_PATH, "--battle", strMask, "--assets", assets.string(), "--fight-ms", "1000",
                                        "--timeout-ms", "20000"});
        if (c.strLine.empty()) {
            EXPECT_TRUE(peer.WaitForLine("PORT ", std::chrono::seconds(10))) << peer.Describe("the battle peer");
            peer.Kill();
            continue;
        }
        EXPECT_FALSE(peer.WaitForLine("PORT ", std::chrono::seconds(10))) << "it listened";
        // Its stderr may trail its stdout's end by a moment.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (peer.ErrorOutput().find(c.strLine) == std::string::npos && std::chrono::steady_clock::now() < deadline)
            peer.ReadLine(std::chrono::milliseconds(50));
        EXPECT_NE(peer.ErrorOutput().find(c.strLine), std::string::npos) << peer.Describe("the battle peer");
    }
}

// The networked battle's kits by room type: the player's kit (20005) is the one the peer gives
// that room, and every hit it deals is its skill's SkillValue (the peer reads it from the same
// tables). The hero slot's first press is the one drag it gets, the little one's first two (one
// let go in the cancel area), the big one's first; the taps show nothing.
struct KitCase {
    int nRoomType;
    struct Slot { int nSkill; const char* szKind; int nValue; };
    std::vector<Slot> lstSlots;  // hero, little, big
    const char* szPath;          // the one path the kit draws, and the kind that draws it
    const char* szPathKind;
};
void PrintTo(const KitCase& c, std::ostream* os) { *os << "room type " << c.nRoomType; }
class MainJobKits : public MainJob, public ::testing::WithParamInterface<KitCase> {};

TEST_P(MainJobKits, TheRoomsKitIsAimedAndHitsForItsSkillsValues) {
    const KitCase& c = GetParam();
    constexpr int kFightMs = 16000;
    ASSERT_TRUE(StartPeers("", kFightMs, c.nRoomType)) << m_strPeerError;
    PeerFight peer;
    const ProgramRun run = PlayLobbyBattle(peer);
    ASSERT_EQ(run.nStatus, 0) << run.strOutput;
    ExpectNoContentErrors(run);

    std::set<std::string> kitKinds;
    for (const auto& s : c.lstSlots) kitKinds.insert(s.szKind);
    EXPECT_EQ(EventCount(run, std::string("indicator shown ") + c.lstSlots[0].szKind), 1) << run.strOutput;
    const int nLittle = EventCount(run, std::string("indicator shown ") + c.lstSlots[1].szKind);
    EXPECT_TRUE(nLittle == 1 || nLittle == 2) << nLittle << "\n" << run.strOutput;
    int nShown = 0, nAimed = 0;
    for (const std::string& strKind : kKinds) {
        const int nKindShown = EventCount(run, "indicator shown " + strKind);
        const int nKindAimed = EventCount(run, "aimed cast " + strKind);
        if (!kitKinds.count(strKind)) {
            EXPECT_EQ(nKindShown, 0) << strKind << " is not in the kit\n" << run.strOutput;
            EXPECT_EQ(nKindAimed, 0) << strKind << " is not in the kit\n" << run.strOutput;
        }
        EXPECT_LE(nKindAimed, nKindShown) << strKind;
        nShown += nKindShown;
        nAimed += nKindAimed;
    }
    EXPECT_EQ(nShown, EventCount(run, "indicator shown")) << run.strOutput;
    EXPECT_EQ(nAimed, EventCount(run, "aimed cast")) << run.strOutput;
    EXPECT_EQ(EventCount(run, c.szPath), EventCount(run, std::string("indicator shown ") + c.szPathKind)) << run.strOutput;

    // Every hit is the whole SkillValue of its skill (the peer sends it even when less life was
    // left), the hero skill hit at least once, and the kits of the others dealt nothing of ours.
    const std::map<int, long long> bySkill = DamageBySkill(run, "damage dealt by skill");
    long long nKitDamage = 0;
    for (const auto& s : c.lstSlots) {
        auto it = bySkill.find(s.nSkill);
        const long long nDamage = it == bySkill.end() ? 0 : it->second;
        EXPECT_EQ(nDamage % s.nValue, 0) << s.nSkill << " dealt " << nDamage << "\n" << run.strOutput;
        nKitDamage += nDamage;
    }
    EXPECT_GE(bySkill.count(c.lstSlots[0].nSkill) ? bySkill.at(c.lstSlots[0].nSkill) : 0, c.lstSlots[0].nValue) << run.strOutput;
    long long nAll = 0;
    for (const auto& [nSkill, nDamage] : bySkill) nAll += nDamage;
    EXPECT_EQ(nAll, nKitDamage) << "a skill outside the kit hit for us\n" << run.strOutput;
    const auto summary = SummaryOf(run);
    ASSERT_TRUE(summary) << run.strOutput;
    EXPECT_EQ(summary->nDamage, nKitDamage) << run.strOutput;
}

INSTANTIATE_TEST_SUITE_P(
    RoomTypes, MainJobKits,
    ::testing::Values(KitCase{100, {{81002101, "line", 280}, {82002101, "double line", 180}, {82002301, "curve triple", 420}},
                              "indicator path line", "line"},
                      KitCase{101, {{81003101, "curve double", 260}, {82004101, "point", 220}, {82004301, "sector", 400}},
                              "indicator path parabola", "point"}),
    [](const ::testing::TestParamInfo<KitCase>& info) { return "Room" + std::to_string(info.param.nRoomType); });

}  // namespace
