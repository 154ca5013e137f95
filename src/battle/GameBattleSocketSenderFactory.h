#pragma once
#include <vector>

#include "net/SocketSenderFactory.h"

namespace NetDriver {

// The game's battle sender factory: the single instance of the send wrapper for each of the 11
// ids the client sends to the battle server, null for every other id. Main thread.
class GameBattleSocketSenderFactory : public SocketSenderFactory {
public:
    static const std::vector<int>& SenderIds();  // ascending

protected:
    ISenderPtr _GetSender(int msgID) override;
};

}  // namespace NetDriver
