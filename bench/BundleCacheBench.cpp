// What a frame pays for bundle work: parsing a bundle image, taking an asset out of it, the
// cache lookup every load starts with, and one frame of the scene loop with many components.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/engine/AssetBundle.h"
#include "platform/engine/BundleWriter.h"
#include "platform/engine/FrameDriver.h"
#include "platform/engine/SceneObject.h"
#include "resources/AssetBundleCache.h"
#include "resources/AssetBundleInfo.h"

namespace {

// Times four costs on inputs built before the timed loops. The parse and load cases share this
// helper, which packs nAssets small prefabs named Model0 upwards into one image for
// AssetBundle::Parse. The cache and frame cases work on state shared by the whole process, so both
// clear it before and after their runs; otherwise one size's entries would weigh on the next.
std::vector<uint8_t> MakeImage(int nAssets) {
    Platform::BundleWriter writer("bench.bin");
    for (int i = 0; i < nAssets; ++i)
        writer.AddPrefab("Model" + std::to_string(i),
                         R"({"name":"M","position":[1,2,3],"components":[{"type":"Animator"}],"children":[{"name":"Body"}]})");
    return writer.Build();
}

void BM_ParseBundle(benchmark::State& state) {
    const auto image = MakeImage(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::string strError;
        benchmark::DoNotOptimize(Platform::AssetBundle::Parse(image, strError));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * image.size()));
}
BENCHMARK(BM_ParseBundle)->Arg(8)->Arg(256);

void BM_LoadPrefabAsset(benchmark::State& state) {
    const auto image = MakeImage(64);
    std::string strError;
    for (auto _ : state) {
        // Each pass loads from a newly parsed bundle, so nothing an earlier load left in it can
        // shorten this one; the pause keeps the parse out of the figure.
        state.PauseTiming();
        auto pBundle = Platform::AssetBundle::Parse(image, strError);
        state.ResumeTiming();
        benchmark::DoNotOptimize(pBundle->LoadAsset("Model63"));
    }
}
BENCHMARK(BM_LoadPrefabAsset);

void BM_CacheLookup(benchmark::State& state) {
    Engine::AssetBundleCache::ClearForTest();
    for (int i = 0; i < state.range(0); ++i) {
        const std::string strName = "character/hero" + std::to_string(i) + ".bin";
        Engine::AssetBundleCache::SetBundleCache(strName, std::make_shared<Engine::AssetBundleInfo>(nullptr, strName));
    }
    // The probe is a name from the middle of those just stored, so the lookup hits: with 64
    // entries it is hero32, with 2048 hero1024. Building it here keeps the string work untimed.
    const std::string strProbe = "character/hero" + std::to_string(state.range(0) / 2) + ".bin";
    for (auto _ : state) benchmark::DoNotOptimize(Engine::AssetBundleCache::GetBundleCache(strProbe));
    Engine::AssetBundleCache::ClearForTest();
}
BENCHMARK(BM_CacheLookup)->Arg(64)->Arg(2048);

class Spin : public Platform::Component {
protected:
    // Does next to nothing, so the time is mainly the loop's own cost of reaching each component;
    // DoNotOptimize keeps the increment from being dropped.
    void Update() override { benchmark::DoNotOptimize(++m_n); }
    int m_n = 0;
};

void BM_FrameWithComponents(benchmark::State& state) {
    Platform::FrameDriver::ResetForTest();
    for (int i = 0; i < state.range(0); ++i) Platform::SceneObject::Create("O")->AddComponent<Spin>();
    for (auto _ : state) Platform::FrameDriver::Frame(1.f / 60.f);
    Platform::FrameDriver::ResetForTest();
}
BENCHMARK(BM_FrameWithComponents)->Arg(100)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
