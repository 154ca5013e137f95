#include "platform/uikit/Timers.h"

#include <algorithm>
#include <exception>
#include <string>

#include "platform/engine/Debug.h"

namespace Platform::UI {

Timers& Timers::inst() {
    static Timers s_timers;
    return s_timers;
}

void Timers::Add(float fInterval, int nRepeat, const void* pOwner, Callback fn) {
    if (!fn) return;
    Remove(pOwner);
    auto pEntry = std::make_shared<Entry>();
    pEntry->pOwner = pOwner;
    pEntry->fn = std::move(fn);
    pEntry->fInterval = std::max(0.f, fInterval);
    pEntry->nRepeatLeft = std::max(0, nRepeat);
    m_lstEntries.push_back(std::move(pEntry));
}

void Timers::Remove(const void* pOwner) {
    for (auto& p : m_lstEntries) {
        if (p->pOwner == pOwner) p->bRemoved = true;
    }
    // During a tick the list is being walked; the sweep at its end drops the marked entries.
    if (!m_bTicking) std::erase_if(m_lstEntries, [](const auto& p) { return p->bRemoved; });
}

bool Timers::Exists(const void* pOwner) const {
    return std::any_of(m_lstEntries.begin(), m_lstEntries.end(),
                       [pOwner](const auto& p) { return p->pOwner == pOwner && !p->bRemoved; });
}

size_t Timers::count() const {
    return static_cast<size_t>(std::count_if(m_lstEntries.begin(), m_lstEntries.end(), [](const auto& p) { return !p->bRemoved; }));
}

void Timers::Tick(float fDeltaSeconds) {
    if (m_bTicking) return;  // a callback that ticks again would run timers twice in one frame
    m_bTicking = true;
    // Only the timers present now: entries added by callbacks wait for the next tick.
    const std::vector<std::shared_ptr<Entry>> lstNow = m_lstEntries;
    for (const auto& p : lstNow) {
        if (p->bRemoved) continue;
        p->fElapsed += fDeltaSeconds;
        if (p->fElapsed < p->fInterval) continue;
        // One call per tick however long the frame was: a stalled frame must not fire a burst.
        p->fElapsed = p->fInterval > 0 ? std::min(p->fElapsed - p->fInterval, p->fInterval) : 0.f;
        if (p->nRepeatLeft > 0 && --p->nRepeatLeft == 0) p->bRemoved = true;
        try {
            p->fn();
        } catch (const std::exception& e) {
            Debug::LogError(std::string("UI timer callback failed: ") + e.what());
        } catch (...) {
            Debug::LogError("UI timer callback failed");
        }
    }
    m_bTicking = false;
    std::erase_if(m_lstEntries, [](const auto& p) { return p->bRemoved; });
}

void Timers::Clear() {
    for (auto& p : m_lstEntries) p->bRemoved = true;
    if (!m_bTicking) m_lstEntries.clear();
}

}  // namespace Platform::UI
