// The main job's steady frames: the client launched on the demo package as `morvane` runs it, one
// whole engine frame at a time, with every heap allocation counted at malloc level on every thread
// (Lua's exports, the simulation, the receive paths, the frame itself).
//   - the lobby world, idle, once its start-up work is done;
//   - the tutorial battle, played by the interface scripts as the program plays it, frame by frame
//     to its end; the frames of each step are booked to that step. A step's first frames load and
//     place what it brings in (a dummy, a rider, their models): they count as settling, not as
//     steady. Every other frame is steady.
//   - the networked battle, played by the scripts through the loopback lobby peer's match against
//     the battle peer (the server end in its own process: its packets come through the real
//     receive path, the frame gate and the receivers, and Battle.lua plays). Frames follow the
//     clock at 60 per second, as the program's do against a server; only the frame itself is
//     timed. MORVANE_BENCH_FRAME_US sets another frame period (at least 2000 us): the shorter
//     the wait between frames, the more of what a frame reads is still in the caches. Phases:
//     the battle from the match start, and again from our player's fall and from its return;
//     each phase's first second settles (the fighters and their models come in, the view
//     moves). The frame that ends the battle and those after it are not measured.
// Goal: 0 allocations per steady frame. The figures also give apart the steady frames that load
// content for its first use (a skill's effects, sounds and tables the first time it is cast),
// since those allocations belong to the load, not to the frame's own work. Left out: LuaJIT's own heap (its allocator maps memory
// itself, not through malloc). The scripts play once per process (they quit the program at the
// end of a play), so each play needs its own run: --benchmark_filter=Tutorial or =Networked.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/engine/AssetBundle.h"
#include "platform/engine/Debug.h"
#include "platform/engine/FrameDriver.h"
#include "resources/ModelManager.h"
#include "resources/SoundManager.h"
#include "support/DemoLaunch.h"
#include "ui/UIClient.h"
#include "util/alloc/AllocationCount.h"
#ifdef MORVANE_BENCH_PEERS
#include "support/ChildProcess.h"
#endif

extern "C" void MorvaneBenchFrameBooked();

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kSettleFrames = 30;     // a step's first frames: its newcomers load and take their places
constexpr int kPlayFrameLimit = 60 * 300;  // the scripts give up on a step long before this

// The networked frames' period: the program's 60 per second unless MORVANE_BENCH_FRAME_US asks
// for another (a whole fight must still fit in kPlayFrameLimit frames).
std::chrono::microseconds NetworkedFramePeriod() {
    const char* sz = std::getenv("MORVANE_BENCH_FRAME_US");
    const long nMicros = sz != nullptr ? std::strtol(sz, nullptr, 10) : 0;
    return std::chrono::microseconds(nMicros >= 2000 ? nMicros : 1000000 / 60);
}

// What one measured play is: how the scripts are told to start it, the log line that opens its
// measured frames, the prefixes of the lines that open its steps, and the line that ends it.
struct Play {
    const char* szName;
    const char* szMode;       // UIManager.Play's mode
    const char* szBegin;      // frames are measured from this line on
    const char* aszStep[2];   // "<prefix><step>" opens a step (nullptr: no further prefix)
    const char* szEnd;        // the last measured frame is the one that logs this
    int nSettleFrames;        // a step's first frames
    bool bNetworked;          // against the loopback peers, on the clock
};
constexpr Play kTutorial{"tutorial", "tutorial", "lua: play: tutorial", {"lua: tutorial: ", nullptr}, "lua: tutorial: done",
                         kSettleFrames, false};
// The fight the battle peer plays: room 100 (three a side, a monster and a clone: 8 participants),
// long enough for deaths and rebirths.
constexpr int kBattleFightMs = 30000;
constexpr Play kNetworkedBattle{"networked battle", "lobby", "lua: play: battle", {"lua: play: ", "lua: battle: our player "},
                                "lua: play: back to the lobby", 60, true};

// Watches the log for the play's lines without allocating: it keeps a copy of the current step's
// name in a fixed buffer and flags what the frame saw. Lines below the error level are dropped,
// as the bench's stderr sink would.
class PlayLog : public Platform::ILogSink {
public:
    explicit PlayLog(const Play& play) : m_play(play) {}
    void Write(Level level, std::string_view message) override {
        if (level == Error) std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
        if (message == m_play.szBegin) m_bBegun = true;
        if (message == m_play.szEnd) m_bEnded = true;
        if (!m_bBegun || m_bEnded) return;
        for (const char* szPrefix : m_play.aszStep) {
            if (szPrefix != nullptr) OpenStep(message, szPrefix);
        }
    }
    bool Begun() const { return m_bBegun; }
    bool Ended() const { return m_bEnded; }
    int StepSerial() const { return m_nStep; }
    const char* Step() const { return m_step.data(); }

private:
    void OpenStep(std::string_view message, std::string_view prefix) {
        // "cast done" and "the marked point is reached" report events inside a step.
        if (message.substr(0, prefix.size()) == prefix) {
            const std::string_view step = message.substr(prefix.size());
            if (step.substr(0, 9) == "cast done" || step.find(" is reached") != std::string_view::npos) return;
            const size_t n = std::min(step.size(), m_step.size() - 1);
            std::memcpy(m_step.data(), step.data(), n);
            m_step[n] = '\0';
            ++m_nStep;
        }
    }
    const Play& m_play;
    bool m_bBegun = false;
    bool m_bEnded = false;
    int m_nStep = 0;
    std::array<char, 96> m_step{};
};

struct StepFigures {
    std::string strName;
    int nFrames = 0;
    int nSteady = 0;
    uint64_t nSteadyAllocs = 0;     // every thread
    uint64_t nSteadyMainAllocs = 0; // the main thread
    uint64_t nSettleAllocs = 0;
    int nSteadyFramesWithAllocs = 0;
    int nSteadyLoading = 0;              // steady frames that load content (see LoadInFlight)
    uint64_t nSteadyLoadingAllocs = 0;   // every thread, in those frames
    std::vector<double> steadyMicros;
    std::vector<double> steadyCpuMicros;  // the main thread's CPU time in the frame
};

// True while content is on its way: a model or bundle request queued or loading, or a sound
// waiting for its clip. A frame that starts or ends so, or opens a bundle, loads content for its
// first use (a skill's effects and sounds the first time it is cast, a table read the first
// time): those allocations are the load's, and the figures give them apart from the rest.
bool LoadInFlight() {
    const Engine::ModelManager* pModels = Engine::ModelManager::Instance();
    const Engine::SoundManager* pSounds = Engine::SoundManager::Instance();
    return (pModels != nullptr && (pModels->RunListSize() != 0 || pModels->WaitListSize() != 0)) ||
           (pSounds != nullptr && pSounds->LoadingCount() != 0);
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
// The element at fraction q of the sorted values (1: the largest).
double Quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))];
}

// True while a frame that may be steady runs: under a debugger, `break malloc if g_bSteadyFrame`
// shows what one allocates.
volatile bool g_bSteadyFrame = false;
volatile bool g_bBookedSteady = false;  // how the last frame was booked; see MorvaneBenchFrameBooked

bool s_bLaunched = false;
bool s_bInLobby = false;

bool LaunchOnce() {
    if (!s_bLaunched) {
        s_bLaunched = true;
        s_bInLobby = BenchSupport::LaunchDemoToLobby("morvane-bench-mainjob", Platform::RuntimePlatform::Android, kFrame);
        // Past the lobby's own start-up work.
        for (int i = 0; s_bInLobby && i < 300; ++i) Platform::FrameDriver::Frame(kFrame);
    }
    return s_bInLobby && BenchSupport::InLobbyWorld();
}

void BM_MainJobLobbyFrame(benchmark::State& state) {
    if (!LaunchOnce()) {
        state.SkipWithError("the lobby world was never reached");
        return;
    }
    const uint64_t nBefore = Util::AllocationCount::AllThreads();
    const uint64_t nMainBefore = Util::AllocationCount::ThisThread();
    for (auto _ : state) Platform::FrameDriver::Frame(kFrame);
    // Both counts are read before the counters are filled in: a counter's first entry allocates.
    const uint64_t nAll = Util::AllocationCount::AllThreads() - nBefore;
    const uint64_t nMain = Util::AllocationCount::ThisThread() - nMainBefore;
    const double fFrames = static_cast<double>(state.iterations());
    const double fPerFrame = static_cast<double>(nAll) / fFrames;
    state.counters["allocs_per_frame"] = fPerFrame;
    state.counters["main_thread_allocs_per_frame"] = static_cast<double>(nMain) / fFrames;
    std::printf("goal: 0 allocations per steady lobby frame: %.3f (%s)\n", fPerFrame, fPerFrame == 0 ? "met" : "NOT MET");
}
BENCHMARK(BM_MainJobLobbyFrame)->Iterations(5000)->Repetitions(3)->Unit(benchmark::kMicrosecond);

#ifdef MORVANE_BENCH_PEERS
// The server ends of the networked battle, started on loopback as the main job's tests start
// them: the battle peer plays the fight by the package's tables, the lobby peer matches us into it.
struct Peers {
    std::unique_ptr<TestSupport::ChildProcess> battle;
    std::unique_ptr<TestSupport::ChildProcess> lobby;
    int nLobbyPort = 0;
};

std::optional<std::string> LineFrom(TestSupport::ChildProcess& child, const std::string& strPrefix, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        auto line = child.ReadLine(std::chrono::milliseconds(100));
        if (line && line->rfind(strPrefix, 0) == 0) return line;
    }
    return std::nullopt;
}

// nullopt with the reason in strWhy when a peer cannot be run here.
std::optional<Peers> StartPeers(std::string& strWhy) {
    const std::filesystem::path lobby = std::filesystem::path(MORVANE_SOURCE_DIR) / "tools" / "lobby-peer";
    if (!TestSupport::ChildProcess::OnPath("node") || !std::filesystem::exists(lobby / "node_modules" / "pomelo-protocol")) {
        strWhy = "the lobby peer needs node and tools/lobby-peer/node_modules";
        return std::nullopt;
    }
    Peers peers;
    peers.battle = std::make_unique<TestSupport::ChildProcess>(std::vector<std::string>{
        MORVANE_BATTLE_PEER_PATH, "--battle", std::string(MORVANE_BENCH_PACKAGE) + "/assets/mapmask/map_01.mask", "--fight-ms",
        std::to_string(kBattleFightMs), "--room-type", "100", "--timeout-ms", "300000"});
    auto battlePort = LineFrom(*peers.battle, "PORT ", std::chrono::seconds(10));
    if (!battlePort) {
        strWhy = "the battle peer did not start";
        return std::nullopt;
    }
    peers.lobby = std::make_unique<TestSupport::ChildProcess>(std::vector<std::string>{
        "node", (lobby / "lobby-peer.js").string(), "--port", "0", "--scenario", "match", "--battle",
        "127.0.0.1:" + battlePort->substr(5), "--room-type", "100", "--timeout", "300000"});
    auto lobbyPort = LineFrom(*peers.lobby, "PORT ", std::chrono::seconds(10));
    peers.nLobbyPort = lobbyPort ? std::atoi(lobbyPort->c_str() + 5) : 0;
    if (peers.nLobbyPort <= 0) {
        strWhy = "the lobby peer did not start";
        return std::nullopt;
    }
    return peers;
}
#endif

bool s_bPlayed = false;

// One play from the lobby to its end line; one benchmark iteration is the whole play (the scripts
// play it once per process: they quit the program when it is over).
void RunPlay(benchmark::State& state, const Play& play) {
    if (s_bPlayed) {
        state.SkipWithError("the scripts play once per process: run each play on its own (--benchmark_filter)");
        return;
    }
    if (!LaunchOnce()) {
        state.SkipWithError("the lobby world was never reached");
        return;
    }
    std::vector<Morvane::UI::LuaArg> args{Morvane::UI::LuaArg(std::string(play.szMode))};
#ifdef MORVANE_BENCH_PEERS
    std::optional<Peers> peers;
    if (play.bNetworked) {
        std::string strWhy;
        peers = StartPeers(strWhy);
        if (!peers) {
            state.SkipWithError(strWhy.c_str());
            return;
        }
        args.emplace_back(std::string("127.0.0.1"));
        args.emplace_back(static_cast<int64_t>(peers->nLobbyPort));
    }
#else
    if (play.bNetworked) {
        state.SkipWithError("built without the tests' loopback peers");
        return;
    }
#endif
    s_bPlayed = true;
    PlayLog log(play);
    std::vector<StepFigures> steps;
    steps.reserve(16);
    bool bFinished = false;
    for (auto _ : state) {
        Platform::Debug::SetSink(&log);
        const auto r = Morvane::UI::UIClient::Instance().Call("UIManager.Play", args);
        if (!r.bOk) break;
        int nSerial = -1;
        int nInStep = 0;
        const auto period = NetworkedFramePeriod();
        auto last = std::chrono::steady_clock::now();
        for (int i = 0; i < kPlayFrameLimit && !log.Ended() && !Platform::Application::IsQuitRequested(); ++i) {
            // Against a server the frames follow the clock, as the program's real frame time does.
            float fDelta = kFrame;
            if (play.bNetworked) {
                std::this_thread::sleep_until(last + period);
                const auto now = std::chrono::steady_clock::now();
                fDelta = std::min(std::chrono::duration<float>(now - last).count(), 1.0f / 3.0f);
                last = now;
            }
            const bool bLoadingBefore = LoadInFlight();
            const int nOpensBefore = Platform::AssetBundle::OpenCount();
            const uint64_t nAll = Util::AllocationCount::AllThreads();
            const uint64_t nMain = Util::AllocationCount::ThisThread();
            g_bSteadyFrame = log.Begun() && log.StepSerial() == nSerial && nInStep >= play.nSettleFrames;
            const double fCpu0 = BenchSupport::ThreadCpuMicros();
            const auto t0 = std::chrono::steady_clock::now();
            Platform::FrameDriver::Frame(fDelta);
            const auto t1 = std::chrono::steady_clock::now();
            const double fCpu = BenchSupport::ThreadCpuMicros() - fCpu0;
            g_bSteadyFrame = false;
            const uint64_t nFrameAll = Util::AllocationCount::AllThreads() - nAll;
            const uint64_t nFrameMain = Util::AllocationCount::ThisThread() - nMain;
            const bool bLoading = bLoadingBefore || LoadInFlight() || Platform::AssetBundle::OpenCount() != nOpensBefore;
            if (!log.Begun() || log.StepSerial() == 0) continue;
            // A frame that opened the next step belongs to it: it is that step's first settling frame.
            if (log.StepSerial() != nSerial) {
                nSerial = log.StepSerial();
                nInStep = 0;
                steps.emplace_back();
                steps.back().strName = log.Step();
                steps.back().steadyMicros.reserve(kPlayFrameLimit);
                steps.back().steadyCpuMicros.reserve(kPlayFrameLimit);
            }
            StepFigures& s = steps.back();
            ++s.nFrames;
            if (nInStep++ < play.nSettleFrames || log.Ended()) {
                s.nSettleAllocs += nFrameAll;
                g_bBookedSteady = false;
                MorvaneBenchFrameBooked();
                continue;
            }
            g_bBookedSteady = true;
            MorvaneBenchFrameBooked();
            ++s.nSteady;
            s.nSteadyAllocs += nFrameAll;
            s.nSteadyMainAllocs += nFrameMain;
            if (nFrameAll != 0) ++s.nSteadyFramesWithAllocs;
            if (bLoading) {
                ++s.nSteadyLoading;
                s.nSteadyLoadingAllocs += nFrameAll;
            }
            s.steadyMicros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
            s.steadyCpuMicros.push_back(fCpu);
        }
        bFinished = log.Ended();
        Platform::Debug::SetSink(nullptr);
    }
    if (!bFinished) {
        state.SkipWithError("the play did not reach its end line");
        return;
    }
    int nSteady = 0, nLoading = 0;
    uint64_t nAllocs = 0, nMainAllocs = 0, nLoadingAllocs = 0;
    std::vector<double> micros, cpuMicros;
    for (const StepFigures& s : steps) {
        nSteady += s.nSteady;
        nAllocs += s.nSteadyAllocs;
        nMainAllocs += s.nSteadyMainAllocs;
        nLoading += s.nSteadyLoading;
        nLoadingAllocs += s.nSteadyLoadingAllocs;
        micros.insert(micros.end(), s.steadyMicros.begin(), s.steadyMicros.end());
        cpuMicros.insert(cpuMicros.end(), s.steadyCpuMicros.begin(), s.steadyCpuMicros.end());
        const int nOther = s.nSteady - s.nSteadyLoading;
        std::printf("%s step \"%s\": %d frames, %d steady: %.3f allocations per steady frame (%.3f on the main thread), "
                    "%d steady frames allocate, %llu allocations while settling; median steady frame %.1f us; "
                    "%d steady frames load content (%llu allocations), the other %d: %.3f allocations per frame\n",
                    play.szName, s.strName.c_str(), s.nFrames, s.nSteady,
                    s.nSteady ? static_cast<double>(s.nSteadyAllocs) / s.nSteady : 0.0,
                    s.nSteady ? static_cast<double>(s.nSteadyMainAllocs) / s.nSteady : 0.0, s.nSteadyFramesWithAllocs,
                    static_cast<unsigned long long>(s.nSettleAllocs), Median(s.steadyMicros), s.nSteadyLoading,
                    static_cast<unsigned long long>(s.nSteadyLoadingAllocs), nOther,
                    nOther ? static_cast<double>(s.nSteadyAllocs - s.nSteadyLoadingAllocs) / nOther : 0.0);
    }
    const double fPerFrame = nSteady ? static_cast<double>(nAllocs) / nSteady : 0.0;
    const double fLast = steps.empty() || steps.back().nSteady == 0
                             ? 0.0
                             : static_cast<double>(steps.back().nSteadyAllocs) / steps.back().nSteady;
    state.counters["steady_frames"] = nSteady;
    state.counters["allocs_per_frame"] = fPerFrame;
    state.counters["main_thread_allocs_per_frame"] = nSteady ? static_cast<double>(nMainAllocs) / nSteady : 0.0;
    state.counters["last_step_allocs_per_frame"] = fLast;
    state.counters["steady_loading_frames"] = nLoading;
    state.counters["allocs_per_frame_not_loading"] =
        nSteady > nLoading ? static_cast<double>(nAllocs - nLoadingAllocs) / (nSteady - nLoading) : 0.0;
    if (play.bNetworked) state.counters["frame_period_us"] = static_cast<double>(NetworkedFramePeriod().count());
    state.counters["median_frame_us"] = Median(micros);
    state.counters["p90_frame_us"] = Quantile(micros, 0.9);
    state.counters["median_frame_cpu_us"] = Median(cpuMicros);
    state.counters["max_frame_us"] = Quantile(micros, 1.0);
    std::printf("goal: 0 allocations per steady %s frame: %.3f (%s)\n", play.szName, fPerFrame, fPerFrame == 0 ? "met" : "NOT MET");
}

void BM_MainJobTutorialFrames(benchmark::State& state) { RunPlay(state, kTutorial); }
BENCHMARK(BM_MainJobTutorialFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MainJobNetworkedBattleFrames(benchmark::State& state) { RunPlay(state, kNetworkedBattle); }
BENCHMARK(BM_MainJobNetworkedBattleFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// Called after every measured frame, g_bBookedSteady telling whether it was booked as steady. A
// frame that opens the next step or ends the play ran with g_bSteadyFrame set but is booked as
// settling: a debugger script that collects stacks while the flag is set drops them here then.
// No argument: the compiler would clone a function with a constant one, and the clones carry
// other names than the one a breakpoint is set on.
extern "C" __attribute__((noinline)) void MorvaneBenchFrameBooked() { asm volatile("" : : : "memory"); }

int main(int argc, char** argv) { return BenchSupport::RunBenchmarksAndQuit(argc, argv); }
