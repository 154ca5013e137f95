/*
 * Makes a new GameState at each InitGame, replacing the old one.
 */
#include "world/GameModeBase.h"

#include "world/World.h"

namespace Engine {

void GameModeBase::InitGame() { m_pGameState = std::make_unique<GameState>(); }

World* GameModeBase::GetWorld() const { return World::Instance(); }

}  // namespace Engine
