// One producer thread and one consumer thread on the queue, as the network transport uses it.
// Also built under ThreadSanitizer: the hand-over must be race-free, not just correct here.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "util/ThreadSafeQueue_SPSC.h"

namespace {

using Util::ThreadSafeQueue_SPSC;
using Clock = std::chrono::steady_clock;

TEST(ThreadSafeQueueStress, MillionItemsArriveOnceAndInOrder) {
    constexpr int kItems = 1000000;
    ThreadSafeQueue_SPSC<int> q(512);
    std::atomic<bool> bStop{false};
    std::thread producer([&] {
        for (int i = 0; i < kItems && !bStop.load(std::memory_order_relaxed); ++i) {
            while (!q.TryEnqueue(i)) {
                if (bStop.load(std::memory_order_relaxed)) return;
                std::this_thread::yield();  // full: the real producer sleeps and retries
            }
        }
    });
    int nWant = 0;
    bool bInOrder = true;
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    while (nWant < kItems && Clock::now() < deadline) {
        int n = -1;
        if (!q.TryDequeue(n)) {
            std::this_thread::yield();
            continue;
        }
        if (n != nWant) bInOrder = false;
        ++nWant;
    }
    bStop = true;
    producer.join();
    EXPECT_TRUE(bInOrder);
    EXPECT_EQ(nWant, kItems) << "timed out";
    EXPECT_EQ(q.Count(), 0);
}

// Records which items a Clear drops: a slot overwritten while it still holds an item. Moves
// leave the source empty, so taking an item and refilling a slot record nothing.
struct Probe {
    static inline std::vector<int>* s_pCleared = nullptr;  // consumer thread only
    int nId = -1;

    Probe() = default;
    explicit Probe(int n) : nId(n) {}
    Probe(Probe&& o) noexcept : nId(o.nId) { o.nId = -1; }
    Probe& operator=(Probe&& o) noexcept {
        if (o.nId == -1 && nId != -1 && s_pCleared) s_pCleared->push_back(nId);
        nId = o.nId;
        o.nId = -1;
        return *this;
    }
};

// An enqueue that meets a Clear must be refused, not accepted and dropped: then every item the
// producer was told was accepted is either taken or removed by a Clear, none vanishes.
TEST(ThreadSafeQueueStress, EnqueueMeetingClearIsRefusedNotDropped) {
    constexpr int kItems = 200000;
    std::vector<int> cleared;
    ThreadSafeQueue_SPSC<Probe> q(16);
    std::atomic<bool> bDone{false};
    std::atomic<bool> bStop{false};
    Probe::s_pCleared = &cleared;  // before the producer starts: it must see a settled pointer
    std::thread producer([&] {
        for (int i = 0; i < kItems; ++i) {
            while (!q.TryEnqueue(Probe(i))) {  // a refusal asks for a retry
                if (bStop.load(std::memory_order_relaxed)) return;
            }
        }
        bDone = true;
    });
    int nTaken = 0;
    int nLast = -1;
    bool bInOrder = true;
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    for (unsigned nRound = 0; Clock::now() < deadline; ++nRound) {
        const bool bFinished = bDone.load();
        Probe p;
        while (q.TryDequeue(p)) {
            if (p.nId <= nLast) bInOrder = false;
            nLast = p.nId;
            ++nTaken;
            p.nId = -1;  // handled; the next failed take must not count it as cleared
        }
        if (bFinished) break;
        if (nRound % 3 == 0) q.Clear();
    }
    bStop = true;
    producer.join();
    Probe::s_pCleared = nullptr;
    ASSERT_TRUE(bDone.load()) << "timed out";
    EXPECT_TRUE(bInOrder);
    EXPECT_GT(cleared.size(), 0u) << "no clear met a held item; the race was not exercised";
    EXPECT_EQ(nTaken + static_cast<int>(cleared.size()), kItems) << "accepted items vanished";
}

}  // namespace
