#include <enet/enet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/bs/RaknetPlugins.h"
#include "platform/bs/RtsPlugins.h"
#include "battle-peer/BattlePeer.h"
#include "support/LogCapture.h"
#include "support/UdpRelay.h"

namespace {

// The module takes plain function pointers: the test's observations live here.
struct Observed {
    std::mutex mutex;
    std::vector<std::vector<uint8_t>> packets;
    std::vector<uint16_t> types;
    std::atomic<int> nConnect{0};
    std::atomic<int> nConnectFail{0};
    std::atomic<int> nDisconnect{0};
    std::atomic<int> nLastError{-1};
    std::atomic<bool> bDisposeInCallback{false};
    std::atomic<int> nStateSeenInCallback{-1};
    std::thread::id callbackThread;
};
Observed* g_pObserved = nullptr;

void OnRead(const uint8_t* buffer, uint32_t length, uint16_t type) {
    std::lock_guard<std::mutex> lock(g_pObserved->mutex);
    g_pObserved->packets.emplace_back(buffer, buffer + length);
    g_pObserved->types.push_back(type);
    g_pObserved->callbackThread = std::this_thread::get_id();
}
void OnConnect() {
    g_pObserved->nStateSeenInCallback = Raknet_GetConnectState();
    ++g_pObserved->nConnect;
    if (g_pObserved->bDisposeInCallback) Raknet_Dispose();  // must not deadlock
}
void OnConnectFail(int error) {
    g_pObserved->nLastError = error;
    ++g_pObserved->nConnectFail;
}
void OnDisconnect(int error) {
    g_pObserved->nLastError = error;
    ++g_pObserved->nDisconnect;
}

// The first ENet command of a datagram (acknowledgements go first in every datagram), in host
// order; false for a datagram too short to hold one.
struct FirstCommand {
    uint8_t nCommand = 0;
    uint8_t nChannel = 0;
    uint16_t nAckedSequence = 0;  // ACKNOWLEDGE only: the reliable sequence number it acknowledges
};
bool ReadFirstCommand(const uint8_t* p, size_t n, FirstCommand& out) {
    if (n < 2) return false;
    const uint16_t nPeerID = static_cast<uint16_t>((p[0] << 8) | p[1]);
    size_t nAt = (nPeerID & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) != 0 ? 4 : 2;
    if ((nPeerID & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) != 0 || n < nAt + 4) return false;
    out.nCommand = p[nAt] & ENET_PROTOCOL_COMMAND_MASK;
    out.nChannel = p[nAt + 1];
    if (out.nCommand == ENET_PROTOCOL_COMMAND_ACKNOWLEDGE && n >= nAt + 6) {
        out.nAckedSequence = static_cast<uint16_t>((p[nAt + 4] << 8) | p[nAt + 5]);
    }
    return true;
}

template <class Pred>
bool WaitUntil(Pred pred, int nTimeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return pred();
}

class RaknetModule : public ::testing::Test {
protected:
    void SetUp() override {
        g_pObserved = &m_observed;
        Raknet_LoadModule();
        ASSERT_TRUE(m_peer.Start());
        ASSERT_TRUE(Raknet_Init(&OnRead, &OnConnect, &OnConnectFail, &OnDisconnect, true, false));
    }
    void TearDown() override {
        Raknet_Dispose();
        m_peer.Stop();
        g_pObserved = nullptr;
    }
    bool ConnectToPeer() {
        return Raknet_Connect("127.0.0.1", m_peer.Port()) && WaitUntil([&] { return m_observed.nConnect > 0; }, 5000) &&
               m_peer.WaitForClient(3000);
    }

    Observed m_observed;
    TestSupport::BattlePeer m_peer;
};

}  // namespace

TEST_F(RaknetModule, ConnectsSendsAndDeliversWholePacketsOnItsOwnThread) {
    ASSERT_TRUE(ConnectToPeer());
    EXPECT_EQ(m_observed.nConnect.load(), 1);
    EXPECT_EQ(m_observed.nStateSeenInCallback.load(), RAKNET_STATE_CONNECTED);
    EXPECT_EQ(Raknet_GetConnectState(), RAKNET_STATE_CONNECTED);

    const std::vector<uint8_t> out = TestSupport::BattlePeer::Frame(11000, {0x08, 0xAC, 0x02});
    Raknet_SendMsg(out.data(), static_cast<uint32_t>(out.size()), 3);
    auto got = m_peer.WaitForPacket(11000, 3000);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->bytes, out);

    m_peer.SendMessage(10040, {1, 2, 3, 4, 5});
    ASSERT_TRUE(WaitUntil([&] { std::lock_guard<std::mutex> l(m_observed.mutex); return !m_observed.packets.empty(); }, 3000));
    std::lock_guard<std::mutex> lock(m_observed.mutex);
    EXPECT_EQ(m_observed.packets[0], TestSupport::BattlePeer::Frame(10040, {1, 2, 3, 4, 5}));
    EXPECT_EQ(m_observed.types[0], 10040);
    EXPECT_NE(m_observed.callbackThread, std::this_thread::get_id());
}

// A server end with ENet's own resend timing counts the client only once the client's
// acknowledgement of its VERIFY_CONNECT arrives, and sends VERIFY_CONNECT again ever further
// apart. Here the first acknowledgement and every repeat of VERIFY_CONNECT are lost: the client
// itself must bring the server round, before it gives up on the link. (It gave up 5 s after the
// CONNECT, with the server never having counted it.)
TEST_F(RaknetModule, ConnectHoldsWhenTheServerNeverHearsTheFirstAcknowledgement) {
    TestSupport::BattlePeer plain;
    plain.SetBoundResends(false);
    ASSERT_TRUE(plain.Start());
    std::atomic<int> nVerifies{0};
    std::atomic<int> nAcksDropped{0};
    TestSupport::UdpRelay::Options options;
    options.fDropShare = 0;
    options.fDelayShare = 0;
    options.fDuplicateShare = 0;
    options.fnDrop = [&](bool bToTarget, const uint8_t* p, size_t n) {
        FirstCommand c;
        if (!ReadFirstCommand(p, n, c)) return false;
        if (!bToTarget && c.nCommand == ENET_PROTOCOL_COMMAND_VERIFY_CONNECT) return nVerifies++ > 0;
        // VERIFY_CONNECT is the server's first reliable command on the connection channel.
        if (bToTarget && c.nCommand == ENET_PROTOCOL_COMMAND_ACKNOWLEDGE && c.nChannel == 0xFF && c.nAckedSequence == 1) {
            return nAcksDropped++ == 0;
        }
        return false;
    };
    TestSupport::UdpRelay relay;
    ASSERT_TRUE(relay.Start(plain.Port(), options));
    ASSERT_TRUE(Raknet_Connect("127.0.0.1", relay.Port()));
    // Whichever comes first: the server counts the client, or the client gives up.
    ASSERT_TRUE(WaitUntil([&] { return plain.HasClient() || m_observed.nDisconnect > 0 || m_observed.nConnectFail > 0; }, 20000));
    EXPECT_TRUE(plain.HasClient());
    EXPECT_EQ(m_observed.nDisconnect.load(), 0);
    EXPECT_EQ(m_observed.nConnectFail.load(), 0);
    EXPECT_GE(nAcksDropped.load(), 1);  // the case really came about
    EXPECT_GE(nVerifies.load(), 1);
    ASSERT_TRUE(plain.HasClient());

    // The link the server counts carries messages both ways.
    const std::vector<uint8_t> out = TestSupport::BattlePeer::Frame(11000, {0x08, 0xAC, 0x02});
    Raknet_SendMsg(out.data(), static_cast<uint32_t>(out.size()), 3);
    auto got = plain.WaitForPacket(11000, 5000);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->bytes, out);
    plain.SendMessage(10040, {1, 2, 3});
    ASSERT_TRUE(WaitUntil([&] { std::lock_guard<std::mutex> l(m_observed.mutex); return !m_observed.packets.empty(); }, 5000));
    EXPECT_EQ(Raknet_GetConnectState(), RAKNET_STATE_CONNECTED);
    EXPECT_EQ(plain.ConnectCount(), 1);
    Raknet_Dispose();
    relay.Stop();
}

TEST_F(RaknetModule, SecondConnectWhileConnectingOrConnectedIsRefused) {
    ASSERT_TRUE(Raknet_Connect("127.0.0.1", m_peer.Port()));
    EXPECT_FALSE(Raknet_Connect("127.0.0.1", m_peer.Port()));
    ASSERT_TRUE(WaitUntil([&] { return m_observed.nConnect > 0; }, 5000));
    EXPECT_FALSE(Raknet_Connect("127.0.0.1", m_peer.Port()));
    EXPECT_TRUE(WaitUntil([&] { return m_peer.ConnectCount() >= 1; }, 3000));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(m_peer.ConnectCount(), 1);
}

TEST_F(RaknetModule, RefusesWhatItCannotStart) {
    TestSupport::LogCapture log;
    EXPECT_FALSE(Raknet_Connect("not-a-number", m_peer.Port()));
    EXPECT_FALSE(Raknet_Connect("127.0.0.1", 0));
    EXPECT_FALSE(Raknet_Connect(nullptr, m_peer.Port()));
    ASSERT_TRUE(Raknet_Init(&OnRead, &OnConnect, &OnConnectFail, &OnDisconnect, true, true));
    EXPECT_FALSE(Raknet_Connect("127.0.0.1", m_peer.Port()));
    EXPECT_TRUE(log.Contains("IPv6"));
    EXPECT_EQ(Raknet_GetConnectState(), RAKNET_STATE_NONE);
    // Sending without a link is dropped with a line, not queued for later.
    const uint8_t bytes[4] = {4, 0, 1, 0};
    Raknet_SendMsg(bytes, 4, 3);
    EXPECT_TRUE(log.Contains("not connected"));
}

TEST_F(RaknetModule, PeerCloseIsReportedButOurOwnIsNot) {
    ASSERT_TRUE(ConnectToPeer());
    m_peer.DropLink();
    ASSERT_TRUE(WaitUntil([&] { return m_observed.nDisconnect > 0; }, 5000));
    EXPECT_EQ(m_observed.nLastError.load(), RAKNET_ERROR_REMOTE_CLOSE);
    EXPECT_NE(Raknet_GetConnectState(), RAKNET_STATE_CONNECTED);

    // A new link, closed by us: no disconnect report follows.
    ASSERT_TRUE(Raknet_Connect("127.0.0.1", m_peer.Port()));
    ASSERT_TRUE(WaitUntil([&] { return m_observed.nConnect > 1; }, 5000));
    Raknet_Disconnect();
    EXPECT_EQ(Raknet_GetConnectState(), RAKNET_STATE_DISCONNECT);
    ASSERT_TRUE(WaitUntil([&] { return !m_peer.HasClient(); }, 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(m_observed.nDisconnect.load(), 1);
}

TEST_F(RaknetModule, MalformedPacketsAreDroppedAndTheLinkGoesOn) {
    ASSERT_TRUE(ConnectToPeer());
    TestSupport::LogCapture log;
    m_peer.SendRaw({0x01, 0x00});                          // shorter than a header
    m_peer.SendRaw({0x09, 0x00, 0x40, 0x27, 0x01});         // header says 9 bytes, 5 arrive
    m_peer.SendMessage(10040, {0xAA});                      // a good one after them
    ASSERT_TRUE(WaitUntil([&] { std::lock_guard<std::mutex> l(m_observed.mutex); return !m_observed.packets.empty(); }, 3000));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::lock_guard<std::mutex> lock(m_observed.mutex);
    ASSERT_EQ(m_observed.packets.size(), 1u);
    EXPECT_EQ(m_observed.packets[0], TestSupport::BattlePeer::Frame(10040, {0xAA}));
    EXPECT_TRUE(log.Contains("shorter than its header"));
    EXPECT_TRUE(log.Contains("header length differs"));
}

TEST_F(RaknetModule, NoCallbackAfterDisposeReturns) {
    ASSERT_TRUE(ConnectToPeer());
    for (int i = 0; i < 200; ++i) m_peer.SendMessage(10040, {static_cast<uint8_t>(i)});
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Raknet_Dispose();
    size_t nAfterDispose = 0;
    {
        std::lock_guard<std::mutex> lock(m_observed.mutex);
        nAfterDispose = m_observed.packets.size();
    }
    EXPECT_EQ(Raknet_GetConnectState(), RAKNET_STATE_NONE);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::lock_guard<std::mutex> lock(m_observed.mutex);
    EXPECT_EQ(m_observed.packets.size(), nAfterDispose);
}

TEST_F(RaknetModule, DisposeFromInsideACallbackStopsTheThread) {
    m_observed.bDisposeInCallback = true;
    ASSERT_TRUE(Raknet_Connect("127.0.0.1", m_peer.Port()));
    ASSERT_TRUE(WaitUntil([&] { return m_observed.nConnect > 0; }, 5000));
    // The thread stops after the callback; the owner's Dispose then joins it and cleans up.
    Raknet_Dispose();
    EXPECT_EQ(Raknet_GetConnectState(), RAKNET_STATE_NONE);
    ASSERT_TRUE(Raknet_Init(&OnRead, &OnConnect, &OnConnectFail, &OnDisconnect, true, false));
    m_observed.bDisposeInCallback = false;
    ASSERT_TRUE(Raknet_Connect("127.0.0.1", m_peer.Port()));
    EXPECT_TRUE(WaitUntil([&] { return m_observed.nConnect > 1; }, 5000));
}

TEST_F(RaknetModule, UpdateServicesTheLinkWhenThreadModeIsOff) {
    ASSERT_TRUE(Raknet_Init(&OnRead, &OnConnect, &OnConnectFail, &OnDisconnect, false, false));
    ASSERT_TRUE(Raknet_Connect("127.0.0.1", m_peer.Port()));
    const bool bUp = WaitUntil([&] {
        Raknet_UpdateMsg();
        return m_observed.nConnect > 0;
    }, 5000);
    ASSERT_TRUE(bUp);
    // Our side is up once the server's answer is in; the server's side only once our
    // acknowledgement, which goes out on a later update, reaches it. A packet sent before
    // then has no one to go to.
    ASSERT_TRUE(WaitUntil([&] {
        Raknet_UpdateMsg();
        return m_peer.HasClient();
    }, 5000));
    EXPECT_EQ(m_observed.callbackThread, std::thread::id());  // no packet yet
    m_peer.SendMessage(10040, {7});
    ASSERT_TRUE(WaitUntil([&] {
        Raknet_UpdateMsg();
        std::lock_guard<std::mutex> l(m_observed.mutex);
        return !m_observed.packets.empty();
    }, 3000));
    std::lock_guard<std::mutex> lock(m_observed.mutex);
    EXPECT_EQ(m_observed.callbackThread, std::this_thread::get_id());
}

TEST(RtsModule, RecordsWhatItIsHandedAndTheLoadedFlag) {
    Rts_RecordPackets(true);
    Rts_TakeRecord();
    Rtsmap_LoadModule();
    EXPECT_TRUE(Rtsmap_IsLoaded());
    Rtsmap_UnLoadModule();
    EXPECT_FALSE(Rtsmap_IsLoaded());
    const uint8_t packet[6] = {6, 0, 0x40, 0x27, 1, 2};
    Rts_OnSyncPtr(packet, 6);
    Rts_Reset();
    Rts_Reset();
    RtsRecord rec = Rts_TakeRecord();
    ASSERT_EQ(rec.packets.size(), 1u);
    EXPECT_EQ(rec.packets[0], std::vector<uint8_t>(packet, packet + 6));
    EXPECT_EQ(rec.nResetCount, 2);
    EXPECT_TRUE(Rts_TakeRecord().packets.empty());
    // Off, packets pass to the simulation without a copy kept; resets are still counted.
    Rts_RecordPackets(false);
    Rts_OnSyncPtr(packet, 6);
    Rts_Reset();
    rec = Rts_TakeRecord();
    EXPECT_TRUE(rec.packets.empty());
    EXPECT_EQ(rec.nResetCount, 1);
}
