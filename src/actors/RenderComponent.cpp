#include "actors/RenderComponent.h"

#include "platform/engine/Renderer.h"

namespace Engine {

// Not virtual dispatch: a subclass's SetRenderer runs from its own constructor.
RenderComponent::RenderComponent(Platform::Renderer* pRenderer) { RenderComponent::SetRenderer(pRenderer); }

void RenderComponent::SetRenderer(Platform::Renderer* pRenderer) {
    m_pRen = pRenderer;
    m_wpRen = pRenderer ? pRenderer->Weak() : std::weak_ptr<Platform::Component>();
}

Platform::Renderer* RenderComponent::GetRenderer() const {
    if (m_pRen == nullptr || m_wpRen.expired() || m_pRen->IsDestroyed()) return nullptr;
    return m_pRen;
}

void RenderComponent::Dispose() {
    m_pRen = nullptr;
    m_wpRen.reset();
}

}  // namespace Engine
