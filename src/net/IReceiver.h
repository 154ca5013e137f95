#pragma once
#include <memory>

namespace NetDriver {

class BaseStructRecv;

// The wrapper of one received message kind. A receiver is used by one thread at a time: read on
// the receiving thread, then queued, processed and recycled on the main thread.
class IReceiver {
public:
    virtual ~IReceiver() = default;
    virtual int MsgID() const = 0;
    // Applies the last message read. Main thread only.
    virtual void Process() = 0;
    // Decodes the envelope's body into the wrapper's own message object; receiving thread.
    // Returns true or throws; the caller does not look at the result.
    virtual bool Read(BaseStructRecv& mRev) = 0;
    // The battle simulation frame to apply the message at; 0 applies it as soon as it is drained.
    virtual int GetFrame() const { return 0; }
};

// Receivers move between the pool, the receive queue and the main thread; shared ownership keeps
// a dropped one (queue cleared, pool full) from leaking without anyone having to know.
using IReceiverPtr = std::shared_ptr<IReceiver>;

}  // namespace NetDriver
