// What one memory read costs on this machine when it depends on the one before (a walk of a random
// cycle through a block of the given size), beside one step of a dependent arithmetic chain. The
// frame figures of the other benchmarks are read against these: a frame that reads its actors
// from all over the heap pays the read cost of the largest block its data spreads over, and on a
// shared virtual machine that cost can be many times what the same processor shows alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

namespace {

void BM_DependentRead(benchmark::State& state) {
    const size_t nSlots = static_cast<size_t>(state.range(0)) / sizeof(uint32_t);
    // One random cycle through every slot (Sattolo), so each read's address comes from the last.
    std::vector<uint32_t> next(nSlots);
    std::iota(next.begin(), next.end(), 0u);
    std::mt19937 rng(7);
    for (size_t i = nSlots - 1; i > 0; --i) std::swap(next[i], next[rng() % i]);
    constexpr int kReads = 1 << 16;
    uint32_t at = 0;
    for (auto _ : state) {
        for (int i = 0; i < kReads; ++i) at = next[at];
        benchmark::DoNotOptimize(at);
    }
    state.counters["ns_per_read"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kReads, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DependentRead)->Arg(16 << 10)->Arg(256 << 10)->Arg(4 << 20)->Arg(64 << 20)->Unit(benchmark::kMicrosecond);

void BM_DependentArithmetic(benchmark::State& state) {
    constexpr int kSteps = 1 << 16;
    uint64_t x = 1;
    for (auto _ : state) {
        for (int i = 0; i < kSteps; ++i) x = x * 6364136223846793005ull + 1442695040888963407ull;
        benchmark::DoNotOptimize(x);
    }
    state.counters["ns_per_step"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kSteps, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DependentArithmetic)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
