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

// Caps the resend delay of every reliable command in flight at kRaknetMaxResendDelayMs (a
// command that reaches the cap counts as having reached ENet's resend limit, so a dead link
// still ends after the peer's minimum time-out), and brings the peer's next resend check forward
// to match.
void Raknet_BoundResendDelay(_ENetPeer* peer);

// Milliseconds until ENet has timed work for the peer (a resend, a ping), at most
// kRaknetIdleWaitMs; 0 when some is due now.
constexpr uint32_t kRaknetIdleWaitMs = 250;
uint32_t Raknet_NextServiceDelay(const _ENetPeer* peer);
