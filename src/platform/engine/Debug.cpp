#include "platform/engine/Debug.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <shared_mutex>

namespace Platform {
namespace {

class StderrSink : public ILogSink {
public:
    void Write(Level level, std::string_view message) override {
        if (level < m_level.load(std::memory_order_relaxed)) return;
        static const char* const kTags[] = {"", "info", "warning", "error"};
        std::lock_guard<std::mutex> lock(m_mutex);  // whole lines, never interleaved
        std::fprintf(stderr, "[%s] %.*s\n", kTags[level], static_cast<int>(message.size()), message.data());
    }
    std::atomic<Level> m_level{Info};
private:
    std::mutex m_mutex;
};

StderrSink g_stderrSink;
// Writers hold the lock shared for the whole call, so SetSink returns only once no thread is
// still inside the old sink: a capturing sink on a test's stack can go away right after.
std::shared_mutex g_sinkMutex;
ILogSink* g_pSink = &g_stderrSink;  // guarded by g_sinkMutex

void Write(ILogSink::Level level, std::string_view message) {
    std::shared_lock<std::shared_mutex> lock(g_sinkMutex);
    g_pSink->Write(level, message);
}

}  // namespace

void Debug::Log(std::string_view message) { Write(ILogSink::Info, message); }
void Debug::LogWarning(std::string_view message) { Write(ILogSink::Warning, message); }
void Debug::LogError(std::string_view message) { Write(ILogSink::Error, message); }

namespace {
std::atomic<int> g_nBreaks{0};
}

void Debug::Break() {
    g_nBreaks.fetch_add(1, std::memory_order_relaxed);
    Write(ILogSink::Info, "Debug.Break: no debugger attached, the run goes on");
}

int Debug::BreakRequests() { return g_nBreaks.load(std::memory_order_relaxed); }

void Debug::SetSink(ILogSink* pSink) {
    std::unique_lock<std::shared_mutex> lock(g_sinkMutex);
    g_pSink = pSink ? pSink : &g_stderrSink;
}

void Debug::SetStderrLevel(ILogSink::Level level) { g_stderrSink.m_level.store(level); }

}  // namespace Platform
