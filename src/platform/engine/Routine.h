#pragma once
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

namespace Platform {

// What a routine waits for between two of its steps. Only these two are awaitable: a condition
// is polled with a loop ("while (!pOp->isDone()) co_await WaitFrame{};" checks at once, then
// once per frame). Keep co_await operands trivial: g++ 12 destroys a temporary with a
// destructor inside a co_await expression twice.
struct WaitFrame {};                                // resume on the next frame
struct WaitSeconds { float fSeconds = 0; };         // resume once scaled game time has passed

// A multi-frame step sequence written as a C++20 coroutine:
//     Platform::Routine Load(std::weak_ptr<Owner> wpOwner) { co_await Platform::WaitFrame{}; ... }
// Started on a host component (Component::StartRoutine), whose frame driver resumes it. The
// first step runs inside the StartRoutine call; each wait resumes no earlier than the next frame.
// Parameters are copied into the routine's frame; never let a routine capture a reference or a
// raw pointer to something that can die first: pass weak handles and check them after a wait.
class Routine {
public:
    struct promise_type {
        enum class Wait { None, Frame, Seconds };
        Wait eWait = Wait::None;
        int64_t nSuspendFrame = 0;   // frame in which the routine suspended
        float fResumeTime = 0;       // scaled time to resume at (Seconds)
        bool bStopped = false;       // set by the host: park at the next wait, never resume
        std::exception_ptr pError;

        // Frames come from kept blocks sized in steps: a routine started per load (the bundle
        // and asset steps) otherwise takes a fresh frame from the heap each time.
        static void* operator new(std::size_t nSize);
        static void operator delete(void* p, std::size_t nSize) noexcept;

        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { pError = std::current_exception(); }

        struct Awaiter {
            promise_type& promise;
            bool bReady;
            bool await_ready() const noexcept { return bReady; }
            void await_suspend(std::coroutine_handle<>) const noexcept {}
            void await_resume() const noexcept {}
        };
        Awaiter await_transform(WaitFrame);
        Awaiter await_transform(WaitSeconds wait);
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    Routine(Routine&& other) noexcept : m_handle(other.m_handle) { other.m_handle = {}; }
    Routine& operator=(Routine&& other) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();  // destroys a routine that was never handed to a host

    bool Valid() const { return static_cast<bool>(m_handle); }
    Handle Release() { Handle h = m_handle; m_handle = {}; return h; }

private:
    explicit Routine(Handle handle) : m_handle(handle) {}
    Handle m_handle;
};

// The routines of one host. Main thread only. Stopping is safe from inside a running routine:
// the running one is parked at its next wait and destroyed once control is back here.
class RoutineSet {
public:
    RoutineSet() = default;
    RoutineSet(const RoutineSet&) = delete;
    RoutineSet& operator=(const RoutineSet&) = delete;
    ~RoutineSet();

    uint64_t Start(Routine routine);  // runs the first step now; 0 when the routine is invalid or already over
    void Step();                      // resumes every routine whose wait is over (once per frame)
    void Stop(uint64_t nId);
    void StopAll();                   // no step of a stopped routine runs after this
    size_t Count() const;             // routines still running
    bool IsIdle() const { return m_lstSlots.empty(); }  // Step has nothing to look at

private:
    struct Slot {
        uint64_t nId = 0;
        Routine::Handle handle;
        bool bRunning = false;
        bool bStopped = false;
    };
    void Resume(const std::shared_ptr<Slot>& pSlot);
    void Sweep();
    static bool IsDue(const Routine::promise_type& promise);

    std::vector<std::shared_ptr<Slot>> m_lstSlots;
    uint64_t m_nNextId = 1;
};

}  // namespace Platform
