#include "world/MapBlockActor.h"

#include "core/RunReport.h"
#include "util/ConstDefine.h"
#include "world/MapActorRenderComponent.h"
#include "world/Terrain.h"

namespace Engine {

void MapBlockActor::CreateRenderComp(Platform::Renderer* r) {
    if (r == nullptr) return;
    if (renderComp) {
        renderComp->SetRenderer(r);
    } else {
        renderComp = std::make_unique<MapBlockActorRenderComponent>(r);
    }
    // Walls do not fade: no alpha here.
}

void MapBlockActor::AddPulse(Actor* pInstigator, const Platform::Vector3& force) {
    if (pInstigator == nullptr) return;
    if (hitTime <= 0) Terrain::PlaySound(ConstDefine::WALL_HIT_SOUNDID, true);
    if (auto* pComp = dynamic_cast<MapBlockActorRenderComponent*>(renderComp.get())) {
        // A wall already shaking is only pushed on; one at rest starts a wobble.
        if (tickFunction.TickType == TickType::Tick_None) RunReport::Instance().Count("wall wobbled");
        pComp->TriggerShakeEffect(force);
        hitTime = 1.f;
        SetTick(TickType::Tick_EveryFrame);
    }
}

void MapBlockActor::Tick(float fDeltaSeconds) {
    hitTime -= fDeltaSeconds;
    if (hitTime <= 0) {
        SetTick(TickType::Tick_None);
    } else if (renderComp) {
        renderComp->Tick(fDeltaSeconds);
    }
}

void MapBlockActor::Destroyed() {
    hitTime = 1.f;
    tickFunction.TickType = TickType::Tick_None;  // a reused wall waits for its first bump again
    MapActor::Destroyed();
}

}  // namespace Engine
