/*
 * Times named intervals on the steady clock: beginning a name stamps its entry in one
 * mutex-guarded map, and ending it freezes the elapsed milliseconds there, where the entry stays.
 */
#include "core/StopwatchMgr.h"

#include <chrono>
#include <map>
#include <mutex>

#include "util/EngineLogger.h"

namespace Engine {

namespace {
struct Stopwatch {
    std::chrono::steady_clock::time_point start;
    int64_t nElapsedMs = 0;  // frozen value once stopped
    bool bRunning = false;
};
std::mutex s_mutex;
// Built on first call, so static initialisers elsewhere can use it; callers must hold s_mutex.
std::map<std::string, Stopwatch>& Watches() {
    static std::map<std::string, Stopwatch> s_dicStopwatch;
    return s_dicStopwatch;
}
}  // namespace

void StopwatchMgr::BegineStopwatch(const std::string& strName) {
    std::lock_guard<std::mutex> lock(s_mutex);
    Stopwatch& w = Watches()[strName];
    w.start = std::chrono::steady_clock::now();
    w.nElapsedMs = 0;
    w.bRunning = true;
}

int64_t StopwatchMgr::EndStopwatch(const std::string& strName) {
    int64_t nMs = 0;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        auto it = Watches().find(strName);
        if (it == Watches().end()) return 0;
        Stopwatch& w = it->second;
        // Ending twice keeps the first result: stopped at 250 ms, a later call returns 250 again.
        if (w.bRunning) {
            // The cast truncates: 1.9 ms gives 1.
            w.nElapsedMs =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - w.start).count();
            w.bRunning = false;
        }
        nMs = w.nElapsedMs;
    }
    // Logged after the lock is released, so other threads' stopwatches don't wait on it.
    MLOG_INFO_FMT("Cost Time:{0} Milliseconds", nMs);
    return nMs;
}

}  // namespace Engine
