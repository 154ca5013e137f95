#pragma once

namespace NetDriver {

// Registers the transport's built-in classes with Engine::ClassRegistry under the names world
// settings use ("SystemTCP", "LobbySocketEventHandler", "GameLobbySocketReceiverFactory",
// "GameLobbySocketSenderFactory", "LobbyHeartBeat", and the battle link's classes).
// Idempotent; the net system runs it before it creates a connection.
void RegisterNetClasses();

}  // namespace NetDriver
