#pragma once
#include "net/SocketReceiverFactory.h"

namespace NetDriver {

// Lobby ids -> receivers: the handshake reply and the kick notice are the client's own, 2303 goes
// nowhere, every other id is Lua's.
class GameLobbySocketReceiverFactory : public SocketReceiverFactory {
public:
    // True for every id except 2303, 10002 and 20028.
    static bool IsLuaMsg(int msgID);

protected:
    IReceiverPtr _GetReceiver(int msgID) override;
};

}  // namespace NetDriver
