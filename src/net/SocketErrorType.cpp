/*
 * Maps each transport error kind to the spelling of its enumerator, returning string literals that
 * live as long as the program and need no freeing.
 */
#include "net/SocketErrorType.h"

namespace NetDriver {

const char* SocketErrorTypeName(SocketErrorType type) {
    // The switch has no default, so a compiler with switch warnings on can point out an enumerator
    // added without a name here.
    switch (type) {
        case SocketErrorType::None: return "None";
        case SocketErrorType::Connecting: return "Connecting";
        case SocketErrorType::Success: return "Success";
        case SocketErrorType::RemoteClose: return "RemoteClose";
        case SocketErrorType::ConnectionUnknow: return "ConnectionUnknow";
        case SocketErrorType::ConnectionNotConnected: return "ConnectionNotConnected";
        case SocketErrorType::ConnectionAborted: return "ConnectionAborted";
        case SocketErrorType::ConnectionRefused: return "ConnectionRefused";
        case SocketErrorType::ConnectionReset: return "ConnectionReset";
        case SocketErrorType::ConnectionNetworkUnreachable: return "ConnectionNetworkUnreachable";
        case SocketErrorType::ConnectionNetworkChanged: return "ConnectionNetworkChanged";
        case SocketErrorType::ConnectionAlreadyConnected: return "ConnectionAlreadyConnected";
        case SocketErrorType::ConnectTimeout: return "ConnectTimeout";
        case SocketErrorType::SendTimeout: return "SendTimeout";
        case SocketErrorType::ReceriveTimeout: return "ReceriveTimeout";
        case SocketErrorType::HeartBeatTimeout: return "HeartBeatTimeout";
        case SocketErrorType::ReceiveException: return "ReceiveException";
        case SocketErrorType::SocketException: return "SocketException";
    }
    // Reached by a number without an enumerator, such as 18 cast to the type. The result is
    // therefore never null and can go straight into a text, unlike that of PackageTypeName.
    return "?";
}

}  // namespace NetDriver
