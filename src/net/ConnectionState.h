#pragma once

namespace NetDriver {

// Where a connection's state machine stands; the main thread acts on it once per frame.
enum class ConnectionState : int {
    Idle = 0,
    Connecting = 1,
    Connected = 2,
    Disconnect = 3,  // a disconnect is requested
    Switching = 4,   // a move to a new address is requested
    Reconnect = 5,   // waiting to retry
};

}  // namespace NetDriver
