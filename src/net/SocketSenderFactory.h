#pragma once
#include "net/ISender.h"

namespace NetDriver {

// Message id -> sender. Whether a sender is one shared instance or made per call is the concrete
// factory's choice; null means this connection cannot send that id.
class SocketSenderFactory {
public:
    SocketSenderFactory() = default;
    virtual ~SocketSenderFactory() = default;

    ISenderPtr CreateSender(int msgID) { return _GetSender(msgID); }

protected:
    // The base throws NotImplementedError: the factory is abstract.
    virtual ISenderPtr _GetSender(int msgID);
};

}  // namespace NetDriver
