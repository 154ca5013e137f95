#pragma once
#include "net/SocketReceiverFactory.h"

namespace NetDriver {

// The receiver factory of battle connections: adds the question whether an id's packets bypass
// the receivers and go raw to the native battle simulation (false in this base).
class BattleSocketReceiverFactory : public SocketReceiverFactory {
public:
    virtual bool IsRtsMsg(int msgID) const;
};

}  // namespace NetDriver
