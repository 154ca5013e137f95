// The per-frame cost of a battle's live effects: 200 of them (projectiles in flight, links
// stretched between two pawns, timed effects with a locked rotation and a lifetime timer whose
// assets scroll and fade), ticked as the game does (timers, actors, late tick). Allocations are
// counted at malloc level: a steady battle should make none per frame.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "util/alloc/AllocationCount.h"
#include "actors/FxActor.h"
#include "actors/FxBehaviours.h"
#include "actors/LinkFxActor.h"
#include "actors/PlayerPawn.h"
#include "actors/ProjectFxActor.h"
#include "config/ConfigSkilleffects.h"
#include "core/TimerManager.h"
#include "platform/engine/FrameDriver.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Shader.h"
#include "platform/engine/Time.h"
#include "world/World.h"


namespace {

using Platform::Quaternion;
using Platform::Vector3;

constexpr int kProjectiles = 80;
constexpr int kLinks = 60;
constexpr int kTimed = 60;
constexpr int kEffects = kProjectiles + kLinks + kTimed;
constexpr float kFrame = 1.0f / 60;

// An effect asset: a renderer with a tinted material, a texture scroller and an alpha curve.
std::shared_ptr<Platform::SceneObject> EffectTemplate(const std::string& strName) {
    auto pModel = Platform::SceneObject::CreateTemplate(strName);
    auto pMaterial = std::make_shared<Platform::Material>(strName, Platform::Shader::Fallback());
    pMaterial->SetColor("_TintColor", Platform::Color(1, 1, 1, 1));
    pModel->AddComponent<Platform::Renderer>(pMaterial);
    pModel->AddComponent<Engine::UVAnimation>()->xspeed = 0.5f;
    pModel->AddComponent<Engine::AlphaAnimationController>();
    Platform::SceneObject::Create("dummy_middle_0", pModel->transform());
    return pModel;
}

struct Battle {
    Battle() : world([] {
          Engine::WorldContext ctx;
          ctx.worldType = Engine::WorldType::Battle;
          return ctx;
      }()) {
        Platform::FrameDriver::ResetForTest();
        // Every model is at hand at once, as after the battle's preload.
        world.SetModelRequester([this](int, const std::string& strName, int, Engine::ModelLoadDone fnDone) {
            auto& pTemplate = templates[strName];
            if (!pTemplate) pTemplate = EffectTemplate(strName);
            fnDone(pTemplate);
        });
        world.SetTimerManager(&timers);
        world.InitWorld();
        pA = world.SpawnActor<Engine::PlayerPawn>("pawn/a", Vector3(0, 0, 0), Quaternion::identity);
        pB = world.SpawnActor<Engine::PlayerPawn>("pawn/b", Vector3(8, 0, 3), Quaternion::identity);

        projectile.Type = 1;
        projectile.Path = "effect/arrow";
        projectile.Size = 100;
        projectile.Speed = 1;   // 0.01 units a second: in flight for the whole run
        projectile.Time = 0;
        timed.Path = "effect/aura";
        timed.Size = 150;
        timed.Time = 3600 * 1000;  // an hour: armed, never due during the run
        timed.AttchLockRot = 1;

        for (int i = 0; i < kProjectiles; ++i) {
            auto* p = world.SpawnActor<Engine::ProjectFxActor>(projectile.Path, Vector3(float(i), 1, 0), Quaternion::identity);
            p->Init(nullptr, Vector3(float(i), 0, 1e6f), &projectile);
        }
        for (int i = 0; i < kLinks; ++i) {
            auto* p = world.SpawnActor<Engine::LinkFxActor>("effect/beam", Vector3(float(i), 0, 0), Quaternion::identity);
            p->Init(i % 2 == 0 ? pA : pB, Vector3(float(i), 0, -2), 0, 0, 1);
        }
        for (int i = 0; i < kTimed; ++i) {
            auto* p = world.SpawnActor<Engine::FxActor>(timed.Path, Vector3(0, 0, float(i)), Quaternion::Euler(0, float(i), 0));
            p->InitByConfig(&timed);
            timedFx.push_back(p);
            alpha.push_back(p->gameObj()->GetComponent<Engine::AlphaAnimationController>());
        }
    }
    ~Battle() {
        world.Cleanup();
        Platform::FrameDriver::ResetForTest();
    }
    // The game's own part of a frame: timers, the actors' ticks, the late ticks.
    void GameFrame() {
        Platform::Time::AdvanceFrame(kFrame);
        timers.Tick(kFrame);
        world.TickActors(kFrame);
        world.LateTickActors(kFrame);
        pB->SetLocation(pB->Position() + Vector3(0.001f, 0, 0));  // the links follow a walking pawn
    }
    // The curves of the timed effects' assets move on; the engine's loop runs the components.
    void EngineFrame() {
        fCurve = fCurve > 1.f ? 0.f : fCurve + 0.01f;
        for (auto* p : alpha) p->NowAlphaValue = fCurve;
        Platform::FrameDriver::Frame(0);
    }

    Engine::TimerManager timers;
    std::unordered_map<std::string, std::shared_ptr<Platform::SceneObject>> templates;
    Engine::World world;
    Engine::PlayerPawn* pA = nullptr;
    Engine::PlayerPawn* pB = nullptr;
    Config::ConfigSkilleffectsUnit projectile, timed;
    std::vector<Engine::FxActor*> timedFx;
    std::vector<Engine::AlphaAnimationController*> alpha;
    float fCurve = 0;

    int Ticking() const {
        int n = 0;
        for (Engine::Actor* p = world.GetTickList().Head; p != nullptr; p = p->tickFunction.Next) n += dynamic_cast<Engine::FxActor*>(p) != nullptr;
        return n;
    }
};

void Report(benchmark::State& state, uint64_t nAllocations) {
    const double nFrames = static_cast<double>(state.iterations());
    state.counters["effects"] = kEffects;
    state.counters["ns_per_effect"] =
        benchmark::Counter(nFrames * kEffects, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_frame"] = nFrames > 0 ? static_cast<double>(nAllocations) / nFrames : 0;
    state.counters["allocs_goal"] = 0;
}

// 200 live effects ticked per frame by the game (the engine's component loop is not run).
void BM_EffectsTick(benchmark::State& state) {
    Battle battle;
    battle.GameFrame();  // warm up
    const uint64_t nBefore = Util::AllocationCount::AllThreads();
    for (auto _ : state) battle.GameFrame();
    Report(state, Util::AllocationCount::AllThreads() - nBefore);
    if (battle.Ticking() != kEffects) state.SkipWithError("an effect ended during the run");
}
BENCHMARK(BM_EffectsTick);

// The same with the assets' behaviours (scroll, alpha curve) run by the engine stand-in's loop.
// Allocations are counted for the game's part only: the stand-in's loop collects its components
// into a fresh list every frame, which a device engine does not.
void BM_EffectsTickWithBehaviours(benchmark::State& state) {
    Battle battle;
    battle.GameFrame();
    battle.EngineFrame();
    uint64_t nGame = 0;
    for (auto _ : state) {
        const uint64_t n0 = Util::AllocationCount::AllThreads();
        battle.GameFrame();
        nGame += Util::AllocationCount::AllThreads() - n0;
        battle.EngineFrame();
    }
    Report(state, nGame);
}
BENCHMARK(BM_EffectsTickWithBehaviours);

// A steady battle's churn: each frame ten timed effects end and ten new ones come from the pool
// with their lifetime timers (the rest tick as above).
void BM_EffectsPoolChurn(benchmark::State& state) {
    Battle battle;
    size_t nNext = 0;
    auto Cycle = [&] {
        for (int i = 0; i < 10; ++i) {
            Engine::FxActor*& pFx = battle.timedFx[nNext];
            nNext = (nNext + 1) % battle.timedFx.size();
            pFx->EndFX();
            pFx = battle.world.SpawnActor<Engine::FxActor>(battle.timed.Path, Vector3::zero, Quaternion::identity);
            pFx->InitByConfig(&battle.timed);
        }
        battle.GameFrame();
    };
    for (size_t i = 0; i < battle.timedFx.size(); ++i) Cycle();  // warm up: every pooled slot used once
    const uint64_t nBefore = Util::AllocationCount::AllThreads();
    const size_t nActors = battle.world.GetActorCount();
    for (auto _ : state) Cycle();
    Report(state, Util::AllocationCount::AllThreads() - nBefore);
    if (battle.world.GetActorCount() != nActors) state.SkipWithError("the pool made new effects");
}
BENCHMARK(BM_EffectsPoolChurn);


}  // namespace

BENCHMARK_MAIN();
