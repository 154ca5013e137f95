#include "actors/BoneSocket.h"

#include <algorithm>

#include "actors/GameActor.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"

namespace Engine {

Platform::Transform* BoneSocket::GetTransform() const {
    if (m_pTran == nullptr || m_wpObject.expired()) return nullptr;
    Platform::SceneObject* pObject = m_pTran->gameObject();
    if (pObject == nullptr || pObject->IsDestroyed()) return nullptr;
    return m_pTran;
}

void BoneSocket::SetTransform(Platform::Transform* pTran) {
    m_pTran = pTran;
    // The bone takes room for as many effects as the socket holds in itself while the model is
    // set up: a cast's first effect on the bone would otherwise grow its child list mid-fight.
    if (pTran != nullptr) pTran->ReserveChildren(kInlineBound);
    m_wpObject = (pTran && pTran->gameObject()) ? pTran->gameObject()->Weak() : std::weak_ptr<Platform::SceneObject>();
}

void BoneSocket::Bind(GameActor* pActor) {
    if (pActor == nullptr) return;
    // Drop entries whose actor has since been recycled: their slots may hold someone else now.
    m_bound.erase_if([](const ActorHandle& h) { return !h; });
    for (size_t i = 0; i < m_bound.size(); ++i)
        if (m_bound[i].Get() == pActor) return;
    m_bound.push_back(ActorHandle(pActor));
}

void BoneSocket::UnBind(GameActor* pActor) {
    m_bound.erase_if([pActor](const ActorHandle& h) { return !h || h.Get() == pActor; });
}

std::vector<GameActor*> BoneSocket::BoundActors() const {
    std::vector<GameActor*> lst;
    for (size_t i = 0; i < m_bound.size(); ++i)
        if (auto* p = m_bound[i].GetAs<GameActor>()) lst.push_back(p);
    return lst;
}

}  // namespace Engine
