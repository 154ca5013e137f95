// The log viewer's command field in the program's own runs, and what a player sees of the
// tutorial, the lobby screen and the networked fight that the traced lines and the program's
// report of its screen show.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "MainJobFixture.h"

namespace {

using namespace MainJobSupport;

// The tutorial with the local player traced and its debug circle asked for, typed before the
// battle world exists. One run, read by the tests below.
const ProgramRun& TracedTutorial() {
    static TestSupport::TempDir s_data;
    static const ProgramRun s_run = RunMorvane("--command 'trace -1' --command 'showcircle 50' --stats --package '" MORVANE_TEST_PACKAGE
                                               "' --persistent '" + s_data.Path().string() + "' --timeout 110");
    return s_run;
}

// The traced participant's lines, "[Trace] <id> <what>", in order.
struct TraceLine {
    uint32_t nId = 0;
    std::string strWhat;
};
std::vector<TraceLine> TraceLines(const ProgramRun& run) {
    std::vector<TraceLine> out;
    const std::regex re(R"(\[Trace\] (\d+) ([^\n]*))");
    for (auto it = std::sregex_iterator(run.strOutput.begin(), run.strOutput.end(), re); it != std::sregex_iterator(); ++it)
        out.push_back({static_cast<uint32_t>(std::stoul((*it)[1])), (*it)[2]});
    return out;
}

// "trace -1" and "showcircle" act on the local player: they wait until the tutorial has made it.
TEST_F(MainJob, LogViewerLinesWaitForTheTutorialsPlayerAndTraceIt) {
    const ProgramRun& run = TracedTutorial();
    ASSERT_EQ(run.nStatus, 0) << run.strOutput;
    ExpectInOrder(run, {"play: tutorial entry", "LogViewer: command trace -1", "LogViewer: command showcircle 50", "morvane: the tutorial battle is over"});
    EXPECT_EQ(EventCount(run, "debug circle shown"), 1) << run.strOutput;
    const std::vector<TraceLine> lstTrace = TraceLines(run);
    ASSERT_FALSE(lstTrace.empty()) << "nothing was traced\n" << run.strOutput;
    std::set<uint32_t> ids;
    int nCasts = 0, nDamage = 0;
    for (const TraceLine& t : lstTrace) {
        ids.insert(t.nId);
        nCasts += t.strWhat.find("cast toward") != std::string::npos ? 1 : 0;
        nDamage += t.strWhat.rfind("damage ", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(ids.size(), 1u) << "one participant is traced";
    EXPECT_GT(nCasts, 0) << run.strOutput;
    EXPECT_GT(nDamage, 0) << run.strOutput;
}

// The rider is met with an aimed dash (the big skill, placed at a point): it lands where the
// rider stands and hits it, before any later dash.
TEST_F(MainJob, TheTutorialsAimedDashHitsTheRider) {
    const ProgramRun& run = TracedTutorial();
    ASSERT_EQ(run.nStatus, 0) << run.strOutput;
    EXPECT_GE(EventCount(run, "aimed cast"), 2) << run.strOutput;
    const std::vector<TraceLine> lstTrace = TraceLines(run);
    size_t nFirst = lstTrace.size();
    for (size_t i = 0; i < lstTrace.size() && nFirst == lstTrace.size(); ++i)
        if (lstTrace[i].strWhat.rfind("skill 82003301 cast toward", 0) == 0) nFirst = i;
    ASSERT_LT(nFirst, lstTrace.size()) << "the dash was never cast\n" << run.strOutput;
    bool bHit = false;
    for (size_t i = nFirst + 1; i < lstTrace.size() && !bHit; ++i) {
        if (lstTrace[i].strWhat.rfind("skill 82003301 cast toward", 0) == 0) break;
        bHit = lstTrace[i].strWhat.rfind("damage ", 0) == 0 && lstTrace[i].strWhat.find(" by skill 82003301 from ") != std::string::npos;
    }
    EXPECT_TRUE(bHit) << "the aimed dash hit nothing: it landed away from the rider\n" << run.strOutput;
}

// After the rolling summon spends a charge, the tutorial waits until the charge is back.
TEST_F(MainJob, TheTutorialWaitsForTheSpentChargeToComeBack) {
    const ProgramRun& run = TracedTutorial();
    ASSERT_EQ(run.nStatus, 0) << run.strOutput;
    ExpectInOrder(run, {"tutorial: cast done 82001101", "VirtualServer: a little skill charge is back (3 of 3)", "tutorial: a charge is back",
                        "tutorial: done"});
}

// The lobby screen as a player reads it: the version line the scripts wrote, each skill's icon
// in its own slot, in the order of the skills.
TEST_F(MainJob, TheLobbyScreenShowsTheVersionLineAndEachSkillIconInItsSlot) {
    const ProgramRun& run = TracedTutorial();
    ASSERT_EQ(run.nStatus, 0) << run.strOutput;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(run.strOutput, m, std::regex(R"(lobby: shown, (version [^\n]+))"))) << run.strOutput;
    const std::string strVersion = m[1];
    ASSERT_NE(strVersion.find(" res "), std::string::npos) << strVersion;
    EXPECT_TRUE(Has(run, "morvane: lobby screen: the version line \"" + strVersion +
                             "\", the skill icons skill0 Icon/Skill/skill_81004101.png, skill1 Icon/Skill/skill_82003101.png, "
                             "skill2 Icon/Skill/skill_82003301.png\n"))
        << run.strOutput;
}

// A batch of lines that takes long to run (each smog line redraws the safe area, and the more
// the longer) is spread over the frames: the run still ends at its deadline, and no script is
// blamed for the time.
TEST_F(MainJob, ABatchOfSlowLinesDoesNotOutlastTheTimeout) {
    const std::filesystem::path input = data.Path() / "smog.txt";
    {
        std::ofstream out(input);
        for (int i = 0; i < 100000; ++i) out << "smog 5,5\n";
    }
    const auto t0 = std::chrono::steady_clock::now();
    const ProgramRun run = RunMorvane("--package '" MORVANE_TEST_PACKAGE "' --persistent '" + data.Path().string() + "' --timeout 3 < '" +
                                      input.string() + "'");
    const double fSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const std::string strTail = run.strOutput.substr(run.strOutput.size() > 4000 ? run.strOutput.size() - 4000 : 0);
    // Generous for a loaded machine and a sanitizer or counting build; one frame that ran every
    // line would take more than a minute.
    EXPECT_LT(fSeconds, 20.0) << "the run went on long past its 3 s deadline\n" << strTail;
    EXPECT_FALSE(Has(run, "did not return")) << "no script was stuck\n" << strTail;
    EXPECT_GT(CountOf(run, "LogViewer: command smog 5,5"), 0) << "the lines never ran\n" << strTail;
}

// The safe-area line: the shrunken area and the map it lies on.
struct SafeArea {
    float fLeft, fRight, fTop, fBottom, fMapLeft, fMapBottom, fMapRight, fMapTop;
};
std::optional<SafeArea> SafeAreaOf(const ProgramRun& run) {
    const std::string num = R"((-?[0-9.]+))";
    const std::regex re("RTSModule: safe area left " + num + " right " + num + " top " + num + " bottom " + num + " on the map from " + num +
                        "," + num + " to " + num + "," + num);
    std::smatch m;
    if (!std::regex_search(run.strOutput, m, re)) return std::nullopt;
    SafeArea a{};
    float* pAll[] = {&a.fLeft, &a.fRight, &a.fTop, &a.fBottom, &a.fMapLeft, &a.fMapBottom, &a.fMapRight, &a.fMapTop};
    for (int i = 0; i < 8; ++i) *pAll[i] = std::stof(m[i + 1]);
    return a;
}

// The networked fight with a hundred thousand log viewer lines piped in, of every kind a tester types:
// the fight is not cut short and no message finds a participant gone, the traced local player's
// messages are written out, and the safe area the server draws in is in by as much on every edge.
TEST_F(MainJob, ManyMixedLinesLeaveTheNetworkedFightWhole) {
    constexpr int kFightMs = 8000;
    ASSERT_TRUE(StartPeers("", kFightMs)) << m_strPeerError;
    const std::filesystem::path input = data.Path() / "mixed.txt";
    {
        // Each debugplayer line calls into the scripts: a hundred thousand of them in one frame
        // would hold the battle for seconds while its fighters arrive and cast.
        const char* kLines[] = {"debugplayer", "smog 5,5", "debugplayer", "trace -1",    "debugplayer", "showcircle 50",
                                "debugplayer", "tracePath 0", "debugplayer", "   ",      "debugplayer", "smog 3"};
        std::ofstream out(input);
        for (int i = 0; i < 100000; ++i) out << kLines[i % 12] << "\n";
    }
    const ProgramRun run =
        RunMorvane("--lobby 127.0.0.1:" + std::to_string(m_nLobbyPort) + " --stats " + Args() + " < '" + input.string() + "'");
    auto done = m_battle->WaitForLine("BATTLE DONE", std::chrono::seconds(10));
    ASSERT_TRUE(done) << m_battle->Describe("the battle peer");
    const std::string strTail = run.strOutput.substr(run.strOutput.size() > 6000 ? run.strOutput.size() - 6000 : 0);
    EXPECT_EQ(run.nStatus, 0) << strTail;
    EXPECT_FALSE(Has(run, "Pawn is Null")) << strTail;
    const auto summary = SummaryOf(run);
    ASSERT_TRUE(summary) << strTail;
    // A frame held by the lines loses its length (game time steps by a bounded amount), and the
    // fight's end comes early on the client's clock. Game time also falls behind on a loaded
    // machine: half the fight is a battle that ran.
    EXPECT_GE(summary->fDuration, kFightMs / 1000.0 * 0.5) << "the battle was cut short\n" << strTail;
    EXPECT_GT(EventCount(run, "log viewer command run"), 0) << strTail;
    // The local player is 7 at the battle peer.
    int nTraced = 0;
    for (const TraceLine& t : TraceLines(run)) {
        EXPECT_EQ(t.nId, 7u) << t.strWhat;
        ++nTraced;
    }
    EXPECT_GT(nTraced, 0) << "trace -1 wrote nothing\n" << strTail;
    const auto area = SafeAreaOf(run);
    ASSERT_TRUE(area) << "no safe area came\n" << strTail;
    const float fInLeft = area->fLeft - area->fMapLeft, fInRight = area->fMapRight - area->fRight;
    const float fInLow = std::min(area->fTop, area->fBottom) - area->fMapBottom;
    const float fInHigh = area->fMapTop - std::max(area->fTop, area->fBottom);
    EXPECT_GT(fInLeft, 0.f);
    EXPECT_NEAR(fInRight, fInLeft, 0.01f) << "right edge";
    EXPECT_NEAR(fInLow, fInLeft, 0.01f) << "lower edge";
    EXPECT_NEAR(fInHigh, fInLeft, 0.01f) << "upper edge";
}

}  // namespace
