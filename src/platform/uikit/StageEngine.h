#pragma once
#include "platform/engine/Component.h"

namespace Platform::UI {

// Drives the toolkit from the engine's frame: ticks the per-frame timers in Update with the
// unscaled frame time, so interface timers keep their pace while the game's time scale slows
// or pauses the battle. Lives on the hidden persistent object "Stage" made by StartUp.
class StageEngine : public ComponentT<StageEngine> {
public:
    // Makes the "Stage" object with this component once; later calls do nothing while it lives.
    static void StartUp();
    static bool IsStarted();
    const char* TypeName() const override { return "StageEngine"; }
protected:
    void Update() override;
};

}  // namespace Platform::UI
