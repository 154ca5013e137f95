#pragma once
#include "actors/Player.h"

namespace Engine {

class AIController;
class GameAIState;

// The channel of a server-driven participant, with an AIController.
class GameAI : public Player {
public:
    using Player::Player;
    const std::string& GetControllerType() const override {
        static const std::string strType("AIController");
        return strType;
    }
    GameAIState* AIState() const;
    AIController* GetAIController() const;
};

}  // namespace Engine
