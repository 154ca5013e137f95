#include <gtest/gtest.h>

#include <string>

#include "support/BattleLossRun.h"

namespace {

// A loss rate each way, the runs made at it, and how many of them may lose the link.
struct LossCase {
    double fLoss;
    int nRuns;
    int nLinkLossAllowed;
};

std::string CaseName(const ::testing::TestParamInfo<LossCase>& info) {
    return "Loss" + std::to_string(static_cast<int>(info.param.fLoss * 100 + 0.5)) + "Percent";
}

class BattleLinkUnderLossRate : public ::testing::TestWithParam<LossCase> {};

}  // namespace

// The whole client stack with its own time-outs behind a relay that drops, reorders and
// duplicates datagrams both ways: the link holds, and every message arrives once, in order.
// (Before resends were bounded, a few losses in a row stalled a message for seconds and the
// link was lost in about 3 of 10 runs at 20%.) The full statistics come from the loss figures
// tool in bench/net.
TEST_P(BattleLinkUnderLossRate, EveryMessageArrivesOnceInOrder) {
    const LossCase& c = GetParam();
    int nLinkLost = 0;
    for (int nRun = 0; nRun < c.nRuns; ++nRun) {
        SCOPED_TRACE("run " + std::to_string(nRun));
        TestSupport::LossRunOptions options;
        options.fLoss = c.fLoss;
        options.nSeed = 1000u + static_cast<uint32_t>(nRun);
        const TestSupport::LossRunResult r = TestSupport::RunBattleLinkUnderLoss(options);
        ASSERT_TRUE(r.bConnected);
        EXPECT_GT(r.nRelayDropped, 0u);
        EXPECT_GT(r.nRelayDuplicated, 0u);
        if (r.bLinkLost) {
            ++nLinkLost;
            continue;  // a new link starts a new sequence: only a kept link is held to exact delivery
        }
        EXPECT_EQ(r.nLost, 0);
        EXPECT_EQ(r.nDuplicated, 0);
        EXPECT_EQ(r.nReordered, 0);
    }
    EXPECT_LE(nLinkLost, c.nLinkLossAllowed);
}

INSTANTIATE_TEST_SUITE_P(BattleLinkUnderLoss, BattleLinkUnderLossRate,
                         ::testing::Values(LossCase{0.2, 3, 0}, LossCase{0.4, 3, 1}), CaseName);
