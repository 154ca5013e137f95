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
    m_wpObject = (pTran && pTran->gameObject()) ? pTran->gameObject()->Weak() : std::weak_ptr<Platform::SceneObject>();
}

void BoneSocket::Bind(GameActor* pActor) {
    if (pActor == nullptr) return;
    if (!m_pBindActors) m_pBindActors = std::make_unique<std::vector<ActorHandle>>();
    // Drop entries whose actor has since been recycled: their slots may hold someone else now.
    std::erase_if(*m_pBindActors, [](const ActorHandle& h) { return !h; });
    for (const ActorHandle& h : *m_pBindActors)
        if (h.Get() == pActor) return;
    m_pBindActors->emplace_back(pActor);
}

void BoneSocket::UnBind(GameActor* pActor) {
    if (!m_pBindActors) return;
    std::erase_if(*m_pBindActors, [pActor](const ActorHandle& h) { return !h || h.Get() == pActor; });
}

std::vector<GameActor*> BoneSocket::BoundActors() const {
    std::vector<GameActor*> lst;
    if (!m_pBindActors) return lst;
    for (const ActorHandle& h : *m_pBindActors)
        if (auto* p = h.GetAs<GameActor>()) lst.push_back(p);
    return lst;
}

}  // namespace Engine
