#pragma once
#include <cstdint>
#include <vector>

namespace TestSupport {

// One run of the client's whole battle link (BattleConnection, RakNetUDP, handler, factories,
// thread mode, the client's own time-outs) against the loopback battle peer through a lossy
// relay: the link comes up, then messages flow both ways at a steady pace until every one has
// arrived or the run's time is up. Shared by the loss tests (a few runs) and the loss figures
// tool (many runs).
struct LossRunOptions {
    double fLoss = 0.2;        // each way
    double fDuplicate = 0.05;  // each way, of the forwarded datagrams
    double fReorder = 0.1;     // each way, held back 1..30 ms
    int nMessages = 300;       // each way
    int nSendEveryMs = 2;      // pace of the sends, each way
    int nRunTimeoutMs = 30000; // connect plus delivery
    uint32_t nSeed = 1;
    bool bServerBoundsResends = true;  // false: the server end keeps ENet's own resend timing
};

struct LossRunResult {
    bool bConnected = false;   // the link came up
    double fConnectMs = 0;     // from the connect to the link being up (or given up)
    bool bLinkLost = false;    // after it was up, the link dropped (or the peer saw a second connect)
    int nLost = 0;             // messages that never arrived, both ways
    int nDuplicated = 0;       // arrivals beyond the first of a message
    int nReordered = 0;        // arrivals of a message older than one already seen
    std::vector<double> delaysMs;  // delivery delay of every arrival, both ways
    uint64_t nRelayDropped = 0;
    uint64_t nRelayDuplicated = 0;
};

// Needs nothing set up; leaves the module disposed.
LossRunResult RunBattleLinkUnderLoss(const LossRunOptions& options);

// The p-th percentile (0..100) of the values; 0 for none.
double Percentile(std::vector<double> values, double p);

}  // namespace TestSupport
