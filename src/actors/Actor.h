#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>

#include "actors/ActorType.h"
#include "core/TimerManager.h"
#include "platform/engine/Quaternion.h"
#include "platform/engine/Vector3.h"

namespace Engine {

class Actor;
class World;
class PlayerController;
struct ViewInfo;

// An actor's place in its world's intrusive tick list.
struct TickFunction {
    uint8_t TickType = TickType::Tick_None;
    Actor* Prev = nullptr;   // neighbours in the world's tick list; both null while unlinked
    Actor* Next = nullptr;
    uint32_t nAddedInWalk = 0;  // the world's tick walk during which this actor was linked (0: none)
    uint32_t nTickedInWalk = 0; // the TickActors walk that last gave this actor its Tick (0: none)
};

// Everything a world places and ticks. A plain logical object; the world creates it, pools it
// by class and name, ticks it and recycles it (world/World.h). Owned by its world; main thread.
class Actor {
    // Read by every handle at every use: kept beside the vtable pointer, in the line that a call
    // on the actor loads anyway.
    uint32_t m_nGeneration = 0;
    bool m_bRecycled = false;

public:
    Actor() = default;
    virtual ~Actor() = default;
    Actor(const Actor&) = delete;
    Actor& operator=(const Actor&) = delete;

    // -- life cycle (virtual, in this order) --
    virtual void BeginPlay();   // registers for ticking when the type is not Tick_None; clears recycled
    virtual void Destroyed();   // sets recycled, unregisters; the tick type is kept for the next reuse
    virtual void Dispose() {}
    virtual void CalcCamera(float fDeltaSeconds, ViewInfo& outView);
    virtual void GetActorEyesViewPoint(Platform::Vector3& pos, Platform::Quaternion& rot) const;
    virtual void SetTransform(const Platform::Vector3& pos, const Platform::Quaternion& rot);
    virtual void SetLocation(const Platform::Vector3& pos);
    virtual void SetRotation(const Platform::Quaternion& rot);
    virtual void SetPositionAndRotation(const Platform::Vector3& pos, const Platform::Quaternion& rot);
    virtual void SetScale(const Platform::Vector3& s);
    virtual void Tick(float /*fDeltaSeconds*/) {}
    virtual void TickSlow(float /*fDeltaSeconds*/) {}
    virtual void LateTick(float /*fDeltaSeconds*/) {}
    virtual void TakeDamage(int /*nDamage*/, uint32_t /*nSkillID*/, PlayerController* /*pCauser*/) {}
    virtual void TakeDamageEffect(uint32_t /*nSkillID*/, PlayerController* /*pCauser*/) {}
    virtual bool ShouldDestroyWhenPaused() const { return true; }
    virtual void ResetWhenPaused() {}

    // -- non-virtual --
    const std::string& GetName() const { return m_strName; }
    void SetName(const std::string& strName) { m_strName = strName; }
    // Stores the pose, then BeginPlay; the world calls it for new and reused actors alike.
    void PostActorCreated(const Platform::Vector3& pos, const Platform::Quaternion& quat);
    // Non-zero registers (nothing when already listed), zero unregisters; then stores the type.
    void SetTick(uint8_t nTickType);
    const Platform::Vector3& Position() const { return m_position; }
    const Platform::Quaternion& Rotation() const { return m_rotation; }
    const Platform::Vector3& Scale() const { return m_scale; }
    bool Recycled() const { return m_bRecycled; }
    bool HasBegunPlay() const { return m_bBeginPlay; }
    Engine::ActorType GetActorType() const { return m_actorType; }
    void SetActorType(Engine::ActorType type) { m_actorType = type; }
    World* GetWorld() const { return m_pWorld; }
    // Arm timers on this actor with this token: they are dropped, not called, once the actor is
    // recycled (a pooled reuse never sees the previous life's timers) or its world cleaned up.
    OwnerToken TimerToken() const;
    uint32_t Generation() const { return m_nGeneration; }  // grows at every Destroyed

    TickFunction tickFunction;   // links owned by the world's tick list

protected:
    Platform::Vector3 m_position;
    Platform::Quaternion m_rotation = Platform::Quaternion::identity;
    Platform::Vector3 m_scale{1, 1, 1};

private:
    friend class World;
    std::string m_strName;
    Engine::ActorType m_actorType = Engine::ActorType::NORMAL;
    bool m_bBeginPlay = false;
    World* m_pWorld = nullptr;   // the owning world, set when the world adopts the actor
    // The lives' count, made on the first TimerToken and bumped at Destroyed: actors that arm no
    // timers never make one, and a reused actor arms the timers of its later lives without allocating.
    mutable std::shared_ptr<uint32_t> m_pLife;
    Actor* m_pPoolNext = nullptr;  // next actor in the world's pool queue while recycled
};

// A reference to a pooled actor that may outlive it: a slot plus the generation, checked on use.
// Reads as null once the actor was recycled (also when the pool hands it out again) or its world
// was cleaned up; never touches freed memory, since the world's liveness is checked first.
class ActorHandle {
public:
    ActorHandle() = default;
    explicit ActorHandle(Actor* pActor);
    Actor* Get() const;
    // The cast is made once per handle and type: the pawns read their handles every frame, and
    // what the actor is does not change within the one life that a handle refers to.
    template <class T>
    T* GetAs() const {
        Actor* pActor = Get();
        if (pActor == nullptr) return nullptr;
        if (m_pCastType != &typeid(T)) {
            m_pCast = dynamic_cast<T*>(pActor);
            m_pCastType = &typeid(T);
        }
        return static_cast<T*>(m_pCast);
    }
    explicit operator bool() const { return Get() != nullptr; }

private:
    Actor* m_pActor = nullptr;
    uint32_t m_nGeneration = 0;
    std::weak_ptr<const char> m_wpWorld;  // the world's liveness cell
    mutable const std::type_info* m_pCastType = nullptr;  // the type of the last GetAs
    mutable void* m_pCast = nullptr;                      // its result, as a pointer to that type
};

}  // namespace Engine
