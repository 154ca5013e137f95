/*
 * Carries an actor through its repeated lives in a world and keeps the generation table that
 * handles are checked against. PostActorCreated stores the pose and runs BeginPlay, which joins
 * the tick list; Destroyed leaves the list and marks the actor recycled. Two separate counts end a
 * life: the slot's generation cuts off handles, the shared life count cuts off timers.
 */
#include "actors/Actor.h"

#include <vector>

#include "actors/ViewInfo.h"
#include "world/World.h"

namespace Engine {

void Actor::BeginPlay() {
    if (tickFunction.TickType != TickType::Tick_None && m_pWorld != nullptr) m_pWorld->RegisterTickActor(this);
    m_bBeginPlay = true;
    m_bRecycled = false;
}

Actor::Actor() : m_nSlot(ActorLives::Acquire()) {}

Actor::~Actor() { ActorLives::Release(m_nSlot); }

uint32_t Actor::Generation() const { return ActorLives::Current(m_nSlot); }

void Actor::EndHandles() { ActorLives::Bump(m_nSlot); }

void Actor::Destroyed() {
    if (m_pLife) ++*m_pLife;  // the timers of the life that ends are dropped
    ActorLives::Bump(m_nSlot);
    m_bRecycled = true;
    m_bBeginPlay = false;
    if (m_pWorld != nullptr) m_pWorld->UnRegisterTickActor(this);
}

// The token pairs the shared count with its present value: one taken at 0 is stale once Destroyed
// raises the count to 1.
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

// The type is stored even without a world, so a later BeginPlay can still register the actor.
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

namespace {
// Never freed: actors that outlive everything else at exit still release their slots.
struct LifeTable {
    std::vector<uint32_t> lstGen;
    std::vector<uint32_t> lstFree;
};
LifeTable& Lives() {
    static LifeTable* s_pTable = new LifeTable();
    return *s_pTable;
}
}  // namespace

uint32_t* ActorLives::s_pGen = nullptr;

uint32_t ActorLives::Acquire() {
    LifeTable& table = Lives();
    if (!table.lstFree.empty()) {
        // The generation is deliberately not reset: back at 0, it could match a handle from an
        // earlier owner of the slot.
        const uint32_t nSlot = table.lstFree.back();
        table.lstFree.pop_back();
        return nSlot;
    }
    table.lstGen.push_back(0);
    // push_back may move the storage, and the inline Bump and Current would then read freed memory
    // through the old pointer.
    s_pGen = table.lstGen.data();
    return static_cast<uint32_t>(table.lstGen.size() - 1);
}

void ActorLives::Release(uint32_t nSlot) {
    // The next actor in this slot starts at a generation none of this one's handles carries.
    Bump(nSlot);
    Lives().lstFree.push_back(nSlot);
}

ActorHandle::ActorHandle(Actor* pActor) {
    // A refused actor leaves the handle at its defaults, so it reads null for good, even if the
    // actor begins a new life later.
    if (pActor == nullptr || pActor->Recycled() || pActor->GetWorld() == nullptr || pActor->GetWorld()->HasLeft()) return;
    m_pActor = pActor;
    m_nSlot = pActor->m_nSlot;
    m_nGeneration = ActorLives::Current(m_nSlot);
}

}  // namespace Engine
