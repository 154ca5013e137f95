#pragma once
#include <memory>

#include "platform/engine/Component.h"
#include "platform/engine/Time.h"
#include "resources/ModelManager.h"

namespace TestSupport {

// Calls the model manager's per-frame steps from an Update, as the game instance does.
class ModelTicker : public Platform::Component {
public:
    std::weak_ptr<Engine::ModelManager> wpModels;

protected:
    void Update() override {
        if (auto p = wpModels.lock()) p->Tick(Platform::Time::deltaTime());
    }
};

}  // namespace TestSupport
