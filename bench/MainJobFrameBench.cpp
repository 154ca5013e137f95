// The main job's steady frames: the client launched on the demo package as `morvane` runs it,
// brought to the lobby world, then one engine frame per iteration with every allocation counted
// through a replaced global operator new (the whole frame, not just the world tick).
// Goal: 0 allocations per steady frame.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "platform/engine/FrameDriver.h"
#include "support/AllocationCount.h"
#include "support/DemoLaunch.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

void BM_MainJobSteadyFrame(benchmark::State& state) {
    static bool s_bLaunched = false;
    if (!s_bLaunched) {
        s_bLaunched = true;
        BenchSupport::LaunchDemoToLobby("morvane-bench-mainjob", Platform::RuntimePlatform::LinuxPlayer, kFrame);
        // Past the lobby's own start-up work.
        for (int i = 0; i < 300; ++i) Platform::FrameDriver::Frame(kFrame);
    }
    if (!BenchSupport::InLobbyWorld()) {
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

int main(int argc, char** argv) { return BenchSupport::RunBenchmarksAndQuit(argc, argv); }
