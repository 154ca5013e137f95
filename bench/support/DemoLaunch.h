#pragma once
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "BuiltinResources.inc"  // the program's built-in launch interface
#include "app/EngineLauncher.h"
#include "app/EngineLauncherResUI.h"
#include "app/GameInstance.h"
#include "platform/engine/Application.h"
#include "platform/engine/Debug.h"
#include "platform/engine/FrameDriver.h"
#include "platform/engine/SceneObject.h"
#include "platform/lua/LuaDeadline.h"
#include "world/World.h"

// The client started on the demo package (MORVANE_BENCH_PACKAGE) as the program starts it, for
// the benchmarks that measure whole frames.
namespace BenchSupport {

constexpr int kMainJobTimeoutSeconds = 180;  // the program's own default run deadline

// The calling thread's CPU time: set beside a frame's wall time, it tells the frame's own work from
// the time the thread waited or was not scheduled.
inline double ThreadCpuMicros() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

inline bool InLobbyWorld() {
    if (!Engine::GameInstance::HasInstance()) return false;
    Engine::World* pWorld = Engine::GameInstance::Instance().GetWorld();
    return pWorld != nullptr && pWorld == Engine::World::Instance() && pWorld->GetContext().worldType == Engine::WorldType::Lobby;
}

// Runs the launch on a fresh persistent folder until the lobby world is reached (false when it
// is not within 2000 frames of fFrame seconds).
inline bool LaunchDemoToLobby(const std::string& strPersistentName, Platform::RuntimePlatform platform, float fFrame) {
    const std::filesystem::path package = MORVANE_BENCH_PACKAGE;
    const std::filesystem::path persistent = std::filesystem::temp_directory_path() / strPersistentName;
    std::filesystem::remove_all(persistent);
    std::filesystem::create_directories(persistent);
    Platform::Debug::SetStderrLevel(Platform::ILogSink::Error);
    Platform::Application::SetDataPath(package.string());
    Platform::Application::SetPersistentDataPath(persistent.string());
    Platform::Application::SetPlatform(platform);
    std::optional<std::string> version;
    if (std::ifstream in(package / "version.txt", std::ios::binary); in) {
        std::ostringstream ss;
        ss << in.rdbuf();
        version = ss.str();
    }
    // As the program's main job: every call into the scripts is bounded by the run's deadline,
    // which is how the scripts run there (interpreted, with the deadline's instruction count hook).
    if (std::getenv("MORVANE_BENCH_NO_DEADLINE") == nullptr)
        Platform::Lua::SetRunDeadline(std::chrono::steady_clock::now() + std::chrono::seconds(kMainJobTimeoutSeconds));
    Engine::EngineLauncherResUI::RegisterBuiltInPackage(kLaunchInterfacePackage);  // as the program's start-up does
    Platform::SceneObject* pEntry = Platform::SceneObject::Create("EngineLauncher");
    pEntry->AddComponent<Engine::EngineLauncher>(version);
    for (int i = 0; i < 2000 && !InLobbyWorld(); ++i) Platform::FrameDriver::Frame(fFrame);
    return InLobbyWorld();
}

// A benchmark program's main: the benchmarks, then the client's quit path before the process
// ends, so that its managers let go of their bundles while the bundle registry still exists.
inline int RunBenchmarksAndQuit(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Platform::Application::Quit();
    Platform::FrameDriver::Quit();
    return 0;
}

}  // namespace BenchSupport
