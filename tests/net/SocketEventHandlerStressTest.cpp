#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "net/BaseStructRecv.h"
#include "net/IReceiver.h"
#include "net/SocketEventHandler.h"

using namespace std::chrono_literals;

namespace {

class SeqReceiver : public NetDriver::IReceiver {
public:
    explicit SeqReceiver(std::vector<int>* pOut) : m_pOut(pOut) {}
    int MsgID() const override { return 1; }
    bool Read(NetDriver::BaseStructRecv& mRev) override {
        m_nSeq = mRev.IMsgID();
        return true;
    }
    void Process() override { m_pOut->push_back(m_nSeq); }

private:
    std::vector<int>* m_pOut;  // main thread only
    int m_nSeq = 0;
};

}  // namespace

// 600 messages from a producer thread through the 512-entry queue while the main thread drains
// slowly: the producer waits, nothing is lost, the order holds.
TEST(SocketEventHandlerStress, SixHundredMessagesArriveCompleteAndInOrder) {
    NetDriver::SocketEventHandler handler;
    std::vector<int> out;
    std::atomic<bool> bDone{false};
    std::thread producer([&] {
        for (int i = 0; i < 600; ++i) {
            NetDriver::BaseStructRecv env(i);
            handler.ProcessNetMsg(env, std::make_shared<SeqReceiver>(&out));
        }
        bDone = true;
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(bDone.load()) << "the producer must be held at the full queue";
    EXPECT_EQ(handler.QueuedCount(), NetDriver::SocketEventHandler::kQueueCapacity);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while ((!bDone || handler.QueuedCount() > 0) && std::chrono::steady_clock::now() < deadline) {
        handler.OnUpdate(0.016f);
        std::this_thread::sleep_for(5ms);
    }
    producer.join();
    handler.OnUpdate(0.016f);
    ASSERT_EQ(out.size(), 600u);
    for (int i = 0; i < 600; ++i) ASSERT_EQ(out[static_cast<size_t>(i)], i);
}

// A producer stuck on a full queue lets go once the handler is closing, so disposing the socket
// (which waits for that thread) cannot hang.
TEST(SocketEventHandlerStress, ClosingReleasesAProducerBlockedOnAFullQueue) {
    NetDriver::SocketEventHandler handler;
    std::vector<int> out;
    std::atomic<bool> bDone{false};
    std::thread producer([&] {
        for (int i = 0; i < 513; ++i) {
            NetDriver::BaseStructRecv env(i);
            handler.ProcessNetMsg(env, std::make_shared<SeqReceiver>(&out));
        }
        bDone = true;
    });
    std::this_thread::sleep_for(100ms);
    ASSERT_FALSE(bDone.load());
    handler.MarkClosing();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!bDone && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(bDone.load());
    producer.join();
    handler.Clear();
    EXPECT_FALSE(handler.IsClosing());
    EXPECT_EQ(handler.QueuedCount(), 0);
}

// A main thread waiting for the queue is woken by each enqueue, whether the receiver comes while
// it still looks (before sleeping) or once it sleeps: 3,000 round trips, the producer holding
// each one back by a random 0-400 us. A lost wake-up shows as a wait that runs to its limit.
TEST(SocketEventHandlerStress, WaitForQueuedWakesOnEveryEnqueueAndNoneIsLost) {
    NetDriver::SocketEventHandler handler;
    std::vector<int> out;
    constexpr int kRounds = 3000;
    std::atomic<int> nAsked{-1};  // the round the main thread waits for
    std::atomic<bool> bStop{false};
    std::thread producer([&] {
        uint32_t nRandom = 12345;
        for (int i = 0; i < kRounds && !bStop;) {
            if (nAsked.load(std::memory_order_acquire) != i) {
                std::this_thread::yield();
                continue;
            }
            nRandom = nRandom * 1664525u + 1013904223u;
            const auto hold = std::chrono::microseconds((nRandom >> 8) % 400);
            for (const auto t0 = std::chrono::steady_clock::now(); std::chrono::steady_clock::now() - t0 < hold;) {
            }
            NetDriver::BaseStructRecv env(i);
            handler.ProcessNetMsg(env, std::make_shared<SeqReceiver>(&out));
            ++i;
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        nAsked.store(i, std::memory_order_release);
        const auto t0 = std::chrono::steady_clock::now();
        // A sleeper whose wake is lost still finds the receiver once its limit runs out: the
        // time it took tells the two apart.
        const bool bQueued = handler.WaitForQueued(5000);
        const auto took = std::chrono::steady_clock::now() - t0;
        if (!bQueued || took >= std::chrono::seconds(3)) {
            ADD_FAILURE() << "round " << i << ": queued " << bQueued << " after "
                          << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms: a lost wake-up";
            break;
        }
        handler.OnUpdate(0.016f);
        if (out.size() != static_cast<size_t>(i) + 1) {
            ADD_FAILURE() << "round " << i << ": " << out.size() << " processed";
            break;
        }
    }
    bStop = true;
    producer.join();
    ASSERT_EQ(out.size(), static_cast<size_t>(kRounds));
    for (int i = 0; i < kRounds; ++i) ASSERT_EQ(out[static_cast<size_t>(i)], i);

    // Nothing coming: the wait ends at its limit and says so; something already queued: at once.
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(handler.WaitForQueued(30));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(30));
    EXPECT_FALSE(handler.WaitForQueued(0));
    NetDriver::BaseStructRecv env(7);
    handler.ProcessNetMsg(env, std::make_shared<SeqReceiver>(&out));
    EXPECT_TRUE(handler.WaitForQueued(0));
    EXPECT_TRUE(handler.WaitForQueued(30000));
}
