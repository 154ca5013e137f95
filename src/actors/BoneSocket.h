#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "actors/Actor.h"

namespace Platform { class SceneObject; class Transform; }

namespace Engine {

class GameActor;

// A named attachment point of a pawn's model, with the actors bound to it. A socket may be
// named before any model has that bone: its actors then wait here and are parented when a
// model with the bone is bound. The bone belongs to the model; the actors to the world.
class BoneSocket {
public:
    Platform::Transform* GetTransform() const;  // null until bound, and once the model is gone
    void SetTransform(Platform::Transform* pTran);
    // Appends unless already bound.
    void Bind(GameActor* pActor);
    void UnBind(GameActor* pActor);
    bool HasBindList() const { return m_nBound != 0; }
    // The bound actors still alive in the life they were bound in.
    std::vector<GameActor*> BoundActors() const;

private:
    Platform::Transform* m_pTran = nullptr;  // valid while m_wpObject is
    std::weak_ptr<Platform::SceneObject> m_wpObject;
    // The bound actors in binding order: the first kInlineBound in the socket itself (a bone
    // carries a few effects at once, and a cast's first effect on a bone took the heap twice),
    // the rest in m_lstMoreBound, which is used only while the inline ones are all taken.
    static constexpr size_t kInlineBound = 4;
    size_t BoundCount() const { return m_nBound + m_lstMoreBound.size(); }
    ActorHandle& BoundAt(size_t i) { return i < kInlineBound ? m_aBound[i] : m_lstMoreBound[i - kInlineBound]; }
    const ActorHandle& BoundAt(size_t i) const { return const_cast<BoneSocket*>(this)->BoundAt(i); }
    template <class Pred>
    void EraseBoundIf(Pred pred);  // keeps the order of the others
    std::array<ActorHandle, kInlineBound> m_aBound{};
    uint8_t m_nBound = 0;  // inline ones in use
    std::vector<ActorHandle> m_lstMoreBound;
};

}  // namespace Engine
