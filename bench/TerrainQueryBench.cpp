// Terrain queries on a 256 x 256 battle grid (a tenth walls, some water, grass and gadgets):
// circle, line (single and band) and sector searches per second, and a whole-grid RecalcSDF.
// The line search runs every frame while a line indicator aims and the sector search while a
// sector indicator aims, so each figure is printed beside the rate that keeps one query per
// frame under 1 % of a 60 Hz frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "config/ConfigFileSource.h"
#include "config/ConfigMap.h"
#include "platform/engine/Vector3.h"
#include "world/MapFiles.h"
#include "world/Terrain.h"
#include "world/World.h"

namespace {

class TableSource : public Engine::IConfigFileSource {
public:
    bool ReadFileAllBytes(const std::string& strResPath, std::vector<uint8_t>& bytes) override {
        if (strResPath != "Configs/ConfigMap.bin") return false;
        Config::ConfigMap t;
        for (int nId : {0x41, 0x61, 0x71}) {
            Config::ConfigMapUnit u;
            u.Id = nId;
            u.Path = {"e" + std::to_string(nId)};
            t.Data().Set(nId, u);
        }
        Config::ConfigMapUnit water;
        water.Id = 0x51;
        water.Path = {"f", "o", "m", "i"};
        t.Data().Set(0x51, water);
        bytes = t.ToBytes();
        return true;
    }
};

constexpr int kSide = 256;

struct Map {
    Map() : world([] {
          Engine::WorldContext ctx;
          ctx.worldType = Engine::WorldType::Battle;
          return ctx;
      }()) {
        Engine::ConfigFileSource::Set(std::make_shared<TableSource>());
        world.SetModelRequester([](int, const std::string&, int, Engine::ModelLoadDone fnDone) { fnDone(nullptr); });
        world.SetTerrain(std::make_unique<Engine::Terrain>(&world));
        terrain = world.GetTerrain();
        terrain->SetAssetRequester([](int, const std::string&, Engine::Terrain::AssetDone) {});
        Engine::MapFiles::Mask mask;
        mask.width = mask.height = kSide;
        mask.rtX = mask.rtY = static_cast<float>(kSide);
        mask.tileSize = 1;
        std::mt19937 rng(42);
        std::uniform_int_distribution<int> pick(0, 99);
        mask.cells.resize(kSide * kSide);
        for (uint8_t& c : mask.cells) {
            const int n = pick(rng);
            c = n < 10 ? 0x41 : n < 13 ? 0x51 : n < 18 ? 0x61 : n < 20 ? 0x71 : 0;
        }
        terrain->LoadMask(Engine::MapFiles::WriteMask(mask));
        std::uniform_real_distribution<float> pos(8.f, kSide - 8.f), ang(0.f, 6.2831853f);
        for (int i = 0; i < 1024; ++i) {
            const float a = ang(rng);
            points.emplace_back(pos(rng), 0.f, pos(rng));
            dirs.emplace_back(std::cos(a), 0.f, std::sin(a));
        }
    }
    ~Map() { Engine::ConfigFileSource::Set(nullptr); }
    Engine::World world;
    Engine::Terrain* terrain = nullptr;
    std::vector<Platform::Vector3> points, dirs;
};

Map& TheMap() {
    static Map s_map;
    return s_map;
}

void Report(benchmark::State& state) {
    state.counters["queries_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // Goal: one query per frame is a small part of a 60 Hz frame: at least 6,000 queries a
    // second (under 1 % of 16.7 ms each).
    state.counters["goal_queries_per_s"] = 6000;
}

void BM_CircleQuery(benchmark::State& state) {
    Map& m = TheMap();
    size_t i = 0;
    for (auto _ : state) {
        const auto& lst = m.terrain->GetCanBlockBulletMapActor(m.points[i++ & 1023], 3.0f);
        benchmark::DoNotOptimize(lst);
    }
    Report(state);
}
BENCHMARK(BM_CircleQuery);

void BM_LineQuery(benchmark::State& state) {
    Map& m = TheMap();
    const int nMode = static_cast<int>(state.range(0));
    size_t i = 0;
    for (auto _ : state) {
        const size_t k = i++ & 1023;
        m.terrain->FindMapActorsByLine(m.points[k], m.dirs[k], 12.f, 2.f, nMode);
        benchmark::DoNotOptimize(m.terrain->FoundActors().size());
    }
    Report(state);
}
BENCHMARK(BM_LineQuery)->Arg(1)->Arg(2)->ArgName("mode");

void BM_SectorQuery(benchmark::State& state) {
    Map& m = TheMap();
    size_t i = 0;
    for (auto _ : state) {
        const size_t k = i++ & 1023;
        m.terrain->FindMapActorsBySector(m.points[k], m.dirs[k], 1.5707964f, 10.f);
        benchmark::DoNotOptimize(m.terrain->FoundActors().size());
    }
    Report(state);
}
BENCHMARK(BM_SectorQuery);

void BM_RecalcSDF(benchmark::State& state) {
    Map& m = TheMap();
    for (auto _ : state) {
        m.terrain->RecalcSDF();
        benchmark::DoNotOptimize(m.terrain->SDF().data());
    }
    state.counters["cells"] = kSide * kSide;
}
BENCHMARK(BM_RecalcSDF)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
