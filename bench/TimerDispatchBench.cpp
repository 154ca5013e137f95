// Per-frame cost of the game-time timers (effects arm one each) and of event dispatch.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "core/EventDispatcher.h"
#include "core/TimerManager.h"

namespace {

// N pending timers, one frame step each iteration, none due: the cost every frame pays.
void BM_TimerTickPending(benchmark::State& state) {
    Engine::TimerManager timers;
    int nSink = 0;
    for (int64_t i = 0; i < state.range(0); ++i)
        timers.SetTimer(1e9f, Engine::Act<>::Keyed(nullptr, static_cast<uint64_t>(i), [&nSink] { ++nSink; }));
    for (auto _ : state) timers.Tick(0.016f);
    benchmark::DoNotOptimize(nSink);
}
BENCHMARK(BM_TimerTickPending)->Arg(16)->Arg(256)->Arg(4096);

// N timers armed and all fired in one tick (a burst of effects ending together).
void BM_TimerArmAndFireAll(benchmark::State& state) {
    Engine::TimerManager timers;
    int nSink = 0;
    for (auto _ : state) {
        for (int64_t i = 0; i < state.range(0); ++i)
            timers.SetTimer(0.f, Engine::Act<>::Keyed(nullptr, static_cast<uint64_t>(i), [&nSink] { ++nSink; }));
        timers.Tick(0.016f);
    }
    benchmark::DoNotOptimize(nSink);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TimerArmAndFireAll)->Arg(16)->Arg(256)->Arg(4096);

struct Listener {
    int64_t nSum = 0;
    void On(int64_t a, int64_t b) { nSum += a + b; }
};

void BM_DispatchTwoInt64(benchmark::State& state) {
    Engine::EventDispatcher disp;
    Listener l[4];
    for (auto& x : l) disp.Regist(309, Engine::Act<int64_t, int64_t>::Bind(&x, &Listener::On));
    int64_t n = 0;
    for (auto _ : state) disp.DispatchEvent<int64_t, int64_t>(309, ++n, 1);
    benchmark::DoNotOptimize(l[0].nSum);
}
BENCHMARK(BM_DispatchTwoInt64);

}  // namespace

BENCHMARK_MAIN();
