// Aiming indicators with their blocked-zone masks on a 64 x 64 battle grid (a tenth walls):
// one indicator tick (placement, terrain search, mask rebuild and upload) per iteration, for
// the arrow in NORMAL and INDEPENDENT mode and for the sector. An indicator ticks every frame
// while a skill joystick is held, so each figure is printed beside the rate that keeps one tick
// under 1 % of a 60 Hz frame. allocs_per_tick counts heap allocations inside the tick (the
// terrain's found set and the engine stand-in's mesh upload record allocate; the mask itself
// reuses its arrays).
#include <array>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "util/alloc/AllocationCount.h"
#include "actors/LineSkillIndicator.h"
#include "actors/Player.h"
#include "actors/SkillIndicatorSector.h"
#include "actors/Vehicle.h"
#include "config/ConfigActors.h"
#include "config/ConfigFileSource.h"
#include "config/ConfigMap.h"
#include "net/BattleConnection.h"
#include "net/NetSystem.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Shader.h"
#include "world/GamePlayerState.h"
#include "world/MapFiles.h"
#include "world/Terrain.h"
#include "world/World.h"


namespace {

class TableSource : public Engine::IConfigFileSource {
public:
    bool ReadFileAllBytes(const std::string& strResPath, std::vector<uint8_t>& bytes) override {
        if (strResPath == "Configs/ConfigActors.bin") {
            Config::ConfigActors t;
            Config::ConfigActorsUnit u;
            u.Id = 1001;
            u.Model = "Character/Mount";
            u.ActorType = 2;
            t.Data().Set(u.Id, u);
            bytes = t.ToBytes();
            return true;
        }
        if (strResPath != "Configs/ConfigMap.bin") return false;
        Config::ConfigMap t;
        Config::ConfigMapUnit u;
        u.Id = 0x41;
        u.Path = {"wall"};
        t.Data().Set(u.Id, u);
        bytes = t.ToBytes();
        return true;
    }
};

constexpr int kSide = 64;

struct Scene {
    Scene() {
        Engine::ConfigFileSource::Set(std::make_shared<TableSource>());
        Engine::WorldContext ctx;
        ctx.worldType = Engine::WorldType::Battle;
        world = std::make_unique<Engine::World>(ctx);
        world->SetModelRequester([](int, const std::string& strName, int, Engine::ModelLoadDone fnDone) {
            auto pTemplate = Platform::SceneObject::CreateTemplate(strName);
            pTemplate->AddComponent<Platform::Renderer>(std::make_shared<Platform::Material>(strName, Platform::Shader::Fallback()));
            fnDone(pTemplate);
        });
        world->InitWorld();
        auto pConn = std::make_unique<NetDriver::BattleConnection>(world.get());
        NetDriver::BattleConnection* pBattle = pConn.get();
        world->GetNetSystem()->SetBattleConnectionForTest(std::move(pConn));
        world->SetTerrain(std::make_unique<Engine::Terrain>(world.get()));
        Engine::Terrain* pTerrain = world->GetTerrain();
        pTerrain->SetAssetRequester([](int, const std::string&, Engine::Terrain::AssetDone) {});
        Engine::MapFiles::Mask mask;
        mask.width = mask.height = kSide;
        mask.rtX = mask.rtY = static_cast<float>(kSide);
        mask.tileSize = 1;
        std::mt19937 rng(42);
        std::uniform_int_distribution<int> pick(0, 99);
        mask.cells.resize(kSide * kSide);
        for (uint8_t& c : mask.cells) c = pick(rng) < 10 ? 0x41 : 0;
        pTerrain->LoadMask(Engine::MapFiles::WriteMask(mask));

        Engine::Player* pPlayer = pBattle->CreateActorChannel<Engine::Player>(7);
        pPlayer->Init<Engine::GamePlayerState>(100101, 1001, 0, 0, "bench");
        pPlayer->InitPawn<Engine::Vehicle>(Platform::Vector3(32.5f, 0, 32.5f), Platform::Quaternion::identity);
        pawn = pPlayer->GetPawn();
    }
    ~Scene() {
        world->Cleanup();
        world.reset();
        Engine::ConfigFileSource::Set(nullptr);
    }
    std::unique_ptr<Engine::World> world;
    Engine::Pawn* pawn = nullptr;
};

Scene& TheScene() {
    static Scene s_scene;
    return s_scene;
}

template <class T>
void RunTicks(benchmark::State& state, const char* szName, const Platform::Vector3& scale, int nMode) {
    Scene& s = TheScene();
    T* p = s.world->template SpawnActor<T>(szName, Platform::Vector3::zero, Platform::Quaternion::identity);
    p->SetScale(scale);
    p->SetParam(std::array{90.f});
    p->BlockByMapActor(nMode);
    float fAngle = 0;
    long nAllocs = 0;
    for (auto _ : state) {
        fAngle += 7.f;  // a turning stick: a new direction every frame
        p->SetRotation(Platform::Quaternion::AngleAxis(fAngle, Platform::Vector3::up));
        const uint64_t nBefore = Util::AllocationCount::AllThreads();
        p->Tick(0.016f);
        nAllocs += static_cast<long>(Util::AllocationCount::AllThreads() - nBefore);
    }
    p->EndFX();
    state.counters["ticks_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["goal_ticks_per_s"] = 6000;  // one tick under 1 % of a 16.7 ms frame
    state.counters["allocs_per_tick"] =
        state.iterations() ? static_cast<double>(nAllocs) / static_cast<double>(state.iterations()) : 0;
}

void BM_ArrowNormal(benchmark::State& state) {
    RunTicks<Engine::LineSkillIndicator>(state, "SkillInput/Indicator/ArrowIndicator", Platform::Vector3(1, 1, 12), 1);
}
BENCHMARK(BM_ArrowNormal);

void BM_ArrowIndependent(benchmark::State& state) {
    RunTicks<Engine::LineSkillIndicator>(state, "SkillInput/Indicator/ArrowIndicator", Platform::Vector3(2, 1, 12), 2);
}
BENCHMARK(BM_ArrowIndependent);

void BM_Sector(benchmark::State& state) {
    RunTicks<Engine::SkillIndicatorSector>(state, "SkillInput/Indicator/SectorialIndicator_60", Platform::Vector3(6, 6, 6), 1);
}
BENCHMARK(BM_Sector);

}  // namespace

BENCHMARK_MAIN();
