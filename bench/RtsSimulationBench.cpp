// The battle simulation's costs: one logic step of a client with 10 movers on a map the size of
// a battle map (48 x 32 cells, walls and water about a tenth of it), and one A* search with
// smoothing across a 256 x 256 grid, once a maze of long walls and once open ground with short
// walls. Each prints its goal.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/bs/RtsPathFinder.h"
#include "platform/bs/RtsProtocol.h"
#include "platform/bs/RtsSimulation.h"

namespace {

// A bordered map of w x h cells; fill(x, y) gives the type of the inner cells.
template <class Fill>
std::vector<uint8_t> MapBytes(int w, int h, Fill fill) {
    RtsProto::MaskGrid g;
    g.rtX = static_cast<float>(w);
    g.rtY = static_cast<float>(h);
    g.cells.assign(static_cast<size_t>(w * h), 0);
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y) {
            const bool bBorder = x == 0 || y == 0 || x == w - 1 || y == h - 1;
            g.cells[static_cast<size_t>(x * h + y)] = bBorder ? 0x41 : fill(x, y);
        }
    }
    return RtsProto::WriteMask(g);
}

// Short wall pieces and ponds spread over the map, leaving lanes between them.
uint8_t BattleCell(int x, int y) {
    if (x % 8 == 4 && y % 6 < 3) return 0x41;
    if (x % 12 == 9 && y % 10 >= 6 && y % 10 < 8) return 0x51;
    if (x % 7 == 2 && y % 5 == 1) return 0x61;  // grass: walkable
    return 0;
}

void RtsUpdateTenMovers(benchmark::State& state) {
    const std::vector<uint8_t> mask = MapBytes(48, 32, BattleCell);
    RtsSim::RtsSimulation sim;
    sim.LoadMap(mask.data(), mask.size());
    RtsCallbacks cb;
    cb.frame = [](uint32_t f) { benchmark::DoNotOptimize(f); };
    cb.relation = [](uint32_t id, float x, float, float, float, uint32_t, float) { benchmark::DoNotOptimize(id + x); };
    cb.goal = [](uint32_t id, float, float, float, float, uint32_t) { benchmark::DoNotOptimize(id); };
    sim.SetBaseCallbacks(cb);
    sim.SetExtendCallbacks(cb);
    // Five walk by direction (turning now and then), five take goal moves across the map.
    for (uint32_t i = 0; i < 10; ++i) sim.Spawn(i + 1, 2.5f + static_cast<float>(i) * 4.0f, 2.5f + static_cast<float>(i % 3) * 9.0f, 0);
    uint64_t nStep = 0;
    for (auto _ : state) {
        if (nStep % 30 == 0) {
            for (uint32_t i = 0; i < 5; ++i) sim.GoForward(i + 1, static_cast<float>((nStep / 30 + i) % 8) * 0.785f, true);
            for (uint32_t i = 5; i < 10; ++i) {
                const auto m = sim.GetMover(i + 1);
                if (m && !m->onPath) sim.MoveTo(i + 1, m->pos.x < 24 ? 44.5f : 3.5f, m->pos.y < 16 ? 28.5f : 3.5f);
            }
        }
        sim.Update(RtsProto::kStepMs);  // exactly one logic step
        ++nStep;
    }
    state.SetLabel("48x32 map, 10 movers; goal: under 100 us per step");
}
BENCHMARK(RtsUpdateTenMovers)->Unit(benchmark::kMicrosecond);

// One A* corner to corner across a 256 x 256 grid per iteration.
void FindPathAcross(benchmark::State& state, const std::vector<uint8_t>& mask, const char* szLabel) {
    RtsSim::RtsGrid grid;
    grid.Load(*RtsProto::ParseMask(mask.data(), mask.size()));
    RtsSim::RtsPathFinder finder;
    std::vector<RtsSim::Vec2> path;
    for (auto _ : state) {
        const bool bFound = finder.FindPath(grid, {1.5f, 1.5f}, {254.5f, 254.5f}, RtsProto::kMoverRadius, path);
        benchmark::DoNotOptimize(bFound);
        if (!bFound) state.SkipWithError("no path across the grid");
    }
    state.counters["expanded"] = finder.LastExpanded();
    state.counters["legs"] = static_cast<double>(path.size());
    state.SetLabel(szLabel);
}

void AStarAcross256(benchmark::State& state) {
    // Long walls every 16 columns with a gap at alternating ends: the path snakes across.
    const std::vector<uint8_t> mask = MapBytes(256, 256, [](int x, int y) -> uint8_t {
        if (x % 16 != 8) return 0;
        const bool bGapAtTop = (x / 16) % 2 == 0;
        return (bGapAtTop ? y < 248 : y > 8) ? 0x41 : 0;
    });
    FindPathAcross(state, mask, "256x256 maze, corner to corner; goal: under 16 ms (one frame at 60 fps)");
}
BENCHMARK(AStarAcross256)->Unit(benchmark::kMillisecond);

void AStarAcross256Open(benchmark::State& state) {
    // Open ground with short walls and ponds, as on a battle map, corner to corner.
    FindPathAcross(state, MapBytes(256, 256, BattleCell), "256x256 open map, corner to corner; goal: under 16 ms (one frame at 60 fps)");
}
BENCHMARK(AStarAcross256Open)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
