/*
 * Picks the receiver for a lobby message id, making a new one per call. IsLuaMsg names the same
 * three exceptions as the switch, so an id given its own receiver must be added to both.
 */
#include "net/GameLobbySocketReceiverFactory.h"

#include "net/LobbyMsg.h"
#include "net/LobbyMsgWrappers.h"

namespace NetDriver {

bool GameLobbySocketReceiverFactory::IsLuaMsg(int msgID) {
    return msgID != LobbyMsg::EntryPing && msgID != LobbyMsg::HandShakeSynAck && msgID != LobbyMsg::PushBeKicked;
}

IReceiverPtr GameLobbySocketReceiverFactory::_GetReceiver(int msgID) {
    switch (msgID) {
        case LobbyMsg::EntryPing: return nullptr;
        case LobbyMsg::HandShakeSynAck: return std::make_shared<HandShakeSynAckRecv>();
        case LobbyMsg::PushBeKicked: return std::make_shared<PushBeKickedRecv>();
        default: return std::make_shared<MsgLuaReceriver>(msgID);
    }
}

}  // namespace NetDriver
