/*
 * Checks that a report of its own sums applied message ids and named events, prints ids before
 * names, and is empty after a reset.
 */
#include "core/RunReport.h"

#include <gtest/gtest.h>

namespace {

using Engine::RunReport;

TEST(RunReport, CountsAppliedMessagesAndEventsAndDescribesThemInOrder) {
    RunReport report;
    // The ids arrive unsorted and 20002 comes twice. Printing 1010 before 10008 shows that ids
    // sort as numbers; as text the order would be reversed.
    for (int nId : {20002, 10008, 20002, 1010}) report.OnApplied(nId);
    report.Count("spectator view");
    report.Count("sound effect played", 3);
    report.Count("sound effect played");
    EXPECT_EQ(report.Applied(20002), 2);
    EXPECT_EQ(report.Applied(10008), 1);
    EXPECT_EQ(report.Applied(10009), 0) << "never applied";
    EXPECT_EQ(report.Counted("sound effect played"), 4);
    EXPECT_EQ(report.Counted("nothing"), 0);
    EXPECT_EQ(report.Describe(),
              "stats: applied 1010 1\n"
              "stats: applied 10008 1\n"
              "stats: applied 20002 2\n"
              "stats: event sound effect played 4\n"
              "stats: event spectator view 1\n");
    report.Reset();
    EXPECT_EQ(report.Describe(), "");
    EXPECT_EQ(report.Applied(20002), 0);
}

}  // namespace
