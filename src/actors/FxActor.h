#pragma once
#include "actors/GameActor.h"

namespace Engine {

// A visual effect placed in the world: shadows, hit sparks, skill effects, indicators. This is
// the part the actor base and the pawns need (its root and load type); the effect factory,
// effect rows, following, timing and EndFX come with the effect actors.
class FxActor : public GameActor {
public:
    ActorRoot RootKind() const override { return ActorRoot::Effect; }
    int ModelLoadType() const override { return 3; }  // MODEL_LOAD_TYPE_EFFECT
};

}  // namespace Engine
