#pragma once
#include <cstdint>

struct _ENetPeer;

// ENet doubles a reliable command's resend delay on every resend, with no upper bound: on a
// lossy link a few losses in a row stall a message (and everything ordered behind it) for
// seconds, until the peer's time-out ends the link. Both ends of the battle link bound it.
//
// Called on the thread that services the peer, before each service pass.

// Longest wait before an unacknowledged reliable command is sent again.
constexpr uint32_t kRaknetMaxResendDelayMs = 100;

// Caps the resend delay of every reliable command in flight at kRaknetMaxResendDelayMs, and
// brings the peer's next resend check forward to match. With bLimitCounts, a command that
// reaches the cap counts as having reached ENet's resend limit, so a dead link still ends after
// the peer's minimum time-out; without it only ENet's maximum time-out ends the link.
void Raknet_BoundResendDelay(_ENetPeer* peer, bool bLimitCounts = true);

// Milliseconds until ENet has timed work for the peer (a resend, a ping), at most
// kRaknetIdleWaitMs; 0 when some is due now.
constexpr uint32_t kRaknetIdleWaitMs = 250;
uint32_t Raknet_NextServiceDelay(const _ENetPeer* peer);

// The client end of a link, from the connect until the server has shown that it counts the
// client. ENet's client counts the link as up when the server's VERIFY_CONNECT arrives; the
// server only when the client's acknowledgement of it arrives. That acknowledgement goes once
// per VERIFY_CONNECT, and a server with ENet's own timing sends those ever further apart (0.5,
// 1.5, 3.5, 7.5 s), while a capped client counts its resend limit as reached at once and gives
// up 5 s after the CONNECT. Until the server shows it counts the client (it acknowledges one of
// the client's reliable commands, or sends anything), the client repeats its acknowledgement of
// VERIFY_CONNECT at the capped resend pace and leaves only ENet's maximum time-out to end the
// link. All of it is plain ENet on the wire: a repeated acknowledgement is what a repeated
// VERIFY_CONNECT would have brought.
class RaknetConnectWatch {
public:
    static constexpr unsigned kCommandSize = 48;  // sizeof(ENetProtocol), checked where ENet is known

    // A new connect: the link is not confirmed.
    void Reset();
    // The CONNECT event was just taken from the host, before anything was flushed: keeps the
    // acknowledgement of VERIFY_CONNECT that ENet queued.
    void OnConnected(_ENetPeer* peer);
    // Something arrived from the server: it counts the client.
    void OnReceived() { m_bConfirmed = true; }
    // Before each service pass, in place of Raknet_BoundResendDelay.
    void BeforeService(_ENetPeer* peer);
    // Raknet_NextServiceDelay, with the next repeat of the acknowledgement.
    uint32_t NextServiceDelay(const _ENetPeer* peer) const;

private:
    bool ProbeAcknowledged(_ENetPeer* peer);

    bool m_bConfirmed = false;
    bool m_bConnected = false;  // the CONNECT event came
    bool m_bHaveAck = false;
    uint8_t m_verify[kCommandSize] = {};  // the VERIFY_CONNECT command as ENet queued it for acknowledgement
    uint16_t m_nVerifySentTime = 0;  // the server's send time it carried
    uint32_t m_nVerifyAt = 0;        // our ENet time when it arrived
    uint32_t m_nLastAckAt = 0;
    // A reliable command sent after the CONNECT event: once it leaves ENet's queues the server
    // has acknowledged it, and a server acknowledges nothing of a client it does not count.
    bool m_bProbe = false;
    uint8_t m_nProbeChannel = 0;
    uint16_t m_nProbeSequence = 0;
};
