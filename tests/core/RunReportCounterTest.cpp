#include <gtest/gtest.h>

#include "core/RunReport.h"

namespace {

using Engine::RunReport;

// A counter made once at its call site counts the event its name names, beside the counts by
// name, and keeps counting into the right place after the report was reset.
TEST(RunReportCounter, CountsTheNamedEventAcrossResets) {
    RunReport& report = RunReport::Instance();
    report.Reset();
    static RunReport::Counter s_ticked("effect component ticked");
    s_ticked.Count();
    s_ticked.Count(2);
    report.Count("effect component ticked");
    EXPECT_EQ(report.Counted("effect component ticked"), 4);
    EXPECT_EQ(report.Describe(), "stats: event effect component ticked 4\n");
    report.Reset();
    EXPECT_EQ(report.Describe(), "") << "a counter that has not counted since makes no line";
    s_ticked.Count();
    report.Count("spectator view");
    EXPECT_EQ(report.Describe(), "stats: event effect component ticked 1\nstats: event spectator view 1\n");
    report.Reset();
}

}  // namespace
