#pragma once
#include <string>

namespace Engine {

// The classes that make up each connection, by registered class name. The net system creates
// each connection's socket, receiver factory, sender factory and event handler from these
// through ClassRegistry<Base>::Create, so a test can register its own fakes under new names.
struct WorldSettings {
    std::string lobbySocketType;
    std::string lobbySocketReceiverType;
    std::string lobbySocketSenderType;
    std::string lobbyEventHandlerType;
    std::string battleSocketType;
    std::string battleSocketReceiverType;
    std::string battleSocketSenderType;
    std::string battleEventHandlerType;

    bool operator==(const WorldSettings&) const = default;
};

}  // namespace Engine
