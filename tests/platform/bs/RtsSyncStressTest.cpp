#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/bs/RtsPlugins.h"
#include "platform/bs/RtsProtocol.h"
#include "platform/bs/RtsSimulation.h"
#include "support/MaskBytes.h"

namespace P = RtsProto;

namespace {
std::vector<uint32_t> g_frames;  // main thread only: the frame callback runs inside Update
}

// Packets handed in from a network thread while the main thread steps: every accepted frame is
// applied on the main thread, one frame report per update, and the numbering only goes forward.
TEST(RtsSyncStress, PacketsFromASecondThreadWhileTheMainThreadSteps) {
    RtsSim::RtsSimulation sim;
    const std::vector<uint8_t> mask = TestSupport::MaskBytes(TestSupport::BorderedRows(32, 32));
    ASSERT_TRUE(sim.LoadMap(mask.data(), mask.size()));
    RtsCallbacks cb;
    cb.frame = [](uint32_t f) { g_frames.push_back(f); };
    sim.SetBaseCallbacks(cb);
    g_frames.clear();

    constexpr uint32_t kPackets = 20000;
    std::atomic<bool> bDone{false};
    std::thread net([&] {
        const std::vector<uint8_t> garbage = {9, 0, 0x40, 0x27, 1, 2, 3};  // length says 9, size is 7
        for (uint32_t i = 1; i < kPackets; ++i) {
            std::vector<P::MoverState> movers = {{1, 3.5f, 3.5f, 0, 0, P::kMoverMoving}, {2, 5.5f, 5.5f, 0, 1, 0}};
            const std::vector<uint8_t> bytes = P::Encode(P::FramePacket{i, movers});
            sim.OnSync(bytes.data(), bytes.size());
            if (i % 97 == 0) sim.OnSync(garbage.data(), garbage.size());
            if (i % 64 == 0) std::this_thread::yield();
        }
        // The last frame must get in, also when the queue happened to be full just then.
        const std::vector<uint8_t> last = P::Encode(P::FramePacket{kPackets, {}});
        for (;;) {
            const uint64_t nBefore = sim.DroppedPackets();
            sim.OnSync(last.data(), last.size());
            if (sim.DroppedPackets() == nBefore) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        bDone = true;
    });
    size_t nUpdates = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
        const bool bWasDone = bDone.load();
        sim.Update(0.0f);  // no logic frames of its own: the reported frame is the last one received
        ++nUpdates;
        if (bWasDone) break;  // this update drained everything sent before it began
    }
    net.join();
    ASSERT_EQ(g_frames.size(), nUpdates);
    for (size_t i = 1; i < g_frames.size(); ++i) ASSERT_GE(g_frames[i], g_frames[i - 1]);
    EXPECT_EQ(g_frames.back(), kPackets);
    EXPECT_EQ(sim.MoverCount(), 2u);
    EXPECT_GE(sim.DroppedPackets(), kPackets / 97);
}

// The transport keeps handing packets to the process-wide simulation while battles come and go:
// before Init, between Init and Release, and after Release.
TEST(RtsSyncStress, TheNetworkThreadOutlivesReleasedBattles) {
    const std::vector<uint8_t> mask = TestSupport::MaskBytes(TestSupport::BorderedRows(16, 16));
    std::atomic<bool> bStop{false};
    std::thread net([&] {
        uint32_t n = 0;
        while (!bStop.load()) {
            const std::vector<uint8_t> bytes = P::Encode(P::FramePacket{++n, {{7, 4, 4, 0, 0, 0}}});
            Rts_OnSyncPtr(bytes.data(), static_cast<uint32_t>(bytes.size()));
            if (n % 16 == 0) std::this_thread::yield();
        }
    });
    for (int battle = 0; battle < 200; ++battle) {
        ASSERT_TRUE(Rtsmap_Init(mask.data(), static_cast<uint32_t>(mask.size()), 0));
        for (int i = 0; i < 20; ++i) {
            Rts_Update(16);
            if (i == 10) Rts_Reset();
        }
        Rtsmap_Release();
        Rts_Update(16);
    }
    bStop = true;
    net.join();
    Rts_TakeRecord();
    EXPECT_FALSE(Rts_Simulation().HasMap());
}
