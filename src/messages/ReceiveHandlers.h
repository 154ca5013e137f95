#pragma once
#include <functional>

namespace GameMsg {

// Where a receive wrapper's Process hands its message: one handler per wrapper class, set by the
// game code that applies that message or watches it. Messages the client applies itself (spawns,
// broadcasts, sync) are applied first; a registered handler then sees the applied message. A
// wrapper whose Process only dispatches does nothing until a handler is set.
// Main thread only: handlers are set and called there.
template <class TRecv>
class ReceiveHandlers {
public:
    using Handler = std::function<void(TRecv&)>;

    static void Set(Handler fn) { s_handler = std::move(fn); }
    static void Reset() { s_handler = nullptr; }
    static bool HasHandler() { return static_cast<bool>(s_handler); }
    // The wrapper and its message are valid only during the call (they go back to the pool).
    static void Dispatch(TRecv& recv) {
        if (s_handler) s_handler(recv);
    }

private:
    static inline Handler s_handler;
};

}  // namespace GameMsg
