#pragma once
#include <functional>

namespace GameMsg {

// Where a receive wrapper's Process hands its message: one handler per wrapper class, set by the
// game code that applies that message (world, controllers, game modes). A wrapper without a
// handler processes nothing; that is the state until the game side registers one.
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
