#include "util/EngineLogger.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>

#include "platform/engine/Application.h"
#include "platform/engine/Debug.h"

namespace Engine {
namespace {

// Static initialisation runs on the main thread, so this is the thread that numbers as 1.
const std::thread::id g_mainThread = std::this_thread::get_id();
std::atomic<int> g_nNextThreadId{2};

std::mutex g_localMutex;          // one lock: records from several threads never interleave
std::string g_strLocalPath;       // guarded by g_localMutex
bool g_bLocalFailReported = false;
std::function<int64_t()> g_fnClock;  // guarded by g_localMutex

int64_t LocalMillisSince1970() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    const time_t sec = ts.tv_sec;
    localtime_r(&sec, &local);
    // Local date and time counted as if they were UTC: shift by the zone's offset.
    const int64_t nLocalSec = static_cast<int64_t>(ts.tv_sec) + local.tm_gmtoff;
    return nLocalSec * 1000 + ts.tv_nsec / 1000000;
}

constexpr int64_t kEpochOffset = 1472300000000LL;

}  // namespace

void EngineLogger::DoLog(int nLevel, std::string_view message) {
    switch (nLevel) {
    case INFO: Platform::Debug::Log(message); break;
    case WARNING: Platform::Debug::LogWarning(message); break;
    case ERROR:
    case EXCEPTION: Platform::Debug::LogError(message); break;
    default: break;
    }
}

int EngineLogger::CurrentThreadId() {
    thread_local int s_nId = std::this_thread::get_id() == g_mainThread ? 1 : g_nNextThreadId.fetch_add(1);
    return s_nId;
}

int64_t EngineLogger::GetMilliSecond() {
    std::function<int64_t()> fnClock;
    {
        std::lock_guard<std::mutex> lock(g_localMutex);
        fnClock = g_fnClock;
    }
    return (fnClock ? fnClock() : LocalMillisSince1970()) - kEpochOffset;
}

std::string EngineLogger::strLocalPath() {
    std::lock_guard<std::mutex> lock(g_localMutex);
    return g_strLocalPath;
}

void EngineLogger::LogLocal(std::string_view message) {
    const int64_t nTime = GetMilliSecond();
    char head[48];
    std::snprintf(head, sizeof head, "%lld %02d : ", static_cast<long long>(nTime), CurrentThreadId());
    std::string record = head;
    record.append(message);
    record += '\n';

    std::string strFailure;
    {
        std::lock_guard<std::mutex> lock(g_localMutex);
        if (g_strLocalPath.empty()) g_strLocalPath = Platform::Application::persistentDataPath() + "/local.log";
        FILE* f = std::fopen(g_strLocalPath.c_str(), "ab");
        bool bOk = f != nullptr;
        if (f) {
            bOk = std::fwrite(record.data(), 1, record.size(), f) == record.size();
            bOk = (std::fclose(f) == 0) && bOk;
        }
        if (!bOk && !g_bLocalFailReported) {
            g_bLocalFailReported = true;
            strFailure = "EngineLogger: cannot append to " + g_strLocalPath + ": " + std::strerror(errno);
        }
    }
    // Outside the lock: the engine log may be a sink that logs locally in turn.
    if (!strFailure.empty()) DoLog(ERROR, strFailure);
}

void EngineLogger::SetLocalClockForTest(std::function<int64_t()> fnClock) {
    std::lock_guard<std::mutex> lock(g_localMutex);
    g_fnClock = std::move(fnClock);
}

void EngineLogger::ResetLocalPathForTest() {
    std::lock_guard<std::mutex> lock(g_localMutex);
    g_strLocalPath.clear();
    g_bLocalFailReported = false;
}

}  // namespace Engine
