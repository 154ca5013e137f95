#pragma once
#include <functional>
#include <memory>
#include <vector>

namespace Platform::UI {

// The toolkit's timers, one per owner, ticked once per frame by the frame driver (or by tests)
// with the frame's time. An owner is any stable address the caller picks (usually `this`); it
// is only compared, never dereferenced. Main thread only.
class Timers {
public:
    using Callback = std::function<void()>;

    static Timers& inst();

    // Calls fn every fInterval seconds (every tick when 0 or less), nRepeat times (0: until
    // removed). An owner that has a timer gets it replaced, its elapsed time starting anew.
    // A timer added during a tick first runs on the next tick.
    void Add(float fInterval, int nRepeat, const void* pOwner, Callback fn);
    void AddUpdate(const void* pOwner, Callback fn) { Add(0.f, 0, pOwner, std::move(fn)); }
    // A timer removed during a tick (even by another timer's callback) does not run again.
    void Remove(const void* pOwner);
    bool Exists(const void* pOwner) const;
    size_t count() const;

    // Runs the timers that are due. A throwing callback is logged and the others still run.
    void Tick(float fDeltaSeconds);
    void Clear();

private:
    struct Entry {
        const void* pOwner;
        Callback fn;
        float fInterval;
        int nRepeatLeft;      // 0: unlimited
        float fElapsed = 0;   // seconds since the last call
        bool bRemoved = false;
    };
    Timers() = default;
    std::vector<std::shared_ptr<Entry>> m_lstEntries;  // shared: a tick keeps its snapshot alive
    bool m_bTicking = false;
};

}  // namespace Platform::UI
