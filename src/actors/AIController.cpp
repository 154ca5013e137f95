/*
 * Narrows the controller's player to a GameAI, or null otherwise.
 */
#include "actors/AIController.h"

#include "actors/GameAI.h"

namespace Engine {

GameAI* AIController::GetGameAI() const { return dynamic_cast<GameAI*>(GetPlayer()); }

}  // namespace Engine
