#pragma once
#include "actors/Player.h"

namespace Engine {

class AIController;
class GameAIState;

// The channel of a server-driven participant, with an AIController.
class GameAI : public Player {
public:
    using Player::Player;
    std::string_view GetControllerType() const override { return "AIController"; }
    GameAIState* AIState() const;
    AIController* GetAIController() const;
};

}  // namespace Engine
