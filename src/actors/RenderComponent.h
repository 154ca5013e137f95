#pragma once
#include <cstdint>
#include <memory>

#include "actors/ActorType.h"

namespace Platform { class Renderer; class Component; }

namespace Engine {

// Drives the material of one renderer of an actor's model. The renderer belongs to the model;
// this only refers to it (and reads it as null once the model is gone). Main thread only.
class RenderComponent {
public:
    explicit RenderComponent(Platform::Renderer* pRenderer);
    virtual ~RenderComponent() = default;
    RenderComponent(const RenderComponent&) = delete;
    RenderComponent& operator=(const RenderComponent&) = delete;

    // -- virtual, in this order --
    virtual void SetRenderer(Platform::Renderer* pRenderer);
    virtual void SetRenderType(RenderType eType) = 0;
    virtual void Tick(float /*fDeltaSeconds*/) {}
    virtual void Dispose();  // forgets the renderer

    void Reset() {}  // nothing to undo between lives; the pawn calls it at a pause
    Platform::Renderer* GetRenderer() const;
    RenderType GetRenderType() const { return m_rType; }

protected:
    RenderType m_rType = RenderType::NORMAL;
    // Flags of the subclass's own, beside the mode in the object's first bytes: a pawn asks for
    // its mode and ticks its driver every frame, and the answer "nothing to do" then reads only
    // the line that holds the object's start.
    uint8_t m_nFrameFlags = 0;

private:
    Platform::Renderer* m_pRen = nullptr;  // valid while m_wpRen is
    std::weak_ptr<Platform::Component> m_wpRen;
};

}  // namespace Engine
