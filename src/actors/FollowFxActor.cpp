#include "actors/FollowFxActor.h"

#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"

namespace Engine {

void FollowFxActor::SetFollow(Platform::Transform* pTarget) {
    tfTarget = pTarget;
    m_pTargetObject = pTarget != nullptr ? pTarget->gameObject() : nullptr;
    m_wpTarget = (pTarget != nullptr && pTarget->gameObject() != nullptr) ? pTarget->gameObject()->Weak()
                                                                         : std::weak_ptr<Platform::SceneObject>();
    CheckTick();
}

Platform::Transform* FollowFxActor::FollowedTransform() const {
    // Looked at, not held: the caller reads the position at once, and holding would count the
    // object up and down (its counts are one more line) every frame.
    if (m_pTargetObject == nullptr || m_wpTarget.expired() || m_pTargetObject->IsDestroyed()) return nullptr;
    return tfTarget;
}

void FollowFxActor::CheckTick() {
    FxActor::CheckTick();
    if (tfTarget != nullptr && tickFunction.TickType == TickType::Tick_None) SetTick(TickType::Tick_EveryFrame);
}

void FollowFxActor::PlayEffect() {
    SetActive(true);
    CheckTick();
}

void FollowFxActor::Tick(float fDeltaSeconds) {
    FxActor::Tick(fDeltaSeconds);
    Platform::Transform* pTarget = FollowedTransform();
    Platform::SceneObject* pObject = gameObj();
    if (pTarget != nullptr && pObject != nullptr) pObject->transform()->SetPosition(pTarget->position());
}

void FollowFxActor::Destroyed() {
    tfTarget = nullptr;
    m_pTargetObject = nullptr;
    m_wpTarget.reset();
    FxActor::Destroyed();
}

}  // namespace Engine
