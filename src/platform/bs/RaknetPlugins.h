#pragma once
#include <cstdint>

// The reliable-UDP module of the native plug-in: one client link over ENet, serviced by its own
// thread (thread mode) or by Raknet_UpdateMsg on the caller's thread.
//
// Threads: every callback runs on the module's service thread (thread mode), one at a time, and
// never while a Raknet_* call of another thread holds the module. Raknet_GetConnectState may be
// called from any thread. The other entries belong to the thread that owns the link (the client's
// main thread).
//
// Packets: the module carries whole battle packets. A send hands one packet (4-byte header and
// body) that the module copies before returning; a read callback gets one whole packet whose
// header length equals the delivered length. Anything else that arrives is logged and dropped.

// Connection state values returned by Raknet_GetConnectState.
enum RaknetState : int32_t {
    RAKNET_STATE_NONE = 0,
    RAKNET_STATE_CONNECTING = 1,
    RAKNET_STATE_CONNECTED = 2,
    RAKNET_STATE_CONNECT_FAIL = 3,
    RAKNET_STATE_DISCONNECT = 4,
    RAKNET_STATE_TIMEOUT = 5,
};

// Error codes passed to the connect-fail and disconnect callbacks.
enum RaknetError : int {
    RAKNET_ERROR_NONE = 0,
    RAKNET_ERROR_TIMEOUT = 1,       // the peer stopped answering (or never answered a connect)
    RAKNET_ERROR_REMOTE_CLOSE = 2,  // the peer closed the link
};

// buffer: first byte of the packet (its header); valid only until the callback returns.
using HandleReadCallBack = void (*)(const uint8_t* buffer, uint32_t length, uint16_t type);
using OnConnectCallBack = void (*)();
using OnConnectFailCallBack = void (*)(int error);
using OnDisConnectCallBack = void (*)(int error);

// Once per process (the game instance). Without it Raknet_Init fails.
void Raknet_LoadModule();
// Disposes any link, then releases ENet.
void Raknet_UnLoadModule();

// Stores the callbacks and modes for the next connect. false: the module is not loaded, or the
// caller is the service thread itself.
bool Raknet_Init(HandleReadCallBack cbRead, OnConnectCallBack cbConnect, OnConnectFailCallBack cbConnectFail,
                 OnDisConnectCallBack cbDisconnect, bool bThread, bool ipv6);
int32_t Raknet_GetConnectState();
// host: a numeric address. true: the attempt started, and exactly one of the connect and
// connect-fail callbacks follows. false: nothing started (already connecting or connected, bad
// address, not initialised, IPv6 asked for, or no socket).
bool Raknet_Connect(const char* host, uint32_t port);
// Closes the link on our initiative; the loss of the link is then not reported.
void Raknet_Disconnect();
// One service pass on the caller's thread; does nothing in thread mode.
void Raknet_UpdateMsg();
// Copies length bytes at data; type is a reliability value (0, 1 unreliable; 2, 3 reliable).
// Dropped (and logged) unless connected.
void Raknet_SendMsg(const uint8_t* data, uint32_t length, int16_t type);
// Stops and joins the service thread and forgets the link: no callback runs after it returns.
// From inside a callback it only asks the thread to stop (it cannot join itself).
void Raknet_Dispose();
// Long time-outs for slow links (up to 30 s) instead of the default (up to 10 s).
void Raknet_SetTimeoutTime(bool bLongTime);

// True while a Raknet_Dispose waits for the service thread: a callback that would block
// (a full receive queue) must give up instead.
bool Raknet_IsStopping();
