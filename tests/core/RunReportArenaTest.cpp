// Names counted for the first time mid-battle (a skill's damage, an indicator's kind, a message
// id) take their entries from the report's own arena: the first count of a name is off the heap
// as every later one is, a Reset gives the arena back for the next run, and what --stats prints
// stays whole.
#include <gtest/gtest.h>

#include <string>

#include "core/RunReport.h"
#include "util/alloc/AllocationCount.h"

namespace {

using Engine::RunReport;

TEST(RunReportArena, FirstCountsOfNamesAndMessagesAllocateNothingAcrossResets) {
    RunReport& report = RunReport::Instance();
    report.Reset();
    for (int nRound = 0; nRound < 3; ++nRound) {
        SCOPED_TRACE(nRound);
        const uint64_t nBefore = Util::AllocationCount::ThisThread();
        for (int i = 0; i < 200; ++i) {
            report.CountJoined({"damage dealt by skill ", 81000000 + i}, i + 1);  // past the short-string size
            report.OnApplied(10000 + i);
        }
        report.Count("x");
        EXPECT_EQ(Util::AllocationCount::ThisThread() - nBefore, 0u) << "a first count went through the heap";
        EXPECT_EQ(report.Counted("damage dealt by skill 81000000"), 1);
        EXPECT_EQ(report.Counted("damage dealt by skill 81000199"), 200);
        EXPECT_EQ(report.Applied(10123), 1);
        EXPECT_EQ(report.Counted("x"), 1);
        const std::string strText = report.Describe();
        EXPECT_NE(strText.find("stats: applied 10199 1\n"), std::string::npos);
        EXPECT_NE(strText.find("stats: event damage dealt by skill 81000042 43\n"), std::string::npos);
        EXPECT_NE(strText.find("stats: event x 1\n"), std::string::npos);
        report.Reset();
        EXPECT_EQ(report.Counted("damage dealt by skill 81000000"), 0);
        EXPECT_EQ(report.Applied(10123), 0);
    }
}

// Past the arena the report still counts: the heap takes over.
TEST(RunReportArena, NamesBeyondTheArenaAreStillCounted) {
    RunReport& report = RunReport::Instance();
    report.Reset();
    for (int i = 0; i < 5000; ++i) report.CountJoined({"a name long enough to need its own storage ", i});
    EXPECT_EQ(report.Counted("a name long enough to need its own storage 0"), 1);
    EXPECT_EQ(report.Counted("a name long enough to need its own storage 4999"), 1);
    report.Reset();
    report.Count("after");
    EXPECT_EQ(report.Counted("after"), 1);
    EXPECT_EQ(report.Counted("a name long enough to need its own storage 4999"), 0);
    report.Reset();
}

}  // namespace
