#pragma once
#include <memory>
#include <vector>

#include "actors/Actor.h"
#include "actors/InlineList.h"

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
    bool HasBindList() const { return !m_bound.empty(); }
    // The bound actors still alive in the life they were bound in.
    std::vector<GameActor*> BoundActors() const;

private:
    Platform::Transform* m_pTran = nullptr;  // valid while m_wpObject is
    std::weak_ptr<Platform::SceneObject> m_wpObject;
    // The bound actors in binding order, the first few in the socket itself: a bone carries a
    // few effects at once, and a cast's first effect on a bone took the heap twice.
    static constexpr size_t kInlineBound = 4;
    InlineList<ActorHandle, kInlineBound> m_bound;
};

}  // namespace Engine
