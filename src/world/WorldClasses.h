#pragma once

namespace Engine {

// Registers the world's built-in classes with ClassRegistry under the names contexts use
// ("GameModeBase", "GameMode", "LobbyGameMode" and the battle modes). Idempotent; the world runs it before it makes a
// game mode, the game instance at Init.
void RegisterWorldClasses();

}  // namespace Engine
