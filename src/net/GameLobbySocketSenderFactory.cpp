/*
 * Picks the sender for a lobby message id. Callers of the heart beat share one object, so state
 * stored in it is seen by all of them, unlike the per-call senders.
 */
#include "net/GameLobbySocketSenderFactory.h"

#include "net/LobbyMsg.h"
#include "net/LobbyMsgWrappers.h"

namespace NetDriver {

ISenderPtr GameLobbySocketSenderFactory::_GetSender(int msgID) {
    switch (msgID) {
        case LobbyMsg::HandShakeSyn: return std::make_shared<HandShakeSynSend>();
        case LobbyMsg::HandShakeAck: return std::make_shared<HandShakeAckSend>();
        case LobbyMsg::HeartBeat: return HeartBeatSend::Instance();
        default: return std::make_shared<MsgLuaSender>(msgID);
    }
}

}  // namespace NetDriver
