#include "actors/Actor.h"

#include "actors/ViewInfo.h"
#include "world/World.h"

namespace Engine {

void Actor::BeginPlay() {
    if (tickFunction.TickType != TickType::Tick_None && m_pWorld != nullptr) m_pWorld->RegisterTickActor(this);
    m_bBeginPlay = true;
    m_bRecycled = false;
}

void Actor::Destroyed() {
    if (m_pLife) ++*m_pLife;  // the timers of the life that ends are dropped
    ++m_nGeneration;
    m_bRecycled = true;
    m_bBeginPlay = false;
    if (m_pWorld != nullptr) m_pWorld->UnRegisterTickActor(this);
}

OwnerToken Actor::TimerToken() const {
    if (!m_pLife) m_pLife = std::make_shared<uint32_t>(0);
    return OwnerToken(m_pLife, *m_pLife);
}

void Actor::CalcCamera(float /*fDeltaSeconds*/, ViewInfo& outView) {
    GetActorEyesViewPoint(outView.location, outView.rotation);
}

void Actor::GetActorEyesViewPoint(Platform::Vector3& pos, Platform::Quaternion& rot) const {
    pos = m_position;
    rot = m_rotation;
}

void Actor::SetTransform(const Platform::Vector3& pos, const Platform::Quaternion& rot) {
    m_position = pos;
    m_rotation = rot;
}

void Actor::SetLocation(const Platform::Vector3& pos) { m_position = pos; }

void Actor::SetRotation(const Platform::Quaternion& rot) { m_rotation = rot; }

void Actor::SetPositionAndRotation(const Platform::Vector3& pos, const Platform::Quaternion& rot) {
    m_position = pos;
    m_rotation = rot;
}

void Actor::SetScale(const Platform::Vector3& s) { m_scale = s; }

void Actor::PostActorCreated(const Platform::Vector3& pos, const Platform::Quaternion& quat) {
    m_position = pos;
    m_rotation = quat;
    BeginPlay();
}

void Actor::SetTick(uint8_t nTickType) {
    if (m_pWorld != nullptr) {
        if (nTickType != TickType::Tick_None) {
            m_pWorld->RegisterTickActor(this);
        } else {
            m_pWorld->UnRegisterTickActor(this);
        }
    }
    tickFunction.TickType = nTickType;
}

ActorHandle::ActorHandle(Actor* pActor) {
    if (pActor == nullptr || pActor->Recycled() || pActor->GetWorld() == nullptr) return;
    m_pActor = pActor;
    m_nGeneration = pActor->Generation();
    m_wpWorld = pActor->GetWorld()->AliveCell();
}

Actor* ActorHandle::Get() const {
    if (m_pActor == nullptr || m_wpWorld.expired()) return nullptr;
    if (m_pActor->Generation() != m_nGeneration || m_pActor->Recycled()) return nullptr;
    return m_pActor;
}

}  // namespace Engine
