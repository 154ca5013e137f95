#pragma once

namespace NetDriver {

// Transport error kinds reported to event handlers (OnConnectFail, OnTimeout, OnDisconnect).
// Several are never reported; they keep their numbers because peers and logs know them.
enum class SocketErrorType : int {
    None = 0,
    Connecting = 1,
    Success = 2,
    RemoteClose = 3,                   // 0-byte receive; reliable-UDP disconnect
    ConnectionUnknow = 4,              // resolution failure, unmapped socket error, any UDP connect failure
    ConnectionNotConnected = 5,        // a send while not connected
    ConnectionAborted = 6,
    ConnectionRefused = 7,
    ConnectionReset = 8,
    ConnectionNetworkUnreachable = 9,  // network or host unreachable
    ConnectionNetworkChanged = 10,
    ConnectionAlreadyConnected = 11,
    ConnectTimeout = 12,               // the connect attempt timed out
    SendTimeout = 13,
    ReceriveTimeout = 14,              // timed out on an established socket
    HeartBeatTimeout = 15,
    ReceiveException = 16,
    SocketException = 17,              // not-a-socket
};

const char* SocketErrorTypeName(SocketErrorType type);

}  // namespace NetDriver
