#pragma once
#include <cstdint>
#include <functional>

#include "platform/engine/InlineFunction.h"
#include <memory>

namespace Platform {

// An engine operation that finishes on a later frame (bundle opens, asset loads, package file
// reads). The frame driver completes due operations at the start of each frame, before any
// component or routine runs, so a routine polling isDone sees the result in that frame.
// Main thread only.
class AsyncOperation : public std::enable_shared_from_this<AsyncOperation> {
public:
    virtual ~AsyncOperation() = default;
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;

    bool isDone() const { return m_bDone; }
    float progress() const { return m_bDone ? 1.f : 0.f; }
    // Called once, when the operation completes (never for one that was cancelled).
    // A completion of a handle and a path stays in place (no block per operation).
    using Completion = InlineFunction<void(AsyncOperation&)>;
    void SetCompleted(Completion fnCompleted) { m_fnCompleted = std::move(fnCompleted); }

    // -- frame driver and tests --
    // Frames between the start of an operation and its completion; at least 1 (default 1).
    static void SetLatencyFrames(int nFrames);
    static int LatencyFrames();
    static void UpdateAll();       // completes every operation whose frame has come
    static size_t PendingCount();
    static void CancelAll();       // drops pending operations without completing them

protected:
    AsyncOperation() = default;
    void Schedule();               // due at the current frame + latency
    virtual void Execute() = 0;    // the work, done at completion time

private:
    void Finish();
    bool m_bDone = false;
    int64_t m_nDueFrame = 0;
    Completion m_fnCompleted;
};

}  // namespace Platform
