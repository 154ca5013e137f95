/*
 * Fails by throwing, with the id in the message, because a null sender already means "cannot
 * send".
 */
#include "net/SocketSenderFactory.h"

#include <string>

#include "net/NetErrors.h"

namespace NetDriver {

ISenderPtr SocketSenderFactory::_GetSender(int msgID) {
    throw NotImplementedError("SocketSenderFactory::_GetSender " + std::to_string(msgID));
}

}  // namespace NetDriver
