// The frame budget of a battle: ten participants (five against five) on the demo package, each
// casting every 2 s with its skill's effects and a timed state live, the battle simulation moving
// everyone, at 60 fps fixed frame time, headless and in process (no network). One iteration is
// one whole engine frame. Reported: median CPU time per frame (the aggregate of the repetitions),
// heap allocations per frame after the warm-up (a replaced global operator new; the client's,
// with the stand-in server's apart) and the peak RSS of the process.
// Goals: at most 0.5 ms per frame, 0 allocations per steady frame, at most 64 MB RSS.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "actors/Controller.h"
#include "actors/Pawn.h"
#include "actors/Player.h"
#include "actors/StateHandler.h"
#include "actors/Vehicle.h"
#include "core/GameInstance.h"
#include "platform/bs/RtsProtocol.h"
#include "platform/bs/RtsSimulation.h"
#include "platform/engine/Animator.h"
#include "platform/engine/Application.h"
#include "platform/engine/Asset.h"
#include "platform/engine/FrameDriver.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Shader.h"
#include "platform/engine/Transform.h"
#include "support/AllocationCount.h"
#include "support/DemoLaunch.h"
#include "world/World.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kPerCamp = 5;
constexpr float kCastEvery = 2.0f;            // seconds between one participant's casts
constexpr int kSkills[] = {1001101, 2001101};  // a hero skill with effects and a mount skill
constexpr uint32_t kState = 1001201;           // a timed state laid with every cast
constexpr float kStateSeconds = 1.5f;

struct Battle {
    RtsSim::RtsSimulation sim{RtsSim::RtsSimulation::Role::Authority};
    std::vector<uint32_t> ids;
    std::vector<float> untilCast;
    std::vector<int> leg;  // the leg each participant was last sent along (-1: none yet)
    uint64_t nServerAllocs = 0;  // made by the stand-in server's share of the frames
    uint32_t nStateSerial = 1;
    int nFrame = 0;
    bool bReady = false;
};
Battle g_battle;

bool Launch() {
    // The demo models name an animator and renderers, as the engine's prefabs would carry them:
    // with them the pawns animate and the effects tint as in a real battle.
    Platform::ComponentRegistry::Register("Animator", [](const std::string&) { return std::make_shared<Platform::Animator>(); });
    Platform::ComponentRegistry::Register("Renderer", [](const std::string&) {
        return std::make_shared<Platform::Renderer>(std::make_shared<Platform::Material>("demo", Platform::Shader::Fallback()));
    });
    if (!BenchSupport::LaunchDemoToLobby("morvane-bench-battle", Platform::RuntimePlatform::Android, kFrame)) return false;
    // A battle world with no server: the participants are made here, as the spawn messages would.
    Engine::WorldContext ctx = Engine::GameInstance::DefaultWorldContext();
    ctx.worldType = Engine::WorldType::Battle;
    ctx.netMode = Engine::NetMode::NM_CLIENT;
    ctx.URL = Engine::FURL{"", 0, "BattleGameMode", 1, false, 0};
    Engine::GameInstance::Instance().SwitchWorld(ctx);
    Engine::World* pWorld = Engine::World::Instance();
    if (pWorld == nullptr) return false;

    const std::filesystem::path package = MORVANE_BENCH_PACKAGE;
    std::ifstream maskIn(package / "assets" / "mapmask" / "map_01.mask", std::ios::binary);
    std::vector<uint8_t> mask((std::istreambuf_iterator<char>(maskIn)), std::istreambuf_iterator<char>());
    if (!g_battle.sim.LoadMap(mask.data(), mask.size())) return false;
    for (int i = 0; i < 2 * kPerCamp; ++i) {
        const uint32_t nId = 100 + static_cast<uint32_t>(i);
        const uint32_t nCamp = i < kPerCamp ? 1 : 2;
        const float x = 2.5f + static_cast<float>(i % kPerCamp) * 2.0f;
        const float z = nCamp == 1 ? 2.5f : 9.5f;
        pWorld->CreatePlayer(nId, nCamp, "p" + std::to_string(i), Platform::Vector3(x, 0, z), Platform::Quaternion::identity, 200101,
                             0, 100101, 0, 1000, 1000, 1);
        g_battle.sim.Spawn(nId, x, z, 0);
        g_battle.ids.push_back(nId);
        // Staggered, the first once the models had a moment to load.
        g_battle.untilCast.push_back(0.5f + kCastEvery * static_cast<float>(i) / (2 * kPerCamp));
        g_battle.leg.push_back(-1);
    }
    g_battle.bReady = true;
    return true;
}

// One frame of the battle: the simulation's step moves everyone (each walks between two
// points, sent on a new leg every 2 s), the casts and states that fall due, then the engine
// frame (world, actors, effects). The simulation here stands in for the battle server, whose
// packets would reach the client over the network: what it allocates is counted apart.
void BattleFrame() {
    Engine::World* pWorld = Engine::World::Instance();
    ++g_battle.nFrame;
    const uint64_t nServerFrom = BenchSupport::Allocations();
    for (size_t i = 0; i < g_battle.ids.size(); ++i) {
        const int nLeg = (g_battle.nFrame / 120 + static_cast<int>(i)) % 2;
        if (g_battle.leg[i] == nLeg) continue;
        g_battle.leg[i] = nLeg;
        g_battle.sim.MoveTo(g_battle.ids[i], 2.5f + static_cast<float>(i % kPerCamp) * 2.0f,
                            nLeg == 0 ? 6.0f : (i < kPerCamp ? 2.5f : 9.5f));
    }
    g_battle.sim.Update(kFrame * 1000.0f);
    g_battle.sim.TakeOutgoing();  // the server's broadcast; nobody listens here
    g_battle.nServerAllocs += BenchSupport::Allocations() - nServerFrom;
    for (size_t i = 0; i < g_battle.ids.size(); ++i) {
        Engine::Player* pPlayer = pWorld ? pWorld->GetActorChannel<Engine::Player>(g_battle.ids[i]) : nullptr;
        Engine::Controller* pController = pPlayer ? pPlayer->GetController<Engine::Controller>() : nullptr;
        if (pController == nullptr) continue;
        if (const auto mover = g_battle.sim.GetMover(g_battle.ids[i])) {
            pController->SetTransform(Platform::Vector3(mover->pos.x, 0, mover->pos.y), pController->Rotation());
        }
        g_battle.untilCast[i] -= kFrame;
        if (g_battle.untilCast[i] > 0) continue;
        g_battle.untilCast[i] += kCastEvery;
        const int nSkill = kSkills[(g_battle.nFrame + static_cast<int>(i)) % 2];
        const Platform::Vector3 aim = pController->Position() + Platform::Vector3(0, 0, i < kPerCamp ? 3.0f : -3.0f);
        pController->PlaySkill(nSkill, aim, 100, nullptr);
        pController->PlaySkill(nSkill, aim, 999, nullptr);
        pController->AddState(g_battle.nStateSerial++, kState, g_battle.ids[i], kStateSeconds, pController->Position(),
                              Platform::Quaternion::identity);
    }
    Platform::FrameDriver::Frame(kFrame);
    // The engine stand-in's animators record every parameter write for the tests; an engine keeps
    // no such log, so it is emptied now and then (its capacity stays: no allocation).
    if (pWorld != nullptr && g_battle.nFrame % 60 == 0) {
        for (Engine::Pawn* pPawn : pWorld->AllPawn()) {
            Platform::SceneObject* pObject = pPawn ? pPawn->gameObj() : nullptr;
            if (auto* pAnimator = pObject ? pObject->GetComponent<Platform::Animator>() : nullptr) pAnimator->ClearEvents();
        }
    }
}

// What the figures are worth: every participant has its mount and hero on screen (the models
// came from the package), and skill effects and states are live. Empty when all is there.
std::string BattleLiveProblem() {
    Engine::World* pWorld = Engine::World::Instance();
    if (pWorld == nullptr) return "no battle world";
    int nPawns = 0;
    size_t nStates = 0;
    for (const uint32_t nId : g_battle.ids) {
        Engine::Player* pPlayer = pWorld->GetActorChannel<Engine::Player>(nId);
        Engine::Controller* pController = pPlayer ? pPlayer->GetController<Engine::Controller>() : nullptr;
        auto* pMount = pController ? dynamic_cast<Engine::Vehicle*>(pController->GetPawn()) : nullptr;
        if (pMount != nullptr && pMount->gameObj() != nullptr) ++nPawns;
        Engine::PlayerPawn* pHero = pMount ? pMount->GetDriver() : nullptr;
        if (pHero != nullptr && pHero->gameObj() != nullptr) ++nPawns;
        if (pController != nullptr && pController->GetStateHandle() != nullptr) nStates += pController->GetStateHandle()->Count();
    }
    int nEffects = 0;
    if (Platform::SceneObject* pRoot = Platform::SceneObject::Find("effect")) {
        Platform::Transform* pTran = pRoot->transform();
        for (int i = 0; i < pTran->childCount(); ++i)
            if (pTran->GetChild(i)->gameObject()->activeSelf()) ++nEffects;
    }
    const int nWanted = 4 * kPerCamp;
    if (nPawns != nWanted) return "only " + std::to_string(nPawns) + " of " + std::to_string(nWanted) + " mount and hero models are on screen (models missing from the package?)";
    if (nEffects == 0) return "no skill effect is on screen";
    if (nStates == 0) return "no state is live";
    return {};
}

long PeakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;  // KiB on Linux
}

void BM_BattleFrameTenParticipants(benchmark::State& state) {
    static bool s_bLaunched = false;
    if (!s_bLaunched) {
        s_bLaunched = true;
        if (Launch()) {
            // Warm-up: every pool, effect and state has been through a few cycles.
            for (int i = 0; i < 600; ++i) BattleFrame();
        }
    }
    if (!g_battle.bReady) {
        state.SkipWithError("the battle could not be set up on the demo package");
        return;
    }
    if (const std::string strProblem = BattleLiveProblem(); !strProblem.empty()) {
        state.SkipWithError(("the battle is not what this measures: " + strProblem).c_str());
        return;
    }
    const uint64_t nBefore = BenchSupport::Allocations();
    const uint64_t nServerBefore = g_battle.nServerAllocs;
    for (auto _ : state) BattleFrame();
    const uint64_t nServer = g_battle.nServerAllocs - nServerBefore;
    const double fFrames = static_cast<double>(state.iterations());
    const double fAllocs = static_cast<double>(BenchSupport::Allocations() - nBefore - nServer) / fFrames;
    const double fRssMiB = static_cast<double>(PeakRssKiB()) / 1024.0;
    state.counters["allocs_per_frame"] = fAllocs;
    state.counters["server_allocs_per_frame"] = static_cast<double>(nServer) / fFrames;
    state.counters["peak_rss_MiB"] = fRssMiB;
    std::printf("goal: 0 allocations per steady battle frame: %.3f (%s); at most 64 MB RSS: %.1f MiB (%s)\n", fAllocs,
                fAllocs == 0 ? "met" : "NOT MET", fRssMiB, fRssMiB <= 64.0 ? "met" : "NOT MET");
}
// 2 s of battle per repetition; the median over the repetitions is the figure to read.
BENCHMARK(BM_BattleFrameTenParticipants)->Iterations(120)->Repetitions(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return BenchSupport::RunBenchmarksAndQuit(argc, argv); }
