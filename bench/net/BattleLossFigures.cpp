// The battle link under loss, against both kinds of server end: one that bounds its resends as
// ours does, and one that keeps ENet's own resend timing (a battle server need not share our
// change). Two figures per server end:
//  - connects: how many of N connects under 20% loss each way never got the link up on both
//    ends (the client gave up, or the server never counted the client);
//  - links: many runs per rate, each a connect then messages both ways: links kept, lost /
//    duplicated / reordered messages, and the delivery delay.
// Usage: battle_loss_figures [runs per rate] [rate ...] [--connects N] [--server bound|plain|both]
// [--first K] (default: 50 runs at 0.2 and 0.4, 400 connects, both server ends; --first starts
// at run K, to look at one run again: each run's relay is seeded by its number).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/BattleLossRun.h"

namespace {

int g_nFirst = 0;

bool ConnectFigures(int nConnects, bool bServerBounds) {
    const char* szServer = bServerBounds ? "bounded" : "ENet's own";
    int nLost = 0;
    std::vector<double> connectMs, lostAtMs;
    for (int nRun = g_nFirst; nRun < g_nFirst + nConnects; ++nRun) {
        TestSupport::LossRunOptions options;
        options.fLoss = 0.2;
        options.nMessages = 0;
        options.nSeed = 9000u + static_cast<uint32_t>(nRun);
        options.bServerBoundsResends = bServerBounds;
        const TestSupport::LossRunResult r = TestSupport::RunBattleLinkUnderLoss(options);
        if (r.bConnected) {
            connectMs.push_back(r.fConnectMs);
        } else {
            ++nLost;
            lostAtMs.push_back(r.fConnectMs);
            std::printf("connect %3d (server resends %s): LOST after %.0f ms\n", nRun, szServer, r.fConnectMs);
            std::fflush(stdout);
        }
    }
    std::printf("== connects at loss 0.20 each way, server resends %s: lost %d / %d", szServer, nLost, nConnects);
    if (!lostAtMs.empty()) {
        std::printf(" (given up after %.0f..%.0f ms)", TestSupport::Percentile(lostAtMs, 0), TestSupport::Percentile(lostAtMs, 100));
    }
    std::printf("\n   time to link up: median %.1f ms, p90 %.1f ms, max %.1f ms\n", TestSupport::Percentile(connectMs, 50),
                TestSupport::Percentile(connectMs, 90), TestSupport::Percentile(connectMs, 100));
    const bool bMet = nLost == 0;
    std::printf("   goal: 0 connects lost: %s\n", bMet ? "met" : "NOT MET");
    std::fflush(stdout);
    return bMet;
}

bool LinkFigures(int nRuns, double fRate, bool bServerBounds) {
    const char* szServer = bServerBounds ? "bounded" : "ENet's own";
    int nLinkLost = 0, nNoConnect = 0, nLost = 0, nDup = 0, nReorder = 0;
    std::vector<double> delays;
    std::vector<double> runP50, runP99;
    for (int nRun = g_nFirst; nRun < g_nFirst + nRuns; ++nRun) {
        TestSupport::LossRunOptions options;
        options.fLoss = fRate;
        options.nSeed = 7000u + static_cast<uint32_t>(nRun);
        options.bServerBoundsResends = bServerBounds;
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
        std::printf("loss %.2f run %2d (server resends %s): %s%s lost %d dup %d reordered %d p50 %.1f ms p99 %.1f ms\n", fRate, nRun,
                    szServer, r.bConnected ? "connected" : "NO CONNECT", r.bLinkLost ? " LINK LOST" : "", r.nLost, r.nDuplicated,
                    r.nReordered, runP50.back(), runP99.back());
        std::fflush(stdout);
    }
    const int nKept = nRuns - nLinkLost - nNoConnect;
    std::printf("== loss %.2f each way (+5%% duplicated, 10%% reordered), server resends %s, %d runs\n", fRate, szServer, nRuns);
    std::printf("   links kept %d / %d (never connected %d, lost %d); in kept links: lost %d, duplicated %d, reordered %d\n", nKept,
                nRuns, nNoConnect, nLinkLost, nLost, nDup, nReorder);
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
    std::fflush(stdout);
    return bMet;
}

}  // namespace

int main(int argc, char** argv) {
    int nRuns = 50;
    int nConnects = 400;
    bool bRunsGiven = false;
    std::vector<double> rates;
    std::vector<bool> servers = {false, true};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--connects") == 0 && i + 1 < argc) {
            nConnects = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--first") == 0 && i + 1 < argc) {
            g_nFirst = std::max(0, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--server") == 0 && i + 1 < argc) {
            const std::string strServer = argv[++i];
            if (strServer == "bound") servers = {true};
            else if (strServer == "plain") servers = {false};
            else servers = {false, true};
        } else if (!bRunsGiven) {
            nRuns = std::atoi(argv[i]);
            bRunsGiven = true;
        } else {
            rates.push_back(std::atof(argv[i]));
        }
    }
    if (rates.empty()) rates = {0.2, 0.4};
    if (nRuns < 0) nRuns = 50;
    bool bAllMet = true;
    for (bool bServerBounds : servers) {
        if (nConnects > 0) bAllMet = ConnectFigures(nConnects, bServerBounds) && bAllMet;
        if (nRuns > 0) {
            for (double fRate : rates) bAllMet = LinkFigures(nRuns, fRate, bServerBounds) && bAllMet;
        }
    }
    return bAllMet ? 0 : 1;
}
