// World tick cost with many registered actors, and pooled spawn/destroy cycles on top.
// Allocations are counted at malloc level: a steady frame should make none.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "util/alloc/AllocationCount.h"
#include "actors/Actor.h"
#include "world/World.h"


namespace {

using Engine::Actor;
using Engine::TickType;

// The tick bodies do one float operation each, so the measured time is mostly what the world
// spends reaching the actors.
class EveryFrameActor : public Actor {
public:
    EveryFrameActor() { tickFunction.TickType = TickType::Tick_EveryFrame; }
    void Tick(float f) override { fSum += f; }
    void TickSlow(float f) override { fSum += f; }
    void LateTick(float f) override { fSum -= f; }
    float fSum = 0;
};

class IntervalActor : public Actor {
public:
    IntervalActor() { tickFunction.TickType = TickType::Tick_Interval; }
    void TickSlow(float f) override { fSum += f; }
    float fSum = 0;
};

struct Scene {
    // The context is filled in by a lambda because the world takes it at construction and cannot
    // wait for the constructor body.
    explicit Scene(int nActors) : world([] {
          Engine::WorldContext ctx;
          ctx.worldType = Engine::WorldType::Battle;
          return ctx;
      }()) {
        for (int i = 0; i < nActors; ++i) {
            // 16 is even, so a name's number has the same parity as i and each name stays with one
            // class: actor 17 is "actor1", an IntervalActor, like actor 1.
            const std::string strName = "actor" + std::to_string(i % 16);
            if (i % 2 == 0) {
                actors.push_back(world.SpawnActor<EveryFrameActor>(strName, Platform::Vector3(), Platform::Quaternion::identity));
            } else {
                actors.push_back(world.SpawnActor<IntervalActor>(strName, Platform::Vector3(), Platform::Quaternion::identity));
            }
        }
    }
    Engine::World world;
    // Slot i must stay with the class its parity chose, since the pool benchmark respawns by the
    // same test.
    std::vector<Actor*> actors;
};

void ReportPerFrame(benchmark::State& state, int nActors, uint64_t nAllocations) {
    const double nFrames = static_cast<double>(state.iterations());
    state.counters["actors"] = nActors;
    // Inverting the rate gives seconds per actor and frame: 1000 actors in a 20 us frame give
    // 2e-8, which the console prints as 20n.
    state.counters["ns_per_actor"] =
        benchmark::Counter(nFrames * nActors, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_frame"] = nFrames > 0 ? static_cast<double>(nAllocations) / nFrames : 0;
}

void BM_WorldTick(benchmark::State& state) {
    const int nActors = static_cast<int>(state.range(0));
    Scene scene(nActors);
    scene.world.Tick(1.0f / 60);  // warm up: first frame
    const uint64_t nBefore = Util::AllocationCount::AllThreads();
    for (auto _ : state) scene.world.Tick(1.0f / 60);
    // The count is read as an argument, before the counters are filled in, so their own
    // allocations stay out of the difference.
    ReportPerFrame(state, nActors, Util::AllocationCount::AllThreads() - nBefore);
}
BENCHMARK(BM_WorldTick)->Arg(1000)->Arg(10000);

// Each frame a tenth of the actors go back to the pool and are spawned again by class and name.
void BM_WorldTickWithPoolCycles(benchmark::State& state) {
    const int nActors = static_cast<int>(state.range(0));
    Scene scene(nActors);
    const int nCycle = nActors / 10;
    auto Cycle = [&] {
        // All destroys come before the first spawn, so the pool has taken back the whole tenth,
        // 100 of 1000, when respawning starts.
        for (int i = 0; i < nCycle; ++i) scene.world.DestroyActor(scene.actors[i]);
        for (int i = 0; i < nCycle; ++i) {
            // The name is read after DestroyActor, so this relies on a pooled actor staying alive
            // with its name.
            const std::string& strName = scene.actors[i]->GetName();
            // The casts give both branches one type, as neither actor class converts to the other.
            scene.actors[i] = i % 2 == 0
                ? static_cast<Actor*>(scene.world.SpawnActor<EveryFrameActor>(strName, Platform::Vector3(), Platform::Quaternion::identity))
                : static_cast<Actor*>(scene.world.SpawnActor<IntervalActor>(strName, Platform::Vector3(), Platform::Quaternion::identity));
        }
        scene.world.Tick(1.0f / 60);
    };
    Cycle();  // warm up: the pool's inner tables exist from now on
    const uint64_t nBefore = Util::AllocationCount::AllThreads();
    for (auto _ : state) Cycle();
    ReportPerFrame(state, nActors, Util::AllocationCount::AllThreads() - nBefore);
    if (scene.world.GetActorCount() != static_cast<size_t>(nActors)) state.SkipWithError("the pool made new actors");
}
BENCHMARK(BM_WorldTickWithPoolCycles)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
