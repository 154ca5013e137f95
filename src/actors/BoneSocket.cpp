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

template <class Pred>
void BoneSocket::EraseBoundIf(Pred pred) {
    const size_t nCount = BoundCount();
    size_t nKept = 0;
    for (size_t i = 0; i < nCount; ++i) {
        if (pred(BoundAt(i))) continue;
        if (nKept != i) BoundAt(nKept) = BoundAt(i);
        ++nKept;
    }
    for (size_t i = nKept; i < std::min(nCount, kInlineBound); ++i) m_aBound[i] = ActorHandle();
    m_nBound = static_cast<uint8_t>(std::min(nKept, kInlineBound));
    m_lstMoreBound.resize(nKept > kInlineBound ? nKept - kInlineBound : 0);
}

void BoneSocket::Bind(GameActor* pActor) {
    if (pActor == nullptr) return;
    // Drop entries whose actor has since been recycled: their slots may hold someone else now.
    EraseBoundIf([](const ActorHandle& h) { return !h; });
    for (size_t i = 0; i < BoundCount(); ++i)
        if (BoundAt(i).Get() == pActor) return;
    if (m_nBound < kInlineBound) m_aBound[m_nBound++] = ActorHandle(pActor);
    else m_lstMoreBound.emplace_back(pActor);
}

void BoneSocket::UnBind(GameActor* pActor) {
    EraseBoundIf([pActor](const ActorHandle& h) { return !h || h.Get() == pActor; });
}

std::vector<GameActor*> BoneSocket::BoundActors() const {
    std::vector<GameActor*> lst;
    for (size_t i = 0; i < BoundCount(); ++i)
        if (auto* p = BoundAt(i).GetAs<GameActor>()) lst.push_back(p);
    return lst;
}

}  // namespace Engine
