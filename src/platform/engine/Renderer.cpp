/*
 * Manages which material a renderer draws with: the shared one or a private copy. Slot 0 has its
 * instance in m_pInstance, which stands in for the shared material until a new one is set, and
 * ReadyInstance can prepare that copy ahead. Later slots get theirs on demand through materialAt.
 */
#include "platform/engine/Renderer.h"

#include "platform/engine/Shader.h"

namespace Platform {

namespace {
// Gives sharedMaterial something to return by reference when there are no slots.
const std::shared_ptr<Material> kNoMaterial;
}

Renderer::Renderer(const Renderer& other)
    : ComponentT<Renderer>(other),
      receiveShadows(other.receiveShadows),
      castShadows(other.castShadows),
      useLightProbes(other.useLightProbes),
      reflectionProbes(other.reflectionProbes),
      m_lstShared(other.m_lstShared),
      m_block(other.m_block) {
    // The original's instance becomes the clone's shared material, so the clone's own material()
    // call copies from it and tints stay apart.
    if (other.m_pInstance && !m_lstShared.empty()) m_lstShared[0] = other.m_pInstance;
}

Material* Renderer::material() {
    if (m_pInstance) return m_pInstance.get();
    if (m_lstShared.empty() || !m_lstShared[0]) return nullptr;
    // A ready instance of another material (the shared one was set since) is not this one's.
    if (m_pReady && m_wpReadyOf.lock() == m_lstShared[0]) {
        m_pReady->RefreshInstanceOf(*m_lstShared[0]);
        m_pInstance = std::move(m_pReady);
    } else {
        m_pInstance = m_lstShared[0]->CloneInstance();
    }
    // Drops an unused ready copy as well, so it is not offered again.
    m_pReady.reset();
    m_wpReadyOf.reset();
    return m_pInstance.get();
}

void Renderer::ReadyInstance() {
    if (m_pInstance || m_pReady || m_lstShared.empty() || !m_lstShared[0]) return;
    m_pReady = m_lstShared[0]->CloneInstance();
    m_wpReadyOf = m_lstShared[0];
}

Material* Renderer::materialAt(size_t nIndex) {
    if (nIndex == 0) return material();
    if (nIndex >= m_lstShared.size() || !m_lstShared[nIndex]) return nullptr;
    // Indexed like the slots, so element 0 stays empty here; material() serves that slot.
    if (m_lstInstances.size() <= nIndex) m_lstInstances.resize(nIndex + 1);
    if (!m_lstInstances[nIndex]) m_lstInstances[nIndex] = m_lstShared[nIndex]->CloneInstance();
    return m_lstInstances[nIndex].get();
}

const std::shared_ptr<Material>& Renderer::sharedMaterial() const {
    if (m_pInstance) return m_pInstance;
    return m_lstShared.empty() ? kNoMaterial : m_lstShared[0];
}

void Renderer::SetSharedMaterial(std::shared_ptr<Material> pMaterial) {
    m_pInstance.reset();
    if (m_lstShared.empty()) {
        m_lstShared.push_back(std::move(pMaterial));
    } else {
        m_lstShared[0] = std::move(pMaterial);
    }
}

std::vector<std::shared_ptr<Material>> Renderer::sharedMaterials() const {
    std::vector<std::shared_ptr<Material>> lst = m_lstShared;
    if (m_pInstance && !lst.empty()) lst[0] = m_pInstance;
    return lst;
}

void Renderer::SetSharedMaterials(std::vector<std::shared_ptr<Material>> lst) {
    m_pInstance.reset();
    m_lstShared = std::move(lst);
}

}  // namespace Platform
