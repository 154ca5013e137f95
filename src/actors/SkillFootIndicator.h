#pragma once
#include "actors/FxActor.h"

namespace Engine {

// The ring under the local hero's feet that marks the skills ready to cast (made by the effect
// factory, chosen and coloured by the player pawn). Survives a world pause, unlike the aiming
// indicators.
class SkillFootIndicator : public FxActor {
public:
    bool ShouldDestroyWhenPaused() const override { return false; }
    void ResetWhenPaused() override;  // counted in the run's figures: the ring outlived a pause
};

}  // namespace Engine
