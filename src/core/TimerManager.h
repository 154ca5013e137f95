#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <memory_resource>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "util/EngineLogger.h"
#include "core/EventDispatcher.h"

namespace Engine {

// What a timer keeps of the object that armed it: a weak reference to the owner's liveness
// cell. A timer whose owner is gone is dropped without being called.
class OwnerToken {
public:
    OwnerToken() = default;  // no owner: the timer lives until it fires or is cleared
    explicit OwnerToken(std::weak_ptr<const void> wpAlive) : m_wpAlive(std::move(wpAlive)), m_bBound(true) {}
    // One life of an owner that is reused: gone with the cell or once the cell's count moves on
    // from nLife. A pooled object bumps its count at recycling instead of making a new cell.
    OwnerToken(const std::shared_ptr<const uint32_t>& pLife, uint32_t nLife)
        : m_wpAlive(pLife), m_pLife(pLife.get()), m_nLife(nLife), m_bBound(true) {}
    bool IsBound() const { return m_bBound; }
    // The count is read only while the cell lives (main thread, as every timer).
    bool IsGone() const { return m_bBound && (m_wpAlive.expired() || (m_pLife != nullptr && *m_pLife != m_nLife)); }

private:
    std::weak_ptr<const void> m_wpAlive;
    const uint32_t* m_pLife = nullptr;  // the life count in the cell m_wpAlive watches; null: no count
    uint32_t m_nLife = 0;
    bool m_bBound = false;
};

// Held as a member by any object that arms timers on itself (a World, an actor, a connection):
//
//     class FxActor { ... TimerOwner m_timerOwner; };
//     timers.SetTimer(fLife, Act<>::Bind(this, &FxActor::EndFX), m_timerOwner.Token());
//
// Destroying the object destroys the member, and every timer armed with its token is dropped.
// Pooled objects call Revoke() when they are recycled: timers of the previous life then never
// reach the next one. Objects already managed by shared_ptr may pass OwnerToken(weak_ptr) instead.
class TimerOwner {
public:
    TimerOwner() : m_pAlive(std::make_shared<const char>(0)) {}
    TimerOwner(const TimerOwner&) : TimerOwner() {}  // a copy is another owner
    TimerOwner& operator=(const TimerOwner&) { return *this; }
    OwnerToken Token() const { return OwnerToken(m_pAlive); }
    void Revoke() { m_pAlive = std::make_shared<const char>(0); }

private:
    std::shared_ptr<const char> m_pAlive;
};

// One-shot timers on game time: the game instance's Tick passes the scaled frame time once per
// frame, before the world ticks. Main thread only.
//
// Every SetTimer returns an id (never 0) that ClearTimer(id) removes exactly; ClearTimer(callback)
// keeps the older behaviour of removing the first no-argument timer with that target and method.
// A tick fires the timers that were due when it began, in list order, each at most once, and
// looks every one up by id before calling it, so a callback that clears or adds timers can never
// make the tick fire, skip or remove the wrong one. A timer armed during a tick fires at the
// earliest in the next tick.
class TimerManager {
public:
    using TimerId = uint64_t;

    // Due fTime seconds of game time from now (strictly later game time fires it). 0 on a null callback.
    TimerId SetTimer(float fTime, const Act<>& callback, OwnerToken owner = {});
    TimerId SetTimer(float fTime, Act<>&& callback, OwnerToken owner = {});  // takes the callback over
    // The callback receives param. A null param (null pointer, empty shared or weak pointer) is
    // refused with a log line and 0, as is a null callback.
    template <class P>
    TimerId SetTimer(float fTime, const Act<P>& callback1, P param, OwnerToken owner = {});

    // Removes the first pending no-argument timer equal to callback (same target and method);
    // timers with a parameter never match. False when nothing matched.
    bool ClearTimer(const Act<>& callback);
    bool ClearTimer(TimerId nId);  // removes exactly that timer, with or without parameter
    size_t ClearTimersOf(const void* pTarget);  // every timer whose callback targets pTarget

    void Tick(float fDeltaSeconds);
    // Room for nMore timers beyond those pending, taken now: a burst armed later (a map's effects
    // shown at once) then finds its list, its index and the index's nodes already there.
    void Reserve(size_t nMore);

    double InternalTime() const { return m_fInternalTime; }
    size_t Count() const { return m_lstTimers.size(); }
    bool IsPending(TimerId nId) const { return Find(nId) != kNotFound; }
    TimerId CurExecutingTimer() const { return m_nExecuting; }  // 0 outside a callback

private:
    // Every tick reads the id, the expiry and the owner of each pending timer, and nothing else
    // of it: those lead, and each timer starts a cache line, so that the tick takes one line per
    // timer rather than the two or three the callbacks spread it over (a large battle holds
    // thousands of effect timers).
    struct alignas(64) TimerData {
        TimerId nId = 0;
        double fExpireTime = 0;          // on m_fInternalTime
        OwnerToken owner;
        Act<> callback;                  // no-argument form; null when callback1 is set
        std::function<void()> callback1;  // parameter form, the parameter bound in
        const void* pTarget = nullptr;   // callback1's target, for ClearTimersOf
    };
    static constexpr size_t kNotFound = static_cast<size_t>(-1);

    TimerId Add(float fTime, Act<> callback, std::function<void()> callback1, const void* pTarget, OwnerToken owner);
    size_t Find(TimerId nId) const;
    void RemoveAt(size_t nIndex);  // moves the last timer into the gap, as the pooled list does
    // Drops the timers whose owner is gone and lists the ids of those due, in list order, in one
    // pass over the timers.
    void DropGoneOwnersAndCollectDue(std::vector<TimerId>& lstDue);

    template <class P>
    static bool IsNullParam(const P& param) {
        if constexpr (std::is_pointer_v<P> || std::is_same_v<P, std::nullptr_t>) return param == nullptr;
        else if constexpr (requires { param.expired(); }) return param.expired();
        else if constexpr (std::is_class_v<P> && requires { static_cast<bool>(param); }) return !static_cast<bool>(param);
        else return false;
    }

    // Double, not float: a float sum of frame steps stops advancing correctly after some hours.
    double m_fInternalTime = 0;        // seconds of game time given to Tick
    std::vector<TimerData> m_lstTimers;  // pending timers, unordered
    // Index nodes come from a pool and go back to it: arming and clearing timers in a steady game
    // (every effect's lifetime) allocates nothing once the pool has grown to the peak count.
    std::pmr::unsynchronized_pool_resource m_indexPool;
    std::pmr::unordered_map<TimerId, size_t> m_dicIndex{&m_indexPool};  // id -> position in m_lstTimers
    std::vector<TimerId> m_lstDueScratch;  // the due list of Tick, kept for its capacity
    size_t m_nIndexNodes = 0;          // index nodes the pool has held at once (Reserve's mark)
    TimerId m_nNextId = 1;
    TimerId m_nExecuting = 0;          // the timer whose callback runs, else 0
};

template <class P>
TimerManager::TimerId TimerManager::SetTimer(float fTime, const Act<P>& callback1, P param, OwnerToken owner) {
    if (!callback1 || IsNullParam(param)) {
        MLOG_ERROR("TimerManager:SetTimer refused a timer without callback or parameter");
        return 0;
    }
    return Add(fTime, Act<>(), [callback1, param]() { callback1(param); }, callback1.Target(), std::move(owner));
}

}  // namespace Engine
