#include "platform/bs/RaknetResend.h"

#include <enet/enet.h>
#include <enet/time.h>

#include <algorithm>

namespace {

// ENet's own clock: milliseconds, wrapping, compared the way ENet compares them.
bool TimeLess(enet_uint32 a, enet_uint32 b) { return a - b >= ENET_TIME_OVERFLOW; }
enet_uint32 TimeDifference(enet_uint32 a, enet_uint32 b) { return a - b >= ENET_TIME_OVERFLOW ? b - a : a - b; }

}  // namespace

void Raknet_BoundResendDelay(_ENetPeer* peer) {
    if (peer == nullptr) return;
    ENetList& sent = peer->sentReliableCommands;
    if (enet_list_empty(&sent)) return;
    bool bAny = false;
    enet_uint32 nEarliest = 0;
    for (ENetListIterator it = enet_list_begin(&sent); it != enet_list_end(&sent); it = enet_list_next(it)) {
        auto* pCommand = reinterpret_cast<ENetOutgoingCommand*>(it);
        if (pCommand->roundTripTimeout > kRaknetMaxResendDelayMs) {
            pCommand->roundTripTimeout = kRaknetMaxResendDelayMs;
            pCommand->roundTripTimeoutLimit = std::min<enet_uint32>(pCommand->roundTripTimeoutLimit, kRaknetMaxResendDelayMs);
        }
        const enet_uint32 nDue = pCommand->sentTime + pCommand->roundTripTimeout;
        if (!bAny || TimeLess(nDue, nEarliest)) nEarliest = nDue;
        bAny = true;
    }
    if (bAny && TimeLess(nEarliest, peer->nextTimeout)) peer->nextTimeout = nEarliest;
}

uint32_t Raknet_NextServiceDelay(const _ENetPeer* peer) {
    if (peer == nullptr) return kRaknetIdleWaitMs;
    const enet_uint32 nNow = enet_time_get();
    if (!enet_list_empty(&peer->outgoingCommands)) return 1;  // held back by ENet's window: look again soon
    enet_uint32 nDue;
    if (!enet_list_empty(&peer->sentReliableCommands)) {
        nDue = peer->nextTimeout;
    } else {
        // Nothing in flight: ENet pings once the peer has been quiet for the ping interval.
        nDue = peer->lastReceiveTime + peer->pingInterval;
    }
    if (!TimeLess(nNow, nDue)) return 0;
    return std::min<uint32_t>(TimeDifference(nDue, nNow), kRaknetIdleWaitMs);
}
