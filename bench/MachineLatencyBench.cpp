// What one memory read costs on this machine when it depends on the one before (a walk of a random
// cycle through a block of the given size), beside one step of a dependent arithmetic chain. The
// frame figures of the other benchmarks are read against these: a frame that reads its actors
// from all over the heap pays the read cost of the largest block its data spreads over, and on a
// shared virtual machine that cost can be many times what the same processor shows alone.
// BM_BlockReadAfterPause reads a block the way a frame reads its data, once per line, each time
// after the program's wait for its next frame (arg 2: the wait in us; 0 reads back to back): what
// the frame figures pay, on this machine, for data and code left alone for one frame period.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <numeric>
#include <random>
#include <thread>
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

void BM_BlockReadAfterPause(benchmark::State& state) {
    constexpr size_t kLine = 64;
    const size_t nLines = static_cast<size_t>(state.range(0)) / kLine;
    const auto pause = std::chrono::microseconds(state.range(1));
    // One random cycle through the block's lines (Sattolo): a walk reads every line once.
    std::vector<uint32_t> order(nLines);
    std::iota(order.begin(), order.end(), 0u);
    std::mt19937 rng(7);
    for (size_t i = nLines - 1; i > 0; --i) std::swap(order[i], order[rng() % i]);
    constexpr size_t kSlotsPerLine = kLine / sizeof(uint32_t);
    std::vector<uint32_t> next(nLines * kSlotsPerLine);
    for (size_t i = 0; i < nLines; ++i) next[order[i] * kSlotsPerLine] = order[(i + 1) % nLines] * kSlotsPerLine;
    uint32_t at = 0;
    auto last = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (pause.count() > 0) {
            std::this_thread::sleep_until(last + pause);
            last = std::chrono::steady_clock::now();
        }
        const auto t0 = std::chrono::steady_clock::now();
        for (size_t i = 0; i < nLines; ++i) at = next[at];
        benchmark::DoNotOptimize(at);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    state.counters["ns_per_line"] = benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(nLines),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BlockReadAfterPause)
    ->ArgsProduct({{32 << 10, 256 << 10}, {0, 16667}})
    ->Iterations(240)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
