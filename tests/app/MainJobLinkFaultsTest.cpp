// The main job where the network or the platform's configuration lets it down, each played by a
// test peer's variant or an SDK profile: a battle link whose answers come late, and the launch's
// login notice and maintenance window. A battle server that goes for good mid-battle is played,
// with the failure notice's retry, in MainJobRetryTest.cpp.
#include <gtest/gtest.h>

#include "MainJobFixture.h"

namespace {

using namespace MainJobSupport;

// Every heart beat comes back 700 ms late: the battle shows the unstable-network tip once (not
// again for every slow answer), and the fight itself goes on to its end.
TEST_F(MainJob, ALateLinkShowsTheUnstableTipOnceAndTheFightGoesOn) {
    ASSERT_TRUE(StartPeers("", 8000, 100, {"--slow-beats", "700"})) << m_strPeerError;
    PeerFight peer;
    const ProgramRun run = PlayLobbyBattle(peer);
    EXPECT_EQ(run.nStatus, 0) << run.strOutput;
    ExpectInOrder(run, {"play: battle", "battle: the link is unstable", "play: back to the lobby"});
    EXPECT_EQ(CountOf(run, "battle: the link is unstable"), 1) << run.strOutput;
    EXPECT_FALSE(Has(run, "battle: the link is steady again")) << "every answer was late\n" << run.strOutput;
}

// The SDK configuration asks for the login notice and for maintenance. The notice comes first and
// is confirmed; the maintenance window's refresh asks for the configuration again, and the run
// goes on when the new one ends the maintenance, or ends on it when it never does.
TEST_F(MainJob, TheLaunchShowsTheLoginNoticeThenTheMaintenanceWindow) {
    struct Case {
        const char* szProfile;
        int nStatus;
        int nRefreshes;  // the maintenance window's refreshes asked for
        std::vector<const char*> lstInOrder;
    };
    const Case kCases[] = {
        {"notice-profile.json", 0, 1,
         {"morvane: the login notice says \"Double rewards all week\"; confirmed",
          "morvane: the servers are under maintenance (\"The servers are being updated\"); refreshing, 1 of 2", "launch step done",
          "play: tutorial entry", "morvane: the tutorial battle is over"}},
        {"maintenance-profile.json", 1, 2,
         {"morvane: the login notice says \"Double rewards all week\"; confirmed",
          "morvane: the servers are under maintenance (\"The servers are being updated\"); refreshing, 1 of 2",
          "morvane: the servers are under maintenance (\"The servers are being updated\"); refreshing, 2 of 2",
          "morvane: the servers are under maintenance (\"The servers are being updated\"), still after 2 refreshes"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szProfile);
        TestSupport::TempDir persistent;
        const std::string strProfile = std::string(MORVANE_SOURCE_DIR) + "/content/sdk/" + c.szProfile;
        const ProgramRun run = RunMorvane("--sdk-profile '" + strProfile + "' --stats --package '" MORVANE_TEST_PACKAGE "' --persistent '" +
                                          persistent.Path().string() + "' --timeout 110");
        EXPECT_EQ(run.nStatus, c.nStatus) << run.strOutput;
        size_t nAt = 0;
        for (const char* szPart : c.lstInOrder) {
            const size_t n = run.strOutput.find(szPart, nAt);
            ASSERT_NE(n, std::string::npos) << szPart << "\n" << run.strOutput;
            nAt = n;
        }
        // The notice once: confirmed, it is not shown again after the refresh in the same launch.
        EXPECT_EQ(CountOf(run, "morvane: the login notice says"), 1) << run.strOutput;
        EXPECT_EQ(CountOf(run, "; refreshing, "), c.nRefreshes) << run.strOutput;
        if (c.nStatus == 0) {
            EXPECT_EQ(EventCount(run, "launch login notice shown"), 1) << run.strOutput;
            EXPECT_EQ(EventCount(run, "launch maintenance window shown"), 1) << run.strOutput;
        } else {
            EXPECT_FALSE(Has(run, "lobby world reached")) << "the launch stops at the maintenance\n" << run.strOutput;
        }
    }
}

}  // namespace
