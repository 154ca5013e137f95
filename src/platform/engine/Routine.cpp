/*
 * Drives coroutines one step at a time for a host. A co_await stores its kind of wait in the
 * promise, Step asks IsDue whether that wait is over, and Resume runs the routine to its next wait
 * or its end. An empty handle marks a slot as finished, so it is cleared right after destroy, and
 * Sweep then removes the slot. Coroutine frames are recycled through lists sorted by size.
 */
#include "platform/engine/Routine.h"

#include <algorithm>
#include <array>
#include <string>

#include "platform/engine/Debug.h"
#include "platform/engine/KeptBlocks.h"
#include "platform/engine/Time.h"

namespace Platform {
namespace {
// Kept frames per size step; larger frames and those beyond the kept count use the heap.
constexpr std::size_t kFrameStep = 64;
constexpr std::size_t kFrameSteps = 32;  // frames up to 2 KiB
constexpr std::size_t kFramesKept = 16;  // per step
// nStep counts from zero here, so callers pass their step number less one.
std::vector<void*>& KeptFrames(std::size_t nStep) {
    // Never destroyed (a routine may end at exit); each list has room for all it keeps, so a
    // frame handed back in any frame never grows one.
    static auto* pKept = [] {
        auto* p = new std::array<std::vector<void*>, kFrameSteps>();
        for (auto& lst : *p) lst.reserve(kFramesKept);
        return p;
    }();
    return (*pKept)[nStep];
}
}  // namespace

void* Routine::promise_type::operator new(std::size_t nSize) {
    // Rounds up: 130 bytes make 3 steps, served by the list at index 2. 2048 bytes is the last
    // kept size; 2049 makes 33 steps and goes to the heap.
    const std::size_t nStep = (nSize + kFrameStep - 1) / kFrameStep;
    if (nStep == 0 || nStep > kFrameSteps) return ::operator new(nSize);
    auto& lst = KeptFrames(nStep - 1);
    if (!lst.empty()) {
        void* p = lst.back();
        lst.pop_back();
        return p;
    }
    // Takes the full step, not nSize, so the block fits any later frame of the same step.
    return ::operator new(nStep * kFrameStep);
}

void Routine::promise_type::operator delete(void* p, std::size_t nSize) noexcept {
    // Must round exactly as operator new does, or a block would land in a list for larger frames.
    const std::size_t nStep = (nSize + kFrameStep - 1) / kFrameStep;
    if (nStep != 0 && nStep <= kFrameSteps) {
        auto& lst = KeptFrames(nStep - 1);
        if (lst.size() < kFramesKept) {
            try {
                lst.push_back(p);
                // The return skips the heap delete below; a full list, a large frame or a failed
                // push_back reaches it.
                return;
            } catch (...) {
            }
        }
    }
    ::operator delete(p);
}

Routine::promise_type::Awaiter Routine::promise_type::await_transform(WaitFrame) {
    eWait = Wait::Frame;
    nSuspendFrame = Time::frameCount();
    return Awaiter{*this, false};
}

Routine::promise_type::Awaiter Routine::promise_type::await_transform(WaitSeconds wait) {
    eWait = Wait::Seconds;
    nSuspendFrame = Time::frameCount();
    // A negative wait counts as zero, yet IsDue still holds the routine until a later frame. At
    // time 10, a wait of 1.5 resumes at 11.5 or after.
    fResumeTime = Time::time() + (wait.fSeconds > 0 ? wait.fSeconds : 0);
    return Awaiter{*this, false};
}

Routine& Routine::operator=(Routine&& other) noexcept {
    if (this != &other) {
        if (m_handle) m_handle.destroy();
        m_handle = other.m_handle;
        other.m_handle = {};
    }
    return *this;
}

Routine::~Routine() {
    if (m_handle) m_handle.destroy();
}

RoutineSet::~RoutineSet() {
    for (auto& pSlot : m_lstSlots) {
        if (pSlot->handle && !pSlot->bRunning) pSlot->handle.destroy();
        pSlot->handle = {};
    }
}

uint64_t RoutineSet::Start(Routine routine) {
    if (!routine.Valid()) return 0;
    auto pSlot = std::allocate_shared<Slot>(KeptBlocks<Slot>{});  // a slot per start: its block is kept for the next
    pSlot->nId = m_nNextId++;
    pSlot->handle = routine.Release();
    m_lstSlots.push_back(pSlot);
    const uint64_t nId = pSlot->nId;
    // Runs the first step at once. That step may start or stop routines in this set, so the local
    // pSlot keeps the slot alive meanwhile.
    Resume(pSlot);
    Sweep();
    // The handle is empty here if the routine ended, failed or was stopped within its first step.
    return pSlot->handle ? nId : 0;
}

bool RoutineSet::IsDue(const Routine::promise_type& promise) {
    using Wait = Routine::promise_type::Wait;
    // Strictly later: a routine suspended in frame 10 is not due before frame 11, however often
    // Step runs in between.
    const bool bLaterFrame = Time::frameCount() > promise.nSuspendFrame;
    switch (promise.eWait) {
        case Wait::None: return true;
        case Wait::Frame: return bLaterFrame;
        case Wait::Seconds: return bLaterFrame && Time::time() >= promise.fResumeTime;
    }
    return false;
}

void RoutineSet::Resume(const std::shared_ptr<Slot>& pSlot) {
    // While this is set, Stop only flags the slot, since destroying a coroutine that is executing
    // is undefined.
    pSlot->bRunning = true;
    pSlot->handle.resume();
    pSlot->bRunning = false;
    auto& promise = pSlot->handle.promise();
    if (promise.pError) {
        try {
            // Rethrown only to reach its text; the error ends this routine and the others go on.
            std::rethrow_exception(promise.pError);
        } catch (const std::exception& e) {
            Debug::LogError(std::string("routine failed: ") + e.what());
        } catch (...) {
            Debug::LogError("routine failed: unknown error");
        }
        promise.pError = nullptr;
        pSlot->bStopped = true;
    }
    // final_suspend always suspends, so a finished frame still exists here and must be destroyed
    // by hand.
    if (pSlot->bStopped || pSlot->handle.done()) {
        pSlot->handle.destroy();
        pSlot->handle = {};
    }
}

void RoutineSet::Step() {
    if (m_lstSlots.empty()) return;
    // Snapshot: a routine started by another during this pass begins its waits from now, and one
    // stopped meanwhile (which sweeps the list) stays safe to look at. The snapshots live in lists
    // kept per nesting level (a routine may step another set), so a frame allocates none.
    static std::vector<std::unique_ptr<std::vector<std::shared_ptr<Slot>>>> s_lstSnapshots;
    static size_t s_nDepth = 0;
    // Each list sits behind its own pointer, so growing the outer vector in a nested Step leaves
    // the references held by outer levels valid.
    if (s_lstSnapshots.size() <= s_nDepth) s_lstSnapshots.push_back(std::make_unique<std::vector<std::shared_ptr<Slot>>>());
    std::vector<std::shared_ptr<Slot>>& lstSlots = *s_lstSnapshots[s_nDepth];
    struct Level {
        std::vector<std::shared_ptr<Slot>>& lst;
        Level(std::vector<std::shared_ptr<Slot>>& l) : lst(l) { ++s_nDepth; }
        ~Level() {
            // Runs on every way out and lets go of the slots; clear keeps the capacity for the
            // next frame.
            lst.clear();
            --s_nDepth;
        }
    } level(lstSlots);
    lstSlots.assign(m_lstSlots.begin(), m_lstSlots.end());
    for (const auto& pSlot : lstSlots) {
        // Tested per slot as the pass goes on, since an earlier routine may have stopped this one.
        // bRunning skips a routine that is itself calling Step.
        if (!pSlot->handle || pSlot->bStopped || pSlot->bRunning) continue;
        const bool bDue = IsDue(pSlot->handle.promise());
        if (bDue) Resume(pSlot);
    }
    Sweep();
}

void RoutineSet::Stop(uint64_t nId) {
    for (auto& pSlot : m_lstSlots) {
        if (pSlot->nId != nId || !pSlot->handle) continue;
        pSlot->bStopped = true;
        pSlot->handle.promise().bStopped = true;
        // A running routine carries on to its next wait, where Resume sees bStopped and destroys
        // it.
        if (!pSlot->bRunning) {
            pSlot->handle.destroy();
            pSlot->handle = {};
        }
    }
    Sweep();
}

void RoutineSet::StopAll() {
    // A copy, because Stop sweeps m_lstSlots and would invalidate the iteration.
    const auto lstSlots = m_lstSlots;
    for (const auto& pSlot : lstSlots) Stop(pSlot->nId);
}

// Leaves out a routine that was stopped but is still finishing its step, though its slot keeps
// IsIdle false.
size_t RoutineSet::Count() const {
    return static_cast<size_t>(std::count_if(m_lstSlots.begin(), m_lstSlots.end(),
                                             [](const auto& p) { return p->handle && !p->bStopped; }));
}

void RoutineSet::Sweep() {
    m_lstSlots.erase(std::remove_if(m_lstSlots.begin(), m_lstSlots.end(),
                                    [](const auto& p) { return !p->handle; }),
                     m_lstSlots.end());
}

}  // namespace Platform
