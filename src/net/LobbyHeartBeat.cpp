/*
 * Each beat runs the base class step first, then sends the reused empty message if there is a
 * connection.
 */
#include "net/LobbyHeartBeat.h"

#include "net/Connection.h"
#include "net/LobbyMsg.h"

namespace NetDriver {

LobbyHeartBeat::LobbyHeartBeat(Connection* connection) : HeartBeatBase(connection) { m_retryLimit = 3; }

void LobbyHeartBeat::_SendHeartBeat() {
    HeartBeatBase::_SendHeartBeat();
    if (m_context != nullptr) {
        m_context->SendMessage(LobbyMsg::HeartBeat, m_msg);
    }
}

}  // namespace NetDriver
