#pragma once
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
    // Appends unless already bound. The list is made on first use.
    void Bind(GameActor* pActor);
    void UnBind(GameActor* pActor);
    bool HasBindList() const { return m_pBindActors != nullptr; }
    // The bound actors still alive in the life they were bound in.
    std::vector<GameActor*> BoundActors() const;

private:
    Platform::Transform* m_pTran = nullptr;  // valid while m_wpObject is
    std::weak_ptr<Platform::SceneObject> m_wpObject;
    std::unique_ptr<std::vector<ActorHandle>> m_pBindActors;  // null until the first bind
};

}  // namespace Engine
