/*
 * Reads the participant's state and controller, held by the base class, as their AI types; a state
 * of another type gives null.
 */
#include "actors/GameAI.h"

#include "actors/AIController.h"
#include "actors/GameAIState.h"

namespace Engine {

GameAIState* GameAI::AIState() const { return dynamic_cast<GameAIState*>(GetPlayerState()); }

AIController* GameAI::GetAIController() const { return GetController<AIController>(); }

}  // namespace Engine
