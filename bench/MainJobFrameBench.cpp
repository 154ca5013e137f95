// The main job's steady frames: the client launched on the demo package as `morvane` runs it, one
// whole engine frame at a time, with every heap allocation counted at malloc level on every thread
// (Lua's exports, the simulation, the receive paths, the frame itself).
//   - the lobby world, idle, once its start-up work is done;
//   - the tutorial battle, played by the interface scripts as the program plays it, frame by frame
//     to its end; the frames of each step are booked to that step. A step's first frames load and
//     place what it brings in (a dummy, a rider, their models): they count as settling, not as
//     steady. Every other frame is steady.
// Goal: 0 allocations per steady frame. Left out: LuaJIT's own heap (its allocator maps memory
// itself, not through malloc), and the networked battle (its peers are added as a further play
// in kPlays once the battle server stand-in plays by Battle.lua's rules).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/engine/Debug.h"
#include "platform/engine/FrameDriver.h"
#include "support/DemoLaunch.h"
#include "ui/UIClient.h"
#include "util/alloc/AllocationCount.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kSettleFrames = 30;     // a step's first frames: its newcomers load and take their places
constexpr int kPlayFrameLimit = 60 * 300;  // the scripts give up on a step long before this

// What one measured play is: how the scripts are told to start it, the log line that opens its
// measured frames, the prefix of the lines that name its steps, and the line that ends it.
struct Play {
    const char* szName;
    const char* szMode;     // UIManager.Play's mode
    const char* szBegin;    // frames are measured from this line on
    const char* szStep;     // "<prefix><step>" opens a step
    const char* szEnd;      // the last measured frame is the one that logs this
};
constexpr Play kTutorial{"tutorial", "tutorial", "lua: play: tutorial", "lua: tutorial: ", "lua: tutorial: done"};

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
        const std::string_view prefix = m_play.szStep;
        // "cast done" and "the marked point is reached" report events inside a step.
        if (m_bBegun && message.substr(0, prefix.size()) == prefix && !m_bEnded) {
            const std::string_view step = message.substr(prefix.size());
            if (step.substr(0, 9) == "cast done" || step.find(" is reached") != std::string_view::npos) return;
            const size_t n = std::min(step.size(), m_step.size() - 1);
            std::memcpy(m_step.data(), step.data(), n);
            m_step[n] = '\0';
            ++m_nStep;
        }
    }
    bool Begun() const { return m_bBegun; }
    bool Ended() const { return m_bEnded; }
    int StepSerial() const { return m_nStep; }
    const char* Step() const { return m_step.data(); }

private:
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
    std::vector<double> steadyMicros;
};

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// True while a steady frame runs: under a debugger, `break malloc if g_bSteadyFrame` shows what
// one allocates.
volatile bool g_bSteadyFrame = false;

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
    const double fFrames = static_cast<double>(state.iterations());
    const double fPerFrame = static_cast<double>(Util::AllocationCount::AllThreads() - nBefore) / fFrames;
    state.counters["allocs_per_frame"] = fPerFrame;
    state.counters["main_thread_allocs_per_frame"] = static_cast<double>(Util::AllocationCount::ThisThread() - nMainBefore) / fFrames;
    std::printf("goal: 0 allocations per steady lobby frame: %.3f (%s)\n", fPerFrame, fPerFrame == 0 ? "met" : "NOT MET");
}
BENCHMARK(BM_MainJobLobbyFrame)->Iterations(5000)->Repetitions(3)->Unit(benchmark::kMicrosecond);

// One play from the lobby to its end line; one benchmark iteration is the whole play (the scripts
// play it once per process: they quit the program when it is over).
void RunPlay(benchmark::State& state, const Play& play) {
    if (!LaunchOnce()) {
        state.SkipWithError("the lobby world was never reached");
        return;
    }
    PlayLog log(play);
    std::vector<StepFigures> steps;
    steps.reserve(16);
    bool bFinished = false;
    for (auto _ : state) {
        Platform::Debug::SetSink(&log);
        const auto r = Morvane::UI::UIClient::Instance().Call("UIManager.Play", {Morvane::UI::LuaArg(std::string(play.szMode))});
        if (!r.bOk) break;
        int nSerial = -1;
        int nInStep = 0;
        for (int i = 0; i < kPlayFrameLimit && !log.Ended() && !Platform::Application::IsQuitRequested(); ++i) {
            const uint64_t nAll = Util::AllocationCount::AllThreads();
            const uint64_t nMain = Util::AllocationCount::ThisThread();
            g_bSteadyFrame = log.Begun() && log.StepSerial() == nSerial && nInStep >= kSettleFrames;
            const auto t0 = std::chrono::steady_clock::now();
            Platform::FrameDriver::Frame(kFrame);
            const auto t1 = std::chrono::steady_clock::now();
            g_bSteadyFrame = false;
            const uint64_t nFrameAll = Util::AllocationCount::AllThreads() - nAll;
            const uint64_t nFrameMain = Util::AllocationCount::ThisThread() - nMain;
            if (!log.Begun() || log.StepSerial() == 0) continue;
            // A frame that opened the next step belongs to it: it is that step's first settling frame.
            if (log.StepSerial() != nSerial) {
                nSerial = log.StepSerial();
                nInStep = 0;
                steps.emplace_back();
                steps.back().strName = log.Step();
                steps.back().steadyMicros.reserve(kPlayFrameLimit);
            }
            StepFigures& s = steps.back();
            ++s.nFrames;
            if (nInStep++ < kSettleFrames || log.Ended()) {
                s.nSettleAllocs += nFrameAll;
                continue;
            }
            ++s.nSteady;
            s.nSteadyAllocs += nFrameAll;
            s.nSteadyMainAllocs += nFrameMain;
            if (nFrameAll != 0) ++s.nSteadyFramesWithAllocs;
            s.steadyMicros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        }
        bFinished = log.Ended();
        Platform::Debug::SetSink(nullptr);
    }
    if (!bFinished) {
        state.SkipWithError("the play did not reach its end line");
        return;
    }
    int nSteady = 0;
    uint64_t nAllocs = 0, nMainAllocs = 0;
    std::vector<double> micros;
    for (const StepFigures& s : steps) {
        nSteady += s.nSteady;
        nAllocs += s.nSteadyAllocs;
        nMainAllocs += s.nSteadyMainAllocs;
        micros.insert(micros.end(), s.steadyMicros.begin(), s.steadyMicros.end());
        std::printf("%s step \"%s\": %d frames, %d steady: %.3f allocations per steady frame (%.3f on the main thread), "
                    "%d steady frames allocate, %llu allocations while settling; median steady frame %.1f us\n",
                    play.szName, s.strName.c_str(), s.nFrames, s.nSteady,
                    s.nSteady ? static_cast<double>(s.nSteadyAllocs) / s.nSteady : 0.0,
                    s.nSteady ? static_cast<double>(s.nSteadyMainAllocs) / s.nSteady : 0.0, s.nSteadyFramesWithAllocs,
                    static_cast<unsigned long long>(s.nSettleAllocs), Median(s.steadyMicros));
    }
    const double fPerFrame = nSteady ? static_cast<double>(nAllocs) / nSteady : 0.0;
    const double fLast = steps.empty() || steps.back().nSteady == 0
                             ? 0.0
                             : static_cast<double>(steps.back().nSteadyAllocs) / steps.back().nSteady;
    state.counters["steady_frames"] = nSteady;
    state.counters["allocs_per_frame"] = fPerFrame;
    state.counters["main_thread_allocs_per_frame"] = nSteady ? static_cast<double>(nMainAllocs) / nSteady : 0.0;
    state.counters["last_step_allocs_per_frame"] = fLast;
    state.counters["median_frame_us"] = Median(micros);
    std::printf("goal: 0 allocations per steady %s frame: %.3f (%s)\n", play.szName, fPerFrame, fPerFrame == 0 ? "met" : "NOT MET");
}

void BM_MainJobTutorialFrames(benchmark::State& state) { RunPlay(state, kTutorial); }
BENCHMARK(BM_MainJobTutorialFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return BenchSupport::RunBenchmarksAndQuit(argc, argv); }
