// The main job's steady frames: the client launched on the demo package as `morvane` runs it,
// brought to the lobby world, then one engine frame per iteration with every allocation counted
// through a replaced global operator new (the whole frame, not just the world tick).
// Goal: 0 allocations per steady frame.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <sstream>
#include <string>

#include "support/AllocationCount.h"
#include "core/EngineLauncher.h"
#include "core/GameInstance.h"
#include "platform/engine/Application.h"
#include "platform/engine/Debug.h"
#include "platform/engine/FrameDriver.h"
#include "platform/engine/SceneObject.h"
#include "world/World.h"


namespace {

constexpr float kFrame = 1.0f / 60.0f;

bool InLobbyWorld() {
    if (!Engine::GameInstance::HasInstance()) return false;
    Engine::World* pWorld = Engine::GameInstance::Instance().GetWorld();
    return pWorld != nullptr && pWorld == Engine::World::Instance() && pWorld->GetContext().worldType == Engine::WorldType::Lobby;
}

void BM_MainJobSteadyFrame(benchmark::State& state) {
    static bool s_bLaunched = false;
    if (!s_bLaunched) {
        s_bLaunched = true;
        const std::filesystem::path package = MORVANE_BENCH_PACKAGE;
        const std::filesystem::path persistent = std::filesystem::temp_directory_path() / "morvane-bench-mainjob";
        std::filesystem::remove_all(persistent);
        std::filesystem::create_directories(persistent);
        Platform::Debug::SetStderrLevel(Platform::ILogSink::Error);
        Platform::Application::SetDataPath(package.string());
        Platform::Application::SetPersistentDataPath(persistent.string());
        Platform::Application::SetPlatform(Platform::RuntimePlatform::LinuxPlayer);
        std::optional<std::string> version;
        if (std::ifstream in(package / "version.txt", std::ios::binary); in) {
            std::ostringstream ss;
            ss << in.rdbuf();
            version = ss.str();
        }
        Platform::SceneObject* pEntry = Platform::SceneObject::Create("EngineLauncher");
        pEntry->AddComponent<Engine::EngineLauncher>(version);
        for (int i = 0; i < 2000 && !InLobbyWorld(); ++i) Platform::FrameDriver::Frame(kFrame);
        // Past the lobby's own start-up work.
        for (int i = 0; i < 300; ++i) Platform::FrameDriver::Frame(kFrame);
    }
    if (!InLobbyWorld()) {
        state.SkipWithError("the lobby world was never reached");
        return;
    }
    const uint64_t nBefore = BenchSupport::Allocations();
    for (auto _ : state) Platform::FrameDriver::Frame(kFrame);
    const double fPerFrame = static_cast<double>(BenchSupport::Allocations() - nBefore) / static_cast<double>(state.iterations());
    state.counters["allocs_per_frame"] = fPerFrame;
    std::printf("goal: 0 allocations per steady frame of the main job: %.3f (%s)\n", fPerFrame, fPerFrame == 0 ? "met" : "NOT MET");
}
BENCHMARK(BM_MainJobSteadyFrame)->Iterations(5000)->Repetitions(3)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
