/*
 * Sends numbered messages in both directions between the client network module and an in-process
 * peer, through a relay that drops datagrams, then checks what each end received. Every message
 * carries its number in the body, so one comparison with 0, 1, 2 and so on catches loss, repeats
 * and reordering. The module's callbacks are plain functions without a context argument and reach
 * the running test through one global pointer, which must be set before the module starts and stay
 * set until it is disposed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/bs/RaknetPlugins.h"
#include "battle-peer/BattlePeer.h"
#include "support/UdpRelay.h"

namespace {

constexpr uint32_t kMessages = 10000;

struct Arrivals {
    std::mutex mutex;
    std::vector<uint32_t> seqs;
    std::atomic<bool> bConnected{false};
    std::atomic<int> nLost{0};
};
Arrivals* g_pArrivals = nullptr;

// Little-endian, the inverse of Body: 10000 is 0x2710, which Body stores as the hex bytes 10 27 00
// 00. The cast keeps a high top byte from being shifted into the sign bit of an int.
uint32_t SeqOf(const uint8_t* body) { return body[0] | (body[1] << 8) | (body[2] << 16) | (static_cast<uint32_t>(body[3]) << 24); }

void OnRead(const uint8_t* buffer, uint32_t length, uint16_t) {
    // Four header bytes and four number bytes are needed; anything shorter would be read past its
    // end.
    if (length < 8) return;
    std::lock_guard<std::mutex> lock(g_pArrivals->mutex);
    g_pArrivals->seqs.push_back(SeqOf(buffer + 4));
}
void OnConnect() { g_pArrivals->bConnected = true; }
void OnConnectFail(int) { ++g_pArrivals->nLost; }
void OnDisconnect(int) { ++g_pArrivals->nLost; }

std::vector<uint8_t> Body(uint32_t n) { return {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)}; }

// An empty or cut-short list passes too, so the list sizes are checked separately.
bool InOrder(const std::vector<uint32_t>& seqs) {
    for (uint32_t i = 0; i < seqs.size(); ++i) {
        if (seqs[i] != i) return false;
    }
    return true;
}

}  // namespace

// 20% of the datagrams are dropped each way and some are held back: the reliable channel must
// still deliver every message, once, in order, in both directions.
TEST(BattleLinkUnderLoss, TenThousandOrderedMessagesEachWay) {
    Arrivals arrivals;
    g_pArrivals = &arrivals;
    Raknet_LoadModule();
    TestSupport::BattlePeer peer;
    ASSERT_TRUE(peer.Start());
    std::mutex mutex;
    std::vector<uint32_t> atPeer;
    peer.SetPacketHook([&](const TestSupport::BattlePeer::Packet& p) {
        if (p.bytes.size() < 8) return;
        std::lock_guard<std::mutex> lock(mutex);
        atPeer.push_back(SeqOf(p.bytes.data() + 4));
    });
    TestSupport::UdpRelay relay;
    TestSupport::UdpRelay::Options options;
    options.fDropShare = 0.2;
    ASSERT_TRUE(relay.Start(peer.Port(), options));

    ASSERT_TRUE(Raknet_Init(&OnRead, &OnConnect, &OnConnectFail, &OnDisconnect, true, false));
    ASSERT_TRUE(Raknet_Connect("127.0.0.1", relay.Port()));
    Raknet_SetTimeoutTime(true);  // a loaded machine behind a lossy relay must not look like a dead link
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (!arrivals.bConnected && arrivals.nLost == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(arrivals.bConnected);
    ASSERT_TRUE(peer.WaitForClient(10000));

    for (uint32_t i = 0; i < kMessages; ++i) {
        const std::vector<uint8_t> packet = TestSupport::BattlePeer::Frame(10040, Body(i));
        Raknet_SendMsg(packet.data(), static_cast<uint32_t>(packet.size()), 3);
        peer.SendMessage(10040, Body(i));
    }
    auto done = [&] {
        // Each callback takes only one of these two mutexes, so holding both here cannot deadlock.
        std::lock_guard<std::mutex> a(mutex);
        std::lock_guard<std::mutex> b(arrivals.mutex);
        return atPeer.size() >= kMessages && arrivals.seqs.size() >= kMessages;
    };
    while (!done() && arrivals.nLost == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The callbacks use g_pArrivals without a null check, so the module is disposed before the
    // pointer is cleared.
    Raknet_Dispose();
    Raknet_SetTimeoutTime(false);
    peer.Stop();
    relay.Stop();
    g_pArrivals = nullptr;

    EXPECT_EQ(arrivals.nLost.load(), 0);
    EXPECT_GT(relay.Dropped(), 0u);
    // The wait ends at kMessages or more, so a repeated message shows up here as a larger size.
    EXPECT_EQ(atPeer.size(), kMessages);
    EXPECT_TRUE(InOrder(atPeer));
    EXPECT_EQ(arrivals.seqs.size(), kMessages);
    EXPECT_TRUE(InOrder(arrivals.seqs));
}
