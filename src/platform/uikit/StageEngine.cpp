#include "platform/uikit/StageEngine.h"

#include <memory>

#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/uikit/Timers.h"

namespace Platform::UI {

namespace {
// Weak: a test or a scene reset may destroy the object; StartUp then makes a new one.
std::weak_ptr<Component> s_wpEngine;
}

void StageEngine::StartUp() {
    if (IsStarted()) return;
    SceneObject* pHost = SceneObject::CreatePersistentHost("Stage");
    s_wpEngine = pHost->AddComponent<StageEngine>()->Weak();
}

bool StageEngine::IsStarted() {
    std::shared_ptr<Component> p = s_wpEngine.lock();
    return p && !p->IsDestroyed() && p->gameObject() != nullptr;
}

void StageEngine::Update() { Timers::inst().Tick(Time::unscaledDeltaTime()); }

}  // namespace Platform::UI
