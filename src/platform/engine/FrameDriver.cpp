#include "platform/engine/FrameDriver.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/Application.h"
#include "platform/engine/AsyncOperation.h"
#include "platform/engine/Debug.h"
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

// The components a frame walks, kept between frames while the scene's structure stays the same:
// a steady frame collects nothing and allocates nothing. The list holds inactive components too,
// so that showing and hiding objects (pools do it all the time) keeps it; each entry is checked
// as the frame reaches it, which the objects answer from their cached activity.
struct FrameComponents {
    std::vector<std::shared_ptr<Component>> lst;
    uint64_t nVersion = 0;  // SceneObject::StructureVersion the list was made at; 0: none
};

FrameComponents& Cached() {
    static FrameComponents s_cache;
    return s_cache;
}

}  // namespace

void FrameDriver::Frame(float fUnscaledDelta) {
    Time::AdvanceFrame(fUnscaledDelta);
    Guarded("async operations", [] { AsyncOperation::UpdateAll(); });
    Guarded("web requests", [] { WebRequest::Poll(); });

    FrameComponents& cache = Cached();
    if (cache.nVersion != SceneObject::StructureVersion()) {
        cache.lst.clear();
        SceneObject::CollectSceneComponents(cache.lst);
        cache.nVersion = SceneObject::StructureVersion();
    }
    // The frame walks its own handle of the list: a callback that reaches the driver again
    // (a pause, a quit) cannot pull it from under the loop.
    std::vector<std::shared_ptr<Component>> lst;
    lst.swap(cache.lst);
    for (const auto& p : lst) Guarded("Update", [&] { p->CallUpdate(); });
    for (const auto& p : lst)
        if (!p->IsDestroyed() && p->gameObject() && p->gameObject()->activeInHierarchy())
            Guarded("routine", [&] { p->StepRoutines(); });
    for (const auto& p : lst) Guarded("LateUpdate", [&] { p->CallLateUpdate(); });
    Guarded("destroy", [] { SceneObject::ProcessDestroyQueue(); });
    if (cache.nVersion == SceneObject::StructureVersion()) {
        lst.swap(cache.lst);
    } else {
        // Something came or went: the destroyed are let go now, as before, and the next frame
        // collects again. The list's storage is kept for it.
        lst.clear();
        if (cache.lst.capacity() < lst.capacity()) lst.swap(cache.lst);
        cache.nVersion = 0;
    }
}

int FrameDriver::RunFixed(int nFrames, float fDelta) {
    int n = 0;
    for (; n < nFrames && !Application::IsQuitRequested(); ++n) Frame(fDelta);
    return n;
}

int FrameDriver::RunRealtime(int nMaxFrames) {
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    int n = 0;
    while ((nMaxFrames <= 0 || n < nMaxFrames) && !Application::IsQuitRequested()) {
        const int nTarget = Application::targetFrameRate();
        if (nTarget > 0) {
            const auto next = last + std::chrono::microseconds(1000000 / nTarget);
            std::this_thread::sleep_until(next);  // a headless loop would otherwise spin a core
        }
        const auto now = Clock::now();
        float fDelta = std::chrono::duration<float>(now - last).count();
        last = now;
        if (fDelta > 1.f / 3.f) fDelta = 1.f / 3.f;  // a stall must not fast-forward game time
        Frame(fDelta);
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
}

void FrameDriver::ResetForTest() {
    Cached().lst.clear();
    Cached().nVersion = 0;
    SceneObject::DestroyAll();
    AsyncOperation::CancelAll();
    AsyncOperation::SetLatencyFrames(1);
    Application::ResetForTest();
    Time::Reset();
}

}  // namespace Platform
