#include "platform/engine/Renderer.h"

namespace Platform {

float MaterialPropertyBlock::GetFloat(int nId) const {
    auto it = m_mapFloats.find(nId);
    return it == m_mapFloats.end() ? 0.f : it->second;
}

Vector4 MaterialPropertyBlock::GetVector(int nId) const {
    auto it = m_mapVectors.find(nId);
    return it == m_mapVectors.end() ? Vector4() : it->second;
}

void Renderer::SetSharedMaterial(std::shared_ptr<Material> pMaterial) {
    if (m_lstShared.empty()) {
        m_lstShared.push_back(std::move(pMaterial));
    } else {
        m_lstShared[0] = std::move(pMaterial);
    }
    m_bInstanced = false;
}

std::shared_ptr<Material> Renderer::material() {
    if (m_lstShared.empty() || !m_lstShared[0]) return nullptr;
    if (!m_bInstanced) {
        m_lstShared[0] = m_lstShared[0]->CloneInstance();
        m_bInstanced = true;
    }
    return m_lstShared[0];
}

}  // namespace Platform
