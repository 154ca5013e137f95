#pragma once
#include "actors/Controller.h"

namespace Engine {

class GameAI;

// The controller of a server-driven participant (a monster). Main thread only.
class AIController : public Controller {
public:
    GameAI* GetGameAI() const;  // the owning channel when it is a GameAI
};

}  // namespace Engine
