// The simulation's packet queue and event lists get their room when the map loads: a battle's
// first burst of packets, however long each, is queued, applied and reported without the heap,
// and a buffer that held a long packet holds a short one without a trace of the long one.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/bs/RtsCallbacks.h"
#include "platform/bs/RtsProtocol.h"
#include "platform/bs/RtsSimulation.h"
#include "support/MaskBytes.h"
#include "util/alloc/AllocationCount.h"

using RtsSim::RtsSimulation;
namespace P = RtsProto;

namespace {

// What the callbacks saw, in fixed room: a callback that allocated would hide the simulation's own.
struct Seen {
    int nAreas = 0;
    float area[4] = {};
    int nRelations = 0;
    int nFrames = 0;
};
Seen g_seen;

RtsCallbacks Counting() {
    RtsCallbacks cb;
    cb.frame = [](uint32_t) { ++g_seen.nFrames; };
    cb.relation = [](uint32_t, float, float, float, float, uint32_t, float) { ++g_seen.nRelations; };
    cb.setSafeArea = [](float l, float r, float t, float b) {
        ++g_seen.nAreas;
        g_seen.area[0] = l;
        g_seen.area[1] = r;
        g_seen.area[2] = t;
        g_seen.area[3] = b;
    };
    return cb;
}

constexpr int kWidth = 40, kHeight = 30;

// A frame of the most movers a packet carries, all standing at spots of this frame's own.
P::FramePacket FullFrame(uint32_t nFrame) {
    P::FramePacket f{nFrame, {}};
    for (uint32_t i = 0; i < P::kMaxMoversPerFrame; ++i) {
        const float x = 2.0f + static_cast<float>(i % 12) * 3.0f + static_cast<float>(nFrame % 3) * 0.25f;
        const float y = 2.0f + static_cast<float>(i / 12) * 5.0f + static_cast<float>(nFrame % 5) * 0.125f;
        f.movers.push_back({100 + i, x, y, 0.5f, 0, 0});
    }
    return f;
}

TEST(RtsQueueRoom, AFirstBurstOfTheLongestPacketsIsQueuedAndAppliedWithoutTheHeap) {
    g_seen = Seen{};
    RtsSimulation sim;
    const std::vector<uint8_t> mask = TestSupport::MaskBytes(TestSupport::BorderedRows(kWidth, kHeight));
    ASSERT_TRUE(sim.LoadMap(mask.data(), mask.size()));
    const RtsCallbacks cb = Counting();
    sim.SetBaseCallbacks(cb);
    sim.SetExtendCallbacks(cb);
    // The movers first: a new mover is a new entry, which is the battle's to make.
    {
        const std::vector<uint8_t> bytes = P::Encode(FullFrame(1));
        sim.OnSync(bytes.data(), bytes.size());
        sim.Update(0);
        ASSERT_EQ(sim.MoverCount(), P::kMaxMoversPerFrame);
    }
    // Then a burst as long as the warm buffers: every one a full frame or a safe area, encoded
    // beforehand, so that only the queue, the decoding, the steps and the reports are counted.
    constexpr uint32_t kBurst = RtsSimulation::kWarmBuffers;
    std::vector<std::vector<uint8_t>> lstPackets;
    for (uint32_t i = 0; i < kBurst; ++i) {
        if (i % 4 == 3) {
            const float f = static_cast<float>(i) * 0.5f;  // inside the map: the bounds are not clamped
            lstPackets.push_back(P::Encode(P::SafeAreaPacket{f, f + 5, f + 10, f * 0.1f}));
        } else {
            lstPackets.push_back(P::Encode(FullFrame(2 + i)));
        }
    }
    const uint64_t nBefore = Util::AllocationCount::ThisThread();
    for (const std::vector<uint8_t>& bytes : lstPackets) sim.OnSync(bytes.data(), bytes.size());
    sim.Update(P::kStepMs);
    EXPECT_EQ(Util::AllocationCount::ThisThread() - nBefore, 0u) << "a packet, an event or a report took the heap";
    EXPECT_EQ(sim.DroppedPackets(), 0u);

    // The last frame's spots and the last area, as if nothing had been reused.
    const P::FramePacket last = FullFrame(2 + kBurst - 2);  // the burst's last frame (its last packet is an area)
    for (const P::MoverState& s : last.movers) {
        const auto view = sim.GetMover(s.id);
        ASSERT_TRUE(view.has_value()) << s.id;
        EXPECT_FLOAT_EQ(view->pos.x, s.x) << s.id;
        EXPECT_FLOAT_EQ(view->pos.y, s.y) << s.id;
    }
    EXPECT_EQ(g_seen.nAreas, static_cast<int>(kBurst / 4));
    const float fLast = static_cast<float>(kBurst - 1) * 0.5f;
    EXPECT_FLOAT_EQ(g_seen.area[0], fLast);
    EXPECT_FLOAT_EQ(g_seen.area[1], fLast + 5);
    EXPECT_FLOAT_EQ(g_seen.area[2], fLast + 10);
    EXPECT_EQ(g_seen.nRelations, static_cast<int>(2 * P::kMaxMoversPerFrame)) << "one report per mover per update";

    // The buffers that held full frames now hold short packets: each reads as itself.
    g_seen.nAreas = 0;
    for (uint32_t i = 0; i < kBurst; ++i) {
        const float f = 1.0f + static_cast<float>(i) * 0.25f;
        const std::vector<uint8_t> bytes = P::Encode(P::SafeAreaPacket{f, f + 1, f + 3, f + 2});
        sim.OnSync(bytes.data(), bytes.size());
    }
    sim.Update(0);
    EXPECT_EQ(g_seen.nAreas, static_cast<int>(kBurst));
    EXPECT_EQ(sim.DroppedPackets(), 0u);
    const float fShort = 1.0f + static_cast<float>(kBurst - 1) * 0.25f;
    EXPECT_FLOAT_EQ(g_seen.area[0], fShort);
    EXPECT_FLOAT_EQ(g_seen.area[1], fShort + 1);
    EXPECT_FLOAT_EQ(g_seen.area[2], fShort + 3);
    EXPECT_FLOAT_EQ(g_seen.area[3], fShort + 2);
}

}  // namespace
