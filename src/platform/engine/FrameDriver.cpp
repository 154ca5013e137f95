#include "platform/engine/FrameDriver.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/Application.h"
#include "platform/engine/AsyncOperation.h"
#include "platform/engine/ComponentList.h"
#include "platform/engine/Debug.h"
#include "platform/engine/LogViewer.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/engine/WebRequest.h"

namespace Platform {
namespace {

template <class Fn>
void Guarded(const char* szWhat, Fn&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        Debug::LogError(std::string(szWhat) + " failed: " + e.what());
    } catch (...) {
        Debug::LogError(std::string(szWhat) + " failed: unknown error");
    }
}

// A walk of the frame's calls under one guard: a call that throws is logged, and the walk goes on
// after it, as a guard around each call would, without the guard's cost at every call.
template <class Fn>
void RunGuarded(const char* szWhat, ComponentList::Walk&& walk, Fn&& fn) {
    bool bDone = false;
    while (!bDone) {
        Guarded(szWhat, [&] {
            walk.Run(fn);
            bDone = true;
        });
    }
}

}  // namespace

void FrameDriver::Frame(float fUnscaledDelta) {
    Time::AdvanceFrame(fUnscaledDelta);
    Guarded("async operations", [] { AsyncOperation::UpdateAll(); });
    Guarded("web requests", [] { WebRequest::Poll(); });
    Guarded("log viewer", [] { LogViewer::Pump(); });

    // The list follows the scene as it changes; the frame walks it as it stood when the frame
    // began (entries added meanwhile wait for the next frame, removed ones are kept until the end),
    // visiting only the live entries with calls of each phase.
    ComponentList& list = ComponentList::Instance();
    const ComponentList::FrameMark mark = list.BeginFrame();
    RunGuarded("Update", ComponentList::Walk(list, mark, ComponentList::kUpdatePhase), [](Component& c, bool bAsk) {
        if (bAsk) c.CallUpdate();
        else c.CallUpdateLive();
    });
    if (list.AnyRoutines()) {
        RunGuarded("routine", ComponentList::Walk(list, mark, ComponentList::kRoutinePhase), [&list](Component& c, bool) {
            if (!c.IsDestroyed() && c.gameObject() && c.gameObject()->activeInHierarchy()) c.StepRoutines();
            if (c.m_routines.IsIdle()) list.SetFlag(&c, ComponentList::kRoutines, false);
        });
    }
    // Only the entries whose type has a LateUpdate of its own.
    RunGuarded("LateUpdate", ComponentList::Walk(list, mark, ComponentList::kLatePhase), [](Component& c, bool bAsk) {
        if (bAsk) c.CallLateUpdate();
        else c.CallLateUpdateLive();
    });
    Guarded("destroy", [] { SceneObject::ProcessDestroyQueue(); });
    // The destroyed are let go now, as before.
    list.EndFrame(mark);
}

int FrameDriver::RunFixed(int nFrames, float fDelta) {
    int n = 0;
    for (; n < nFrames && !Application::IsQuitRequested(); ++n) Frame(fDelta);
    return n;
}

namespace {
// The last real-time frame's start, kept across calls: a caller that runs one frame per call has
// its own work between them, and a frame's time is from one start to the next, work included.
// Otherwise a slow frame still tells the game one period went by, and the game's clock falls
// behind a server's. It counts only while the real-time frames follow each other.
struct RealtimeClock {
    std::chrono::steady_clock::time_point last;
    int64_t nFrameAfter = -1;  // Time::frameCount() after the last real-time frame
};
RealtimeClock g_realtime;
}  // namespace

int FrameDriver::RunRealtime(int nMaxFrames) {
    using Clock = std::chrono::steady_clock;
    if (Time::frameCount() != g_realtime.nFrameAfter) g_realtime.last = Clock::now();
    int n = 0;
    while ((nMaxFrames <= 0 || n < nMaxFrames) && !Application::IsQuitRequested()) {
        const int nTarget = Application::targetFrameRate();
        if (nTarget > 0) {
            const auto next = g_realtime.last + std::chrono::microseconds(1000000 / nTarget);
            std::this_thread::sleep_until(next);  // a headless loop would otherwise spin a core
        }
        const auto now = Clock::now();
        float fDelta = std::chrono::duration<float>(now - g_realtime.last).count();
        g_realtime.last = now;
        if (fDelta > 1.f / 3.f) fDelta = 1.f / 3.f;  // a stall must not fast-forward game time
        Frame(fDelta);
        g_realtime.nFrameAfter = Time::frameCount();
        ++n;
    }
    return n;
}

void FrameDriver::Pause(bool bPaused) {
    Application::SetPaused(bPaused);
    std::vector<std::shared_ptr<Component>> lst;
    SceneObject::CollectActiveComponents(lst);
    for (const auto& p : lst)
        if (p->isActiveAndEnabled()) Guarded("OnApplicationPause", [&] { p->OnApplicationPause(bPaused); });
}

void FrameDriver::Quit() {
    std::vector<std::shared_ptr<Component>> lst;
    SceneObject::CollectActiveComponents(lst);
    for (const auto& p : lst)
        if (p->isActiveAndEnabled()) Guarded("OnApplicationQuit", [&] { p->OnApplicationQuit(); });
    Guarded("destroy", [] { SceneObject::DestroyAll(); });
    AsyncOperation::CancelAll();
    LogViewer::StopReading();
}

void FrameDriver::FrameByWalkForTest(float fUnscaledDelta) {
    Time::AdvanceFrame(fUnscaledDelta);
    Guarded("async operations", [] { AsyncOperation::UpdateAll(); });
    Guarded("web requests", [] { WebRequest::Poll(); });
    std::vector<std::shared_ptr<Component>> lst;
    SceneObject::CollectSceneComponents(lst);
    for (const auto& p : lst) Guarded("Update", [&] { p->CallUpdate(); });
    for (const auto& p : lst)
        if (!p->IsDestroyed() && p->gameObject() && p->gameObject()->activeInHierarchy())
            Guarded("routine", [&] { p->StepRoutines(); });
    for (const auto& p : lst) Guarded("LateUpdate", [&] { p->CallLateUpdate(); });
    Guarded("destroy", [] { SceneObject::ProcessDestroyQueue(); });
}

void FrameDriver::ResetForTest() {
    SceneObject::DestroyAll();
    ComponentList::Instance().Reset();
    AsyncOperation::CancelAll();
    AsyncOperation::SetLatencyFrames(1);
    Application::ResetForTest();
    LogViewer::ResetForTest();
    Time::Reset();
    g_realtime = RealtimeClock{};
}

}  // namespace Platform
