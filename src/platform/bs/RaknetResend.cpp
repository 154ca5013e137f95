#include "platform/bs/RaknetResend.h"

#include <enet/enet.h>
#include <enet/time.h>

#include <algorithm>
#include <cstring>

namespace {

// ENet's own clock: milliseconds, wrapping, compared the way ENet compares them.
bool TimeLess(enet_uint32 a, enet_uint32 b) { return a - b >= ENET_TIME_OVERFLOW; }
enet_uint32 TimeDifference(enet_uint32 a, enet_uint32 b) { return a - b >= ENET_TIME_OVERFLOW ? b - a : a - b; }

}  // namespace

void Raknet_BoundResendDelay(_ENetPeer* peer, bool bLimitCounts) {
    if (peer == nullptr) return;
    ENetList& sent = peer->sentReliableCommands;
    if (enet_list_empty(&sent)) return;
    bool bAny = false;
    enet_uint32 nEarliest = 0;
    for (ENetListIterator it = enet_list_begin(&sent); it != enet_list_end(&sent); it = enet_list_next(it)) {
        auto* pCommand = reinterpret_cast<ENetOutgoingCommand*>(it);
        if (pCommand->roundTripTimeout > kRaknetMaxResendDelayMs) {
            pCommand->roundTripTimeout = kRaknetMaxResendDelayMs;
        }
        if (bLimitCounts) pCommand->roundTripTimeoutLimit = std::min<enet_uint32>(pCommand->roundTripTimeoutLimit, kRaknetMaxResendDelayMs);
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

namespace {

bool IsReliable(const ENetOutgoingCommand* pCommand) {
    return (pCommand->command.header.command & ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE) != 0;
}

// The command with that channel and reliable sequence number in the list, if any.
bool HasCommand(ENetList& list, uint8_t nChannel, uint16_t nSequence) {
    for (ENetListIterator it = enet_list_begin(&list); it != enet_list_end(&list); it = enet_list_next(it)) {
        const auto* pCommand = reinterpret_cast<const ENetOutgoingCommand*>(it);
        if (IsReliable(pCommand) && pCommand->command.header.channelID == nChannel && pCommand->reliableSequenceNumber == nSequence) {
            return true;
        }
    }
    return false;
}

const ENetOutgoingCommand* FirstReliable(ENetList& list) {
    for (ENetListIterator it = enet_list_begin(&list); it != enet_list_end(&list); it = enet_list_next(it)) {
        const auto* pCommand = reinterpret_cast<const ENetOutgoingCommand*>(it);
        if (IsReliable(pCommand)) return pCommand;
    }
    return nullptr;
}

}  // namespace

static_assert(sizeof(ENetProtocol) == RaknetConnectWatch::kCommandSize);

void RaknetConnectWatch::Reset() { *this = RaknetConnectWatch(); }

void RaknetConnectWatch::OnConnected(_ENetPeer* peer) {
    m_bConnected = true;
    m_bHaveAck = false;
    if (peer == nullptr) return;
    ENetList& acks = peer->acknowledgements;
    for (ENetListIterator it = enet_list_begin(&acks); it != enet_list_end(&acks); it = enet_list_next(it)) {
        const auto* pAck = reinterpret_cast<const ENetAcknowledgement*>(it);
        if ((pAck->command.header.command & ENET_PROTOCOL_COMMAND_MASK) != ENET_PROTOCOL_COMMAND_VERIFY_CONNECT) continue;
        std::memcpy(m_verify, &pAck->command, sizeof(ENetProtocol));
        m_nVerifySentTime = static_cast<uint16_t>(pAck->sentTime);
        m_nVerifyAt = enet_time_get();
        m_nLastAckAt = m_nVerifyAt;  // ENet sends this one itself
        m_bHaveAck = true;
    }
}

bool RaknetConnectWatch::ProbeAcknowledged(_ENetPeer* peer) {
    if (m_bProbe) {
        // Reliable commands leave ENet's queues only when acknowledged (a resend moves one from
        // the sent list back to the outgoing one).
        return !HasCommand(peer->sentReliableCommands, m_nProbeChannel, m_nProbeSequence) &&
               !HasCommand(peer->outgoingCommands, m_nProbeChannel, m_nProbeSequence);
    }
    const ENetOutgoingCommand* pCommand = FirstReliable(peer->sentReliableCommands);
    if (pCommand == nullptr) pCommand = FirstReliable(peer->outgoingCommands);
    if (pCommand == nullptr) {
        // Nothing of ours the server could acknowledge: a ping is one.
        enet_peer_ping(peer);
        pCommand = FirstReliable(peer->outgoingCommands);
    }
    if (pCommand != nullptr) {
        m_bProbe = true;
        m_nProbeChannel = pCommand->command.header.channelID;
        m_nProbeSequence = pCommand->reliableSequenceNumber;
    }
    return false;
}

void RaknetConnectWatch::BeforeService(_ENetPeer* peer) {
    if (peer == nullptr) return;
    if (!m_bConfirmed && m_bConnected && peer->state == ENET_PEER_STATE_CONNECTED && ProbeAcknowledged(peer)) m_bConfirmed = true;
    Raknet_BoundResendDelay(peer, m_bConfirmed);
    if (m_bConfirmed || !m_bHaveAck || peer->state != ENET_PEER_STATE_CONNECTED) return;
    const enet_uint32 nNow = enet_time_get();
    if (TimeDifference(nNow, m_nLastAckAt) < kRaknetMaxResendDelayMs) return;
    ENetProtocol command;
    std::memcpy(&command, m_verify, sizeof(ENetProtocol));
    // The server takes the time it gets back for the time it sent and measures its round trip
    // from it: moved on by the time we held it, the repeat shows the true round trip.
    const uint16_t nSentTime = static_cast<uint16_t>(m_nVerifySentTime + (nNow - m_nVerifyAt));
    if (enet_peer_queue_acknowledgement(peer, &command, nSentTime) != nullptr) m_nLastAckAt = nNow;
}

uint32_t RaknetConnectWatch::NextServiceDelay(const _ENetPeer* peer) const {
    const uint32_t nDelay = Raknet_NextServiceDelay(peer);
    if (m_bConfirmed || !m_bHaveAck || peer == nullptr) return nDelay;
    const enet_uint32 nHeld = TimeDifference(enet_time_get(), m_nLastAckAt);
    const uint32_t nAckDue = nHeld >= kRaknetMaxResendDelayMs ? 0 : kRaknetMaxResendDelayMs - nHeld;
    return std::min(nDelay, nAckDue);
}
