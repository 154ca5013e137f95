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
