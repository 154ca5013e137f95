#pragma once
#include "net/SocketSenderFactory.h"

namespace NetDriver {

// Lobby ids -> senders: the handshake request and acknowledgement are made per call, the heart
// beat is one shared sender, every other id is a Lua message.
class GameLobbySocketSenderFactory : public SocketSenderFactory {
protected:
    ISenderPtr _GetSender(int msgID) override;
};

}  // namespace NetDriver
