// Throughput of the containers on the receive path and the per-frame lists.
#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "util/FName.h"
#include "util/SimpleCircularBuffer.h"
#include "util/TPooledList.h"
#include "util/TPooledValueList.h"
#include "util/ThreadSafeQueue_SPSC.h"

namespace {

// One producer thread feeding the consumer (this thread) through a queue of the size the
// connection event handlers use. Reports items per second end to end.
void BM_SpscTwoThreads(benchmark::State& state) {
    const int nCapacity = static_cast<int>(state.range(0));
    constexpr int kBatch = 1 << 16;
    Util::ThreadSafeQueue_SPSC<void*> q(nCapacity);
    int64_t nItems = 0;
    for (auto _ : state) {
        std::thread producer([&q] {
            for (int i = 0; i < kBatch; ++i)
                while (!q.TryEnqueue(reinterpret_cast<void*>(static_cast<uintptr_t>(i + 1)))) {
                }
        });
        void* p = nullptr;
        for (int nGot = 0; nGot < kBatch;)
            if (q.TryDequeue(p)) ++nGot;
        producer.join();
        benchmark::DoNotOptimize(p);
        nItems += kBatch;
    }
    state.SetItemsProcessed(nItems);
}
BENCHMARK(BM_SpscTwoThreads)->Arg(512)->Arg(8)->UseRealTime();

// Same-thread enqueue plus dequeue: the cost of the atomics alone.
void BM_SpscSameThread(benchmark::State& state) {
    Util::ThreadSafeQueue_SPSC<void*> q(512);
    void* p = nullptr;
    for (auto _ : state) {
        q.TryEnqueue(&q);
        q.TryDequeue(p);
        benchmark::DoNotOptimize(p);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SpscSameThread);

struct Actor {
    int nId = 0;
};

// Adding n actors and removing them again in an order that hits the middle of the list, as
// tick registrations do.
void BM_PooledListAddRemove(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<Actor> actors(static_cast<size_t>(n));
    Util::TPooledList<Actor*> list;
    for (auto _ : state) {
        for (Actor& a : actors) list.Add(&a);
        for (int i = 0; i < n; i += 2) list.Remove(&actors[static_cast<size_t>(i)]);
        while (list.size() > 0) list.RemoveAt(list.size() / 2);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PooledListAddRemove)->Arg(16)->Arg(128)->Arg(1024);

void BM_PooledValueListAddRemoveAt(benchmark::State& state) {
    Util::TPooledValueList<int> list(32, -1);
    for (auto _ : state) {
        for (int i = 0; i < 32; ++i) list.Add(i);
        while (list.size() > 0) list.RemoveAt(0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 32);
}
BENCHMARK(BM_PooledValueListAddRemoveAt);

void BM_RingEnqueueDequeue(benchmark::State& state) {
    Util::SimpleCircularBuffer<void*> ring(128);
    void* p = nullptr;
    for (auto _ : state) {
        for (int i = 0; i < 64; ++i) ring.Enqueue(&ring);
        while (ring.TryDequeue(p)) benchmark::DoNotOptimize(p);
    }
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_RingEnqueueDequeue);

// Building a name from text: hash plus table lookup. Names repeat (the same effect and skill
// names come back every cast), so the table hit is the common case. The second case cycles
// through 4096 names: the first pass registers them, later passes hit a larger table.
void BM_FNameKnown(benchmark::State& state) {
    const std::string strName = "Effect_Skill_Fire_Explosion_01";
    for (auto _ : state) benchmark::DoNotOptimize(Util::FName(strName).hashCode);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FNameKnown);

void BM_FNameManyNames(benchmark::State& state) {
    std::vector<std::string> names;
    for (int i = 0; i < 4096; ++i) names.push_back("bench_name_" + std::to_string(i));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Util::FName(names[i]).hashCode);
        i = (i + 1) & 4095;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FNameManyNames);

}  // namespace

BENCHMARK_MAIN();
