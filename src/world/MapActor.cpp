/*
 * Joins the parts of a map element that can arrive at different times: model, shadow mesh and
 * world. SetSceneObject and SetShadow may come in either order, as both end in CreateShadow, which
 * waits until everything it needs is there. Destroyed readies the element for reuse and keeps its
 * component and mesh; Dispose lets go of both.
 */
#include "world/MapActor.h"

#include "platform/engine/Mathf.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/SceneObject.h"
#include "world/MapActorRenderComponent.h"
#include "world/Terrain.h"
#include "world/World.h"

namespace Engine {

MapActor::MapActor() { SetActive(true); }

MapActor::~MapActor() = default;

Terrain* MapActor::GetTerrainOfWorld() const {
    World* pWorld = GetWorld();
    return pWorld ? pWorld->GetTerrain() : nullptr;
}

void MapActor::SetSceneObject(Platform::SceneObject* pObject) {
    GameActor::SetSceneObject(pObject);
    if (pObject != nullptr) CreateRenderComp(pObject->GetComponentInChildren<Platform::Renderer>(true));
    CreateShadow();
}

void MapActor::CreateRenderComp(Platform::Renderer* r) {
    if (r == nullptr) return;
    if (renderComp) {
        renderComp->SetRenderer(r);
    } else {
        renderComp = std::make_unique<MapActorRenderComponent>(r);
    }
    // A model that arrives while the element is faded shows the current alpha at once.
    renderCompAlpha = Platform::Mathf::Clamp(renderCompAlpha, MapActorRenderComponent::minAlpha, MapActorRenderComponent::maxAlpha);
    renderComp->SetAlpha(renderCompAlpha);
}

float MapActor::AddAlpha(float fDelta) {
    if (renderComp) {
        renderCompAlpha = renderComp->AddAlpha(fDelta);
    } else {
        // Without a component the fade still counts: 1 with -0.3 gives 0.7, and a further -0.6
        // stops at 0.2. CreateRenderComp applies the result once a renderer comes.
        renderCompAlpha = Platform::Mathf::Clamp(renderCompAlpha + fDelta, MapActorRenderComponent::minAlpha,
                                                 MapActorRenderComponent::maxAlpha);
    }
    return renderCompAlpha;
}

void MapActor::SetShadow(const std::shared_ptr<Platform::Mesh>& pMesh) {
    // Null keeps the mesh already held instead of removing the shadow.
    if (pMesh) shadowMesh = pMesh;
    CreateShadow();
}

void MapActor::CreateShadow() {
    // The slot check makes repeated calls harmless. Without a terrain the slot stays -1, so a
    // later call tries again.
    if (!shadowMesh || gameObj() == nullptr || shadowVertIndex != -1) return;
    if (Terrain* pTerrain = GetTerrainOfWorld()) shadowVertIndex = pTerrain->AddShadow(this, shadowMesh);
}

void MapActor::RemoveShadow() {
    if (shadowVertIndex == -1) return;
    if (Terrain* pTerrain = GetTerrainOfWorld()) pTerrain->RemoveShadow(shadowVertIndex);
    // Given up even when the terrain is gone, so that the next life can take a new slot.
    shadowVertIndex = -1;
}

void MapActor::Destroyed() {
    RemoveShadow();
    // A pooled element starts its next life opaque: a grass cell faded for a friend must not
    // lend that fade to the cell that reuses its element.
    renderCompAlpha = 1.f;
    if (renderComp) renderComp->SetAlpha(1.f);
    GameActor::Destroyed();
}

void MapActor::Dispose() {
    if (renderComp) renderComp->Dispose();
    renderComp.reset();
    shadowMesh.reset();
    GameActor::Dispose();
}

}  // namespace Engine
