#include "world/MapEffectActor.h"

#include <random>

#include "core/GameTimers.h"
#include "core/TimerManager.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/SceneObject.h"
#include "world/World.h"

namespace Engine {

namespace {
float RandomRange(float fMin, float fMax) {
    static std::mt19937 s_engine{std::random_device{}()};
    return std::uniform_real_distribution<float>(fMin, fMax)(s_engine);
}
}  // namespace

void MapEffectActor::BeginPlay() {
    const bool bReused = gameObj() != nullptr;
    GameActor::BeginPlay();
    // A unit from the pool comes with its model: it pops up after its moment like a new one.
    if (bReused) CheckInitHide();
}

void MapEffectActor::SetSceneObject(Platform::SceneObject* pObject) {
    MapActor::SetSceneObject(pObject);
    if (pObject != nullptr) CreateRenderComp(pObject->GetComponentInChildren<Platform::Renderer>(true));
    // A unit recycled while its model loaded stays hidden in the pool: no timer shows it there.
    if (!Recycled()) CheckInitHide();
}

void MapEffectActor::CheckInitHide() {
    Platform::SceneObject* pObject = gameObj();
    if (pObject == nullptr) return;
    pObject->SetActive(false);
    if (TimerManager* pTimers = GameTimers()) {
        pTimers->SetTimer(RandomRange(kHideMin, kHideMax), Act<>::Bind(this, &MapEffectActor::OnInitHideDone), TimerToken());
    } else {
        OnInitHideDone();  // no game clock: show it at once rather than never
    }
}

void MapEffectActor::OnInitHideDone() {
    if (Platform::SceneObject* pObject = gameObj()) pObject->SetActive(true);
}

void MapEffectActor::DelayDestroy() {
    if (TimerManager* pTimers = GameTimers()) {
        pTimers->SetTimer(RandomRange(kDestroyMin, kDestroyMax), Act<>::Bind(this, &MapEffectActor::OnDelayDestroy),
                          TimerToken());
    } else {
        OnDelayDestroy();
    }
}

void MapEffectActor::OnDelayDestroy() {
    if (World* pWorld = GetWorld()) pWorld->DestroyActor(this);
}

}  // namespace Engine
