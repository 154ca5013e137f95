#pragma once
#include <memory>

#include "net/MsgRef.h"
#include "net/PacketReliability.h"

namespace NetDriver {

class BaseStructSend;

// The wrapper of one sent message kind.
class ISender {
public:
    virtual ~ISender() = default;
    virtual int MsgID() const = 0;
    // True when data is of the wrapper's message class, which is then kept (borrowed) for Send.
    virtual bool Build(MsgRef data) = 0;
    // Writes the kept message into the envelope; false fails the send.
    virtual bool Send(BaseStructSend& send) = 0;
    virtual PacketReliability GetPackageMode() const { return PacketReliability::RELIABLE_ORDERED; }
};

using ISenderPtr = std::shared_ptr<ISender>;

}  // namespace NetDriver
