#include "core/TimerManager.h"

#include <exception>
#include <limits>

namespace Engine {

TimerManager::TimerId TimerManager::SetTimer(float fTime, const Act<>& callback, OwnerToken owner) {
    if (!callback) return 0;
    return Add(fTime, callback, nullptr, callback.Target(), std::move(owner));
}

TimerManager::TimerId TimerManager::SetTimer(float fTime, Act<>&& callback, OwnerToken owner) {
    if (!callback) return 0;
    const void* pTarget = callback.Target();
    return Add(fTime, std::move(callback), nullptr, pTarget, std::move(owner));
}

TimerManager::TimerId TimerManager::Add(float fTime, Act<> callback, std::function<void()> callback1,
                                        const void* pTarget, OwnerToken owner) {
    if (m_lstTimers.capacity() == 0) m_lstTimers.reserve(16);
    TimerData data;
    data.nId = m_nNextId++;
    data.fExpireTime = m_fInternalTime + static_cast<double>(fTime);
    data.callback = std::move(callback);
    data.callback1 = std::move(callback1);
    data.pTarget = pTarget;
    data.owner = std::move(owner);
    m_dicIndex[data.nId] = m_lstTimers.size();
    m_lstTimers.push_back(std::move(data));
    return m_lstTimers.back().nId;
}

void TimerManager::Reserve(size_t nMore) {
    const size_t nRoom = m_lstTimers.size() + nMore;
    if (m_lstTimers.capacity() < nRoom) m_lstTimers.reserve(nRoom);
    m_dicIndex.reserve(nRoom);
    m_lstDueScratch.reserve(nRoom);
    if (m_nIndexNodes >= nRoom) return;
    // The pool keeps what goes back to it: nodes for the missing ids are made and given back at
    // once, under ids from the top of the range, which counting from 1 never reaches.
    std::vector<TimerId> lstTaken;
    lstTaken.reserve(nMore);
    for (TimerId nId = std::numeric_limits<TimerId>::max(); m_dicIndex.size() < nRoom; --nId) {
        if (m_dicIndex.emplace(nId, kNotFound).second) lstTaken.push_back(nId);
    }
    for (const TimerId nId : lstTaken) m_dicIndex.erase(nId);
    m_nIndexNodes = nRoom;
}

bool TimerManager::ClearTimer(const Act<>& callback) {
    if (!callback) return false;
    for (size_t i = 0; i < m_lstTimers.size(); ++i) {
        const TimerData& t = m_lstTimers[i];
        if (t.callback && t.callback == callback) {
            RemoveAt(i);
            return true;
        }
    }
    return false;
}

bool TimerManager::ClearTimer(TimerId nId) {
    const size_t nAt = Find(nId);
    if (nAt == kNotFound) return false;
    RemoveAt(nAt);
    return true;
}

size_t TimerManager::ClearTimersOf(const void* pTarget) {
    if (!pTarget) return 0;
    size_t nRemoved = 0;
    for (size_t i = 0; i < m_lstTimers.size();) {
        if (m_lstTimers[i].pTarget == pTarget) {
            RemoveAt(i);
            ++nRemoved;
        } else {
            ++i;
        }
    }
    return nRemoved;
}

size_t TimerManager::Find(TimerId nId) const {
    auto it = m_dicIndex.find(nId);
    return it == m_dicIndex.end() ? kNotFound : it->second;
}

void TimerManager::RemoveAt(size_t nIndex) {
    m_dicIndex.erase(m_lstTimers[nIndex].nId);
    if (nIndex + 1 != m_lstTimers.size()) {
        m_lstTimers[nIndex] = std::move(m_lstTimers.back());
        m_dicIndex[m_lstTimers[nIndex].nId] = nIndex;
    }
    m_lstTimers.pop_back();
}

void TimerManager::DropGoneOwnersAndCollectDue(std::vector<TimerId>& lstDue) {
    // The timer that RemoveAt moves into the gap is looked at next, at the place it keeps: the
    // due list comes out in the order of the list that the drops leave.
    for (size_t i = 0; i < m_lstTimers.size();) {
        const TimerData& t = m_lstTimers[i];
        if (t.owner.IsGone()) {
            RemoveAt(i);
            continue;
        }
        if (m_fInternalTime > t.fExpireTime) lstDue.push_back(t.nId);
        ++i;
    }
}

void TimerManager::Tick(float fDeltaSeconds) {
    m_fInternalTime += static_cast<double>(fDeltaSeconds);

    // Decide what is due before calling anything: callbacks may add, clear and reorder timers.
    // The list is taken out of the member (and given back with its capacity) so that a callback
    // that ticks the manager again gets a list of its own.
    std::vector<TimerId> due;
    due.swap(m_lstDueScratch);
    due.clear();
    // Room for a busy frame's due timers at once, so that the list does not grow in mid-play
    // each time a few more than ever before come due together.
    constexpr size_t kDueRoom = 64;
    if (due.capacity() < kDueRoom) due.reserve(kDueRoom);
    DropGoneOwnersAndCollectDue(due);

    for (TimerId nId : due) {
        const size_t nAt = Find(nId);
        if (nAt == kNotFound) continue;  // cleared by an earlier callback of this tick
        if (m_lstTimers[nAt].owner.IsGone()) {  // owner died in an earlier callback
            RemoveAt(nAt);
            continue;
        }
        // The callback may reallocate the list: it is called from here. The delegate is copied,
        // since a callback may clear its own timer by identity while it runs; the plain function
        // has no identity, and since every timer leaves the list after its one call, it is taken
        // out (a copy of a large callable allocates).
        Act<> callback = m_lstTimers[nAt].callback;
        std::function<void()> callback1 = std::move(m_lstTimers[nAt].callback1);
        m_nExecuting = nId;
        try {
            if (callback) callback();
            else if (callback1) callback1();
        } catch (const std::exception& e) {
            MLOG_ERROR_FMT("TimerManager:Tick {0}", e.what());
        } catch (...) {
            MLOG_ERROR("TimerManager:Tick unknown exception");
        }
        m_nExecuting = 0;
        // Gone already when the callback cleared itself.
        const size_t nNow = Find(nId);
        if (nNow != kNotFound) RemoveAt(nNow);
    }
    due.clear();
    if (due.capacity() > m_lstDueScratch.capacity()) m_lstDueScratch.swap(due);
}

}  // namespace Engine
