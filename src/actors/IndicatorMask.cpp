/*
 * Manages the mesh behind an indicator's mask through repeated aims. Enable builds it when missing
 * and turns its renderer on, Hide empties it but keeps it for reuse, and Dispose releases it. The
 * material arrives later through a callback that may outlive the mesh.
 */
#include "actors/IndicatorMask.h"

#include "actors/CombinedMesh.h"
#include "core/RunReport.h"
#include "platform/engine/Mesh.h"
#include "platform/engine/Shader.h"
#include "resources/ModelLoad.h"
#include "world/Terrain.h"
#include "world/World.h"

namespace Engine {

IndicatorMask::~IndicatorMask() { Dispose(); }

void IndicatorMask::Enable(World* pWorld) {
    if (pWorld == nullptr) return;
    // Reset even when the mesh already exists, so each Enable opens a new aim for CountMarked.
    m_bMarkCounted = false;
    if (!m_pMesh) {
        m_pMesh = std::make_shared<CombinedMesh>(32, 32);
        m_pMesh->Init(pWorld->transTerrainRoot());
        Platform::MeshRenderer* pRenderer = m_pMesh->meshRenderer();
        Terrain* pTerrain = pWorld->GetTerrain();
        if (pRenderer != nullptr && !pRenderer->sharedMaterial() && pTerrain != nullptr) {
            // A weak reference keeps a pending load from prolonging the mesh's life.
            std::weak_ptr<CombinedMesh> wpMesh = m_pMesh;
            pTerrain->RequestAsset(MODEL_LOAD_TYPE_MAPELEMENT, kMaskMaterial,
                                   [wpMesh](const std::shared_ptr<Platform::Asset>& pAsset) { OnLoadMaskMatDone(wpMesh, pAsset); });
        }
    }
    if (Platform::MeshRenderer* pRenderer = m_pMesh->meshRenderer()) pRenderer->SetEnabled(true);
}

void IndicatorMask::CountMarked(const char* szEvent) {
    if (m_bMarkCounted) return;
    m_bMarkCounted = true;
    RunReport::Instance().Count(szEvent);
}

void IndicatorMask::OnLoadMaskMatDone(const std::weak_ptr<CombinedMesh>& wpMesh, const std::shared_ptr<Platform::Asset>& pAsset) {
    if (!pAsset) return;
    std::shared_ptr<CombinedMesh> pMesh = wpMesh.lock();
    Platform::MeshRenderer* pRenderer = pMesh ? pMesh->meshRenderer() : nullptr;
    // A material set in the meantime wins over the late arrival.
    if (pRenderer == nullptr || pRenderer->sharedMaterial()) return;
    pRenderer->SetSharedMaterial(std::dynamic_pointer_cast<Platform::Material>(pAsset));
}

void IndicatorMask::Hide() {
    if (!m_pMesh) return;
    m_pMesh->Clear();
    m_pMesh->Validate();
    if (Platform::MeshRenderer* pRenderer = m_pMesh->meshRenderer()) pRenderer->SetEnabled(false);
}

void IndicatorMask::Dispose() {
    // Makes repeated calls harmless, including the destructor's after an explicit Dispose; a later
    // Enable builds a new mesh.
    if (!m_pMesh) return;
    m_pMesh->Dispose();
    m_pMesh.reset();
}

}  // namespace Engine
