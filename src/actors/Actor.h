#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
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
    // The actor's entry in the table of lives that handles check (ActorLives below).
    uint32_t m_nSlot;
    bool m_bRecycled = false;

public:
    Actor();
    virtual ~Actor();  // ends the life in the table: a handle never reads the freed actor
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
    uint32_t Generation() const;  // grows at every Destroyed, at its world's Leave and when freed
    // Every handle to this actor reads null from now on, and none can be taken in this life: its
    // world is leaving and the actor goes with it.
    void EndHandles();

    TickFunction tickFunction;   // links owned by the world's tick list

protected:
    Platform::Vector3 m_position;
    Platform::Quaternion m_rotation = Platform::Quaternion::identity;
    Platform::Vector3 m_scale{1, 1, 1};

private:
    friend class World;
    friend class ActorHandle;
    std::string m_strName;
    Engine::ActorType m_actorType = Engine::ActorType::NORMAL;
    bool m_bBeginPlay = false;
    World* m_pWorld = nullptr;   // the owning world, set when the world adopts the actor
    // The lives' count, made on the first TimerToken and bumped at Destroyed: actors that arm no
    // timers never make one, and a reused actor arms the timers of its later lives without allocating.
    mutable std::shared_ptr<uint32_t> m_pLife;
    Actor* m_pPoolNext = nullptr;  // next actor in the world's pool queue while recycled
};

// The generations of every actor alive, by slot: what a handle compares its own against. A slot
// outlives its actor (freed slots are reused, their generation keeps growing), so checking a
// handle reads this small table and never the actor, which may be freed or, in a large battle,
// far out of the cache. Main thread only.
class ActorLives {
public:
    static uint32_t Acquire();             // a slot for a new actor, at a generation no handle has
    static void Release(uint32_t nSlot);   // the actor is freed: its handles read null
    static uint32_t Bump(uint32_t nSlot) { return ++s_pGen[nSlot]; }  // a new life (or none)
    static uint32_t Current(uint32_t nSlot) { return s_pGen[nSlot]; }

private:
    static uint32_t* s_pGen;  // the table's storage, which moves when it grows
};

// A reference to a pooled actor that may outlive it: a slot plus the generation, checked on use.
// Reads as null once the actor was recycled (also when the pool hands it out again), its world
// left, or the actor was freed; the check reads only the table of lives, never the actor.
class ActorHandle {
public:
    ActorHandle() = default;
    explicit ActorHandle(Actor* pActor);
    Actor* Get() const {
        if (m_pActor == nullptr || ActorLives::Current(m_nSlot) != m_nGeneration) return nullptr;
        return m_pActor;
    }
    // The answer of the cast is remembered per handle for the last type asked: the pawns read
    // their handles every frame, and what the actor is does not change within the one life that
    // a handle refers to. An actor type is reached from the Actor pointer by a static cast once
    // the dynamic one said yes; any other type is cast every time.
    template <class T>
    T* GetAs() const {
        Actor* pActor = Get();
        if (pActor == nullptr) return nullptr;
        if constexpr (std::is_base_of_v<Actor, T>) {
            const uintptr_t nType = reinterpret_cast<uintptr_t>(&typeid(T));
            if (m_nCastType == nType) return static_cast<T*>(pActor);
            if (m_nCastType == (nType | kNotThatType)) return nullptr;
            T* pCast = dynamic_cast<T*>(pActor);
            m_nCastType = pCast != nullptr ? nType : (nType | kNotThatType);
            return pCast;
        } else {
            return dynamic_cast<T*>(pActor);
        }
    }
    explicit operator bool() const { return Get() != nullptr; }

private:
    static constexpr uintptr_t kNotThatType = 1;  // type_info objects are aligned: the low bit is free
    Actor* m_pActor = nullptr;
    uint32_t m_nSlot = 0;
    uint32_t m_nGeneration = 0;
    mutable uintptr_t m_nCastType = 0;  // &typeid of the last GetAs type, | kNotThatType when it was not
};

}  // namespace Engine
