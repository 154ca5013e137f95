#pragma once
#include "actors/ActorType.h"

namespace Platform { class Renderer; }

namespace Engine {

// Drives the material of one renderer of an actor's model. A plain object owned by its actor;
// the renderer belongs to the model.
class RenderComponent {
public:
    explicit RenderComponent(Platform::Renderer* r) : m_pRen(r) {}
    virtual ~RenderComponent() = default;
    RenderComponent(const RenderComponent&) = delete;
    RenderComponent& operator=(const RenderComponent&) = delete;

    virtual void SetRenderer(Platform::Renderer* r) { m_pRen = r; }
    virtual void SetRenderType(RenderType type) = 0;
    virtual void Tick(float /*fDeltaSeconds*/) {}
    virtual void Dispose() { m_pRen = nullptr; }
    void Reset() {}

    Platform::Renderer* ren() const { return m_pRen; }
    RenderType rType() const { return m_rType; }

protected:
    // Subclasses call SetRenderer from their own constructor: a virtual call from this one would
    // not reach them.
    Platform::Renderer* m_pRen = nullptr;
    RenderType m_rType = RenderType::NORMAL;
};

}  // namespace Engine
