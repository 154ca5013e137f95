#include "platform/engine/Debug.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

namespace {

// A sink that records into its own fields: if a writer thread were still inside it after
// SetSink(nullptr) returned, it would write into a dead object.
class CountingSink : public Platform::ILogSink {
public:
    void Write(Level, std::string_view message) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_nCount += message.empty() ? 0 : 1;
    }
    int Count() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_nCount;
    }
private:
    std::mutex m_mutex;
    int m_nCount = 0;
};

TEST(DebugSinkStress, SwappingSinksWhileAnotherThreadLogs) {
    Platform::Debug::SetStderrLevel(Platform::ILogSink::Error);  // keep stderr quiet between sinks
    std::atomic<bool> bStop{false};
    std::thread writer([&] {
        while (!bStop.load()) Platform::Debug::Log("from the writer");
    });
    int nSeen = 0;
    int nHeld = 0;  // swaps that waited for the writer to be inside the sink
    for (int i = 0; i < 2000; ++i) {
        auto pSink = std::make_unique<CountingSink>();
        Platform::Debug::SetSink(pSink.get());
        if (i % 100 == 0) {
            // On a loaded machine the writer may not run at all during a burst of swaps, so now and
            // then the sink stays until the writer has reached it: some swaps must meet a writer.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (pSink->Count() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
            nHeld += pSink->Count() > 0 ? 1 : 0;
        } else {
            std::this_thread::yield();
        }
        Platform::Debug::SetSink(nullptr);
        nSeen += pSink->Count();
        pSink.reset();  // freed at once: nothing may still be writing into it
    }
    bStop = true;
    writer.join();
    Platform::Debug::SetStderrLevel(Platform::ILogSink::Info);
    EXPECT_EQ(nHeld, 20) << "the writer never reached an installed sink within 10 s";
    EXPECT_GE(nSeen, nHeld);
}

}  // namespace
