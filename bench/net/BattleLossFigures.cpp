// The battle link under loss, many runs per rate: lost links, lost / duplicated / reordered
// messages, and the delivery delay. Usage: battle_loss_figures [runs per rate] [rate ...]
// (default: 50 runs at 0.2 and 0.4).
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "support/BattleLossRun.h"

int main(int argc, char** argv) {
    int nRuns = 50;
    std::vector<double> rates;
    if (argc > 1) nRuns = std::atoi(argv[1]);
    for (int i = 2; i < argc; ++i) rates.push_back(std::atof(argv[i]));
    if (rates.empty()) rates = {0.2, 0.4};
    if (nRuns <= 0) nRuns = 50;
    bool bAllMet = true;
    for (double fRate : rates) {
        int nLinkLost = 0, nNoConnect = 0, nLost = 0, nDup = 0, nReorder = 0;
        std::vector<double> delays;
        std::vector<double> runP50, runP99;
        for (int nRun = 0; nRun < nRuns; ++nRun) {
            TestSupport::LossRunOptions options;
            options.fLoss = fRate;
            options.nSeed = 7000u + static_cast<uint32_t>(nRun);
            const TestSupport::LossRunResult r = TestSupport::RunBattleLinkUnderLoss(options);
            if (!r.bConnected) ++nNoConnect;
            if (r.bLinkLost) ++nLinkLost;
            if (r.bConnected && !r.bLinkLost) {
                nLost += r.nLost;
                nDup += r.nDuplicated;
                nReorder += r.nReordered;
            }
            delays.insert(delays.end(), r.delaysMs.begin(), r.delaysMs.end());
            runP50.push_back(TestSupport::Percentile(r.delaysMs, 50));
            runP99.push_back(TestSupport::Percentile(r.delaysMs, 99));
            std::printf("loss %.2f run %2d: %s%s lost %d dup %d reordered %d p50 %.1f ms p99 %.1f ms\n", fRate, nRun,
                        r.bConnected ? "connected" : "NO CONNECT", r.bLinkLost ? " LINK LOST" : "", r.nLost, r.nDuplicated,
                        r.nReordered, runP50.back(), runP99.back());
            std::fflush(stdout);
        }
        const int nKept = nRuns - nLinkLost - nNoConnect;
        std::printf("== loss %.2f each way (+5%% duplicated, 10%% reordered), %d runs\n", fRate, nRuns);
        std::printf("   links kept %d / %d (never connected %d, lost %d); in kept links: lost %d, duplicated %d, reordered %d\n",
                    nKept, nRuns, nNoConnect, nLinkLost, nLost, nDup, nReorder);
        std::printf("   delivery delay over all messages: p50 %.2f ms  p99 %.2f ms  max %.2f ms\n", TestSupport::Percentile(delays, 50),
                    TestSupport::Percentile(delays, 99), TestSupport::Percentile(delays, 100));
        std::printf("   per-run p50: median %.2f ms (min %.2f, max %.2f); per-run p99: median %.2f ms (min %.2f, max %.2f)\n",
                    TestSupport::Percentile(runP50, 50), TestSupport::Percentile(runP50, 0), TestSupport::Percentile(runP50, 100),
                    TestSupport::Percentile(runP99, 50), TestSupport::Percentile(runP99, 0), TestSupport::Percentile(runP99, 100));
        bool bMet;
        if (fRate <= 0.2 + 1e-9) {
            bMet = nKept == nRuns && nLost == 0 && nDup == 0 && nReorder == 0;
            std::printf("   goal at 20%%: 0 lost links and 0 lost/duplicated/reordered messages: %s\n", bMet ? "met" : "NOT MET");
        } else {
            bMet = nKept * 50 >= 45 * nRuns && nLost == 0 && nDup == 0 && nReorder == 0;
            std::printf("   goal at 40%%: link kept in at least 45 of 50 runs: %s\n", bMet ? "met" : "NOT MET");
        }
        bAllMet = bAllMet && bMet;
    }
    return bAllMet ? 0 : 1;
}
