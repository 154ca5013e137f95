// The frame budget of a battle on the demo package, each participant casting every 2 s with its
// skill's effects and a timed state live, the battle simulation moving everyone, at 60 fps fixed
// frame time, headless and in process (no network). One iteration is one whole engine frame.
//   BM_BattleFrame/10: ten participants (five against five). Reported: median CPU time per frame
//   (the aggregate of the repetitions), heap allocations per frame after the warm-up (at malloc
//   level on every thread; the client's, with the stand-in server's apart) and the peak RSS.
//   Goals: at most 0.5 ms per frame, 0 allocations per steady frame (at every size), at most 64 MB RSS.
//   BM_BattleFrameSize/N for N in 10, 50, 200, 500, 1000: the cost per participant-frame
//   (us_per_participant, main-thread CPU time). Run one size per process (--benchmark_filter='Size/1000/'): a world
//   switch keeps the objects of the battles before it, which would weigh on the later sizes. Run
//   the sizes alternated, several rounds, and compare each size with 10 of the same round.
//   Goal: at 1000 at most 1.3x the cost per participant at 10. Also reported: the components the
//   frame's list holds and how many of them are active and enabled (the rest are pooled), and
//   the stand-in server's share apart (server_us_per_participant, by the wall clock;
//   client_us_per_participant is the frame without it).
// Under callgrind (scripts/bench-cache.sh) the measured frames alone are counted, the stand-in
// server's share left out: instrumentation starts after the warm-up, a few frames run to fill the
// simulated caches, then collection covers the measured frames' client work only.
// MORVANE_BENCH_FRAMES overrides the measured frame count of the sizes (for such slow runs).
// The models carry the components the program registers (animators with their states, renderers
// with their materials, the effects' behaviours); fx_component_ticks_per_frame counts the effect
// behaviours' frame calls.
// Left out: the network and its receive path (the stand-in server's packets are discarded and
// the pawns are driven directly), Battle.lua; the server stand-in's own work is in the time but
// its allocations are counted apart.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define MORVANE_CALLGRIND 1
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "actors/Controller.h"
#include "actors/Pawn.h"
#include "actors/Player.h"
#include "actors/StateHandler.h"
#include "actors/Vehicle.h"
#include "app/GameInstance.h"
#include "core/RunReport.h"
#include "platform/bs/RtsProtocol.h"
#include "platform/bs/RtsSimulation.h"
#include "platform/engine/Animator.h"
#include "platform/engine/Application.h"
#include "platform/engine/Asset.h"
#include "platform/engine/ComponentList.h"
#include "platform/engine/FrameDriver.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Shader.h"
#include "platform/engine/Transform.h"
#include "util/alloc/AllocationCount.h"
#include "support/DemoLaunch.h"
#include "world/World.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kSizes[] = {10, 50, 200, 500, 1000};
constexpr float kCastEvery = 2.0f;            // seconds between one participant's casts
constexpr int kSkills[] = {1001101, 2001101};  // a hero skill with effects and a mount skill
constexpr uint32_t kState = 1001201;           // a timed state laid with every cast
constexpr float kStateSeconds = 1.5f;

struct Battle {
    RtsSim::RtsSimulation sim{RtsSim::RtsSimulation::Role::Authority};
    int nParticipants = 0;
    int nPerCamp = 0;
    std::vector<uint32_t> ids;
    std::vector<float> homeX, homeZ;
    std::vector<float> untilCast;
    std::vector<int> leg;  // the leg each participant was last sent along (-1: none yet)
    std::vector<Platform::Vector3> pos;  // each one's place as the stand-in server last sent it
    std::vector<uint8_t> bHasPos;
    uint64_t nServerAllocs = 0;  // made by the stand-in server's share of the frames
    double fServerMicros = 0;    // the stand-in server's share of the main thread's CPU time
    bool bCollecting = false;    // callgrind counts the client's share of the frames now
    uint32_t nStateSerial = 1;
    int nFrame = 0;
    bool bReady = false;
};
std::unique_ptr<Battle> g_pBattle;

// Callgrind's collection on or off; nothing outside valgrind.
void Collect(bool bOn) {
#ifdef MORVANE_CALLGRIND
    if (g_pBattle->bCollecting != bOn && RUNNING_ON_VALGRIND) CALLGRIND_TOGGLE_COLLECT;
#endif
    g_pBattle->bCollecting = bOn;
}
bool g_bLaunched = false;
bool g_bLobby = false;

bool LaunchToLobby() {
    // The program's own start-up registers the demo models' components (animators with their
    // states, renderers with their materials, the effect behaviours).
    return BenchSupport::LaunchDemoToLobby("morvane-bench-battle", Platform::RuntimePlatform::Android, kFrame);
}

// A fresh battle world with no server: the participants are made here, as the spawn messages
// would, half in each camp, on rows across the map.
bool EnterBattle(int nParticipants) {
    g_pBattle = std::make_unique<Battle>();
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
    if (!g_pBattle->sim.LoadMap(mask.data(), mask.size())) return false;
    g_pBattle->nParticipants = nParticipants;
    g_pBattle->nPerCamp = nParticipants / 2;
    for (int i = 0; i < nParticipants; ++i) {
        const uint32_t nId = 100 + static_cast<uint32_t>(i);
        const bool bFirst = i < g_pBattle->nPerCamp;
        const int nInCamp = bFirst ? i : i - g_pBattle->nPerCamp;
        const uint32_t nCamp = bFirst ? 1 : 2;
        // Ten participants stand as they always did (five abreast, 2 m apart); more fill rows of
        // ten, 1 m apart, between the camps' lines.
        const float x = nParticipants <= 10 ? 2.5f + static_cast<float>(nInCamp) * 2.0f : 1.5f + static_cast<float>(nInCamp % 10) * 1.0f;
        const float zRow = nParticipants <= 10 ? 0.0f : static_cast<float>(nInCamp / 10 % 3) * 0.5f;
        const float z = bFirst ? 2.5f + zRow : 9.5f - zRow;
        pWorld->CreatePlayer(nId, nCamp, std::string("p").append(std::to_string(i)), Platform::Vector3(x, 0, z), Platform::Quaternion::identity, 200101,
                             0, 100101, 0, 1000, 1000, 1);
        g_pBattle->sim.Spawn(nId, x, z, 0);
        g_pBattle->ids.push_back(nId);
        g_pBattle->homeX.push_back(x);
        g_pBattle->homeZ.push_back(z);
        // Staggered, the first once the models had a moment to load.
        g_pBattle->untilCast.push_back(0.5f + kCastEvery * static_cast<float>(i) / static_cast<float>(nParticipants));
        g_pBattle->leg.push_back(-1);
        g_pBattle->pos.emplace_back();
        g_pBattle->bHasPos.push_back(0);
    }
    g_pBattle->bReady = true;
    return true;
}

// One frame of the battle: the simulation's step moves everyone (each walks between two
// points, sent on a new leg every 2 s), the casts and states that fall due, then the engine
// frame (world, actors, effects). The simulation here stands in for the battle server, whose
// packets would reach the client over the network: what it allocates is counted apart.
void BattleFrame() {
    Engine::World* pWorld = Engine::World::Instance();
    ++g_pBattle->nFrame;
    const bool bCollect = g_pBattle->bCollecting;
    Collect(false);
    // Wall time for this share: a thread's CPU clock is a system call, which at ten
    // participants would weigh on the frame it measures; the share runs on this thread alone.
    const auto serverFrom = std::chrono::steady_clock::now();
    const uint64_t nServerFrom = Util::AllocationCount::AllThreads();
    for (size_t i = 0; i < g_pBattle->ids.size(); ++i) {
        const int nLeg = (g_pBattle->nFrame / 120 + static_cast<int>(i)) % 2;
        if (g_pBattle->leg[i] == nLeg) continue;
        g_pBattle->leg[i] = nLeg;
        g_pBattle->sim.MoveTo(g_pBattle->ids[i], g_pBattle->homeX[i], nLeg == 0 ? 6.0f : g_pBattle->homeZ[i]);
    }
    g_pBattle->sim.Update(kFrame * 1000.0f);
    g_pBattle->sim.TakeOutgoing();  // the server's broadcast; nobody listens here
    // What the broadcast would tell the client: each mover's place, read from the stand-in's
    // own lists here, with the rest of its share.
    for (size_t i = 0; i < g_pBattle->ids.size(); ++i) {
        const auto mover = g_pBattle->sim.GetMover(g_pBattle->ids[i]);
        g_pBattle->bHasPos[i] = mover.has_value();
        if (mover) g_pBattle->pos[i] = Platform::Vector3(mover->pos.x, 0, mover->pos.y);
    }
    g_pBattle->nServerAllocs += Util::AllocationCount::AllThreads() - nServerFrom;
    g_pBattle->fServerMicros += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - serverFrom).count();
    Collect(bCollect);
    for (size_t i = 0; i < g_pBattle->ids.size(); ++i) {
        Engine::Player* pPlayer = pWorld ? pWorld->GetActorChannel<Engine::Player>(g_pBattle->ids[i]) : nullptr;
        Engine::Controller* pController = pPlayer ? pPlayer->GetController<Engine::Controller>() : nullptr;
        if (pController == nullptr) continue;
        if (g_pBattle->bHasPos[i]) pController->SetTransform(g_pBattle->pos[i], pController->Rotation());
        g_pBattle->untilCast[i] -= kFrame;
        if (g_pBattle->untilCast[i] > 0) continue;
        g_pBattle->untilCast[i] += kCastEvery;
        const int nSkill = kSkills[(g_pBattle->nFrame + static_cast<int>(i)) % 2];
        const Platform::Vector3 aim = pController->Position() + Platform::Vector3(0, 0, static_cast<int>(i) < g_pBattle->nPerCamp ? 3.0f : -3.0f);
        pController->PlaySkill(nSkill, aim, 100, nullptr);
        pController->PlaySkill(nSkill, aim, 999, nullptr);
        pController->AddState(g_pBattle->nStateSerial++, kState, g_pBattle->ids[i], kStateSeconds, pController->Position(),
                              Platform::Quaternion::identity);
    }
    Platform::FrameDriver::Frame(kFrame);
}

// What the figures are worth: every participant has its mount and hero on screen (the models
// came from the package), and skill effects and states are live. Empty when all is there.
std::string BattleLiveProblem() {
    Engine::World* pWorld = Engine::World::Instance();
    if (pWorld == nullptr) return "no battle world";
    int nPawns = 0;
    size_t nStates = 0;
    for (const uint32_t nId : g_pBattle->ids) {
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
    const int nWanted = 2 * g_pBattle->nParticipants;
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

bool g_bRssTaken = false;

void BM_BattleFrame(benchmark::State& state) {
    const int nParticipants = static_cast<int>(state.range(0));
    if (!g_bLaunched) {
        g_bLaunched = true;
        g_bLobby = LaunchToLobby();
    }
    if (!g_bLobby) {
        state.SkipWithError("the lobby world was never reached on the demo package");
        return;
    }
    if (!EnterBattle(nParticipants)) {
        state.SkipWithError("the battle could not be set up on the demo package");
        return;
    }
    // Warm-up: every pool, effect and state has been through a few cycles.
    const Engine::RunReport& report = Engine::RunReport::Instance();
    const int nTicksBefore = report.Counted("effect component ticked");
    const int nStateFxBefore = report.Counted("animator state effect");
    for (int i = 0; i < 600; ++i) BattleFrame();
    if (const std::string strProblem = BattleLiveProblem(); !strProblem.empty()) {
        state.SkipWithError(("the battle is not what this measures: " + strProblem).c_str());
        return;
    }
    // The models' own components are part of the frame: their casts' states start effects whose
    // behaviours tick.
    if (report.Counted("effect component ticked") == nTicksBefore || report.Counted("animator state effect") == nStateFxBefore) {
        state.SkipWithError("the battle is not what this measures: the models' components do not run");
        return;
    }
    const int nTicks0 = report.Counted("effect component ticked");
    const uint64_t nBefore = Util::AllocationCount::AllThreads();
    const uint64_t nServerBefore = g_pBattle->nServerAllocs;
#ifdef MORVANE_CALLGRIND
    if (RUNNING_ON_VALGRIND) {
        CALLGRIND_START_INSTRUMENTATION;
        for (int i = 0; i < 3; ++i) BattleFrame();  // the simulated caches hold what a frame touches
    }
#endif
    const double fServerMicros0 = g_pBattle->fServerMicros;
    // The main thread's CPU time: the frame is all on it, and on a loaded machine wall time
    // mostly measures the other processes.
    const double fCpu0 = BenchSupport::ThreadCpuMicros();
    Collect(true);
    for (auto _ : state) BattleFrame();
    Collect(false);
    const double fMicros = BenchSupport::ThreadCpuMicros() - fCpu0;
#ifdef MORVANE_CALLGRIND
    if (RUNNING_ON_VALGRIND) CALLGRIND_STOP_INSTRUMENTATION;
#endif
    const double fServerMicros = g_pBattle->fServerMicros - fServerMicros0;
    const uint64_t nServer = g_pBattle->nServerAllocs - nServerBefore;
    const double fFrames = static_cast<double>(state.iterations());
    const double fAllocs = static_cast<double>(Util::AllocationCount::AllThreads() - nBefore - nServer) / fFrames;
    const double fPerParticipant = fMicros / fFrames / nParticipants;
    state.counters["allocs_per_frame"] = fAllocs;
    state.counters["server_allocs_per_frame"] = static_cast<double>(nServer) / fFrames;
    state.counters["us_per_participant"] = fPerParticipant;
    state.counters["server_us_per_participant"] = fServerMicros / fFrames / nParticipants;
    state.counters["client_us_per_participant"] = (fMicros - fServerMicros) / fFrames / nParticipants;
    state.counters["measured_frames"] = fFrames;
    state.counters["fx_component_ticks_per_frame"] = (report.Counted("effect component ticked") - nTicks0) / fFrames;
    state.counters["scene_objects"] = static_cast<double>(Platform::SceneObject::LiveCount());
    // How much of the frame's walk is live: pooled objects keep their components listed.
    const std::vector<Platform::Component*> lstListed = Platform::ComponentList::Instance().Listed();
    state.counters["components"] = static_cast<double>(lstListed.size());
    state.counters["components_live"] = static_cast<double>(
        std::count_if(lstListed.begin(), lstListed.end(), [](const Platform::Component* p) { return p->isActiveAndEnabled(); }));
    std::printf("goal: 0 allocations per steady battle frame with %d participants: %.3f (%s)\n", nParticipants, fAllocs,
                fAllocs == 0 ? "met" : "NOT MET");
    if (nParticipants == 10) {
        // Read before any larger battle has run: the peak is the process's.
        if (!g_bRssTaken) {
            g_bRssTaken = true;
            const double fRssMiB = static_cast<double>(PeakRssKiB()) / 1024.0;
            state.counters["peak_rss_MiB"] = fRssMiB;
            std::printf("goal: at most 64 MB RSS with ten participants: %.1f MiB (%s)\n", fRssMiB, fRssMiB <= 64.0 ? "met" : "NOT MET");
        }
    }
}

void RegisterAll() {
    // The ten-participant budget first, with its repetitions (and the RSS before any big battle).
    benchmark::RegisterBenchmark("BM_BattleFrame", BM_BattleFrame)->Arg(10)->Iterations(120)->Repetitions(5)->Unit(benchmark::kMillisecond);
    const char* szFrames = std::getenv("MORVANE_BENCH_FRAMES");
    const int nFrames = szFrames != nullptr ? std::max(1, std::atoi(szFrames)) : 0;
    for (const int n : kSizes)
        // 120 frames of ten participants are 1 ms of work, which one moment of the machine's load
        // moves by half: the small battles run ten times as many (10 ms to 0.2 s), the large ones 0.05-0.12 s.
        benchmark::RegisterBenchmark("BM_BattleFrameSize", BM_BattleFrame)
            ->Arg(n)
            ->Iterations(nFrames > 0 ? nFrames : n <= 200 ? 1200 : 120)
            ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    RegisterAll();
    return BenchSupport::RunBenchmarksAndQuit(argc, argv);
}
