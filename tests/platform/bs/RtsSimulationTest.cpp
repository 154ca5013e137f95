/*
 * Checks the battle simulation from its file and packet formats up to whole runs. The first tests
 * call the mask, packet, fog and path code directly; the later ones drive an RtsSimulation through
 * a fixture that loads a drawn map, feeds it orders or encoded packets and steps it with Update.
 * What the simulation reports goes through callbacks into one global record, which the fixture
 * empties before each test. Orders and packets show their effect only after an Update, so the
 * tests call it, often with 0 ms, before they look.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/bs/BSLog.h"
#include "platform/bs/RtsPlugins.h"
#include "platform/bs/RtsProtocol.h"
#include "platform/bs/RtsSimulation.h"
#include "support/MaskBytes.h"

using RtsSim::RtsSimulation;
using RtsSim::Vec2;
using TestSupport::MaskBytes;
namespace P = RtsProto;

namespace {

constexpr float kPi = 3.14159265f;

// The simulation takes plain function pointers: what they saw lands here.
struct Seen {
    std::vector<uint32_t> frames;
    struct Relation { uint32_t id; float x, y, face; };
    std::vector<Relation> relations;
    struct Goal { uint32_t id; uint32_t type; };
    std::vector<Goal> goals;
    std::vector<std::pair<uint32_t, float>> faces;
    struct Forward { uint32_t id; float dir; bool go; };
    std::vector<Forward> forwards;
    std::vector<uint32_t> removed;
    std::vector<std::pair<uint32_t, uint32_t>> masks;
    std::vector<std::vector<float>> areas;
    std::vector<std::string> logs;
    // When set, the frame callback releases this simulation while its Update is still running.
    RtsSimulation* pReleaseInCallback = nullptr;
};
Seen g_seen;

// The same set is installed as base and extend callbacks by the fixture. Each lambda captures
// nothing, as a function pointer requires, and so can reach only the global record.
RtsCallbacks Recording() {
    RtsCallbacks cb;
    cb.frame = [](uint32_t f) {
        // The frame is recorded before the release, so the one report that triggers it still
        // counts.
        g_seen.frames.push_back(f);
        if (g_seen.pReleaseInCallback) g_seen.pReleaseInCallback->Release();
    };
    cb.relation = [](uint32_t id, float x, float y, float, float face, uint32_t, float) { g_seen.relations.push_back({id, x, y, face}); };
    cb.goal = [](uint32_t id, float, float, float, float, uint32_t type) { g_seen.goals.push_back({id, type}); };
    cb.face = [](uint32_t id, float face) { g_seen.faces.emplace_back(id, face); };
    cb.goForward = [](uint32_t id, float dir, bool go) { g_seen.forwards.push_back({id, dir, go}); };
    cb.removeObj = [](uint32_t id) { g_seen.removed.push_back(id); };
    cb.removeMask = [](uint32_t x, uint32_t y) { g_seen.masks.emplace_back(x, y); };
    cb.setSafeArea = [](float l, float r, float t, float b) { g_seen.areas.push_back({l, r, t, b}); };
    return cb;
}

class Sim : public ::testing::Test {
protected:
    void SetUp() override {
        // This also clears pReleaseInCallback, which could otherwise still point at a simulation
        // local to an earlier test.
        g_seen = Seen{};
        BS_SET_LOG([](const char* msg, uint32_t) { g_seen.logs.emplace_back(msg); });
    }
    // The log hook is global and outlives the fixture, so it is taken off again for the tests that
    // run without one.
    void TearDown() override { BS_SET_LOG(nullptr); }
    // A client simulation on the picture, callbacks recorded.
    void Load(RtsSimulation& sim, const std::vector<std::string>& rows) {
        const std::vector<uint8_t> mask = MaskBytes(rows);
        ASSERT_TRUE(sim.LoadMap(mask.data(), mask.size()));
        const RtsCallbacks cb = Recording();
        sim.SetBaseCallbacks(cb);
        sim.SetExtendCallbacks(cb);
    }
    // Goes through the byte format on purpose: the packet is encoded, then decoded by the
    // simulation, as one from the server would be.
    static void Feed(RtsSimulation& sim, const P::Packet& p) {
        const std::vector<uint8_t> bytes = P::Encode(p);
        sim.OnSync(bytes.data(), bytes.size());
    }
    // Searches the log lines since SetUp for a fragment, so a test need not know the full wording.
    static bool Logged(const std::string& part) {
        for (const std::string& l : g_seen.logs) {
            if (l.find(part) != std::string::npos) return true;
        }
        return false;
    }
};

// A closed room of 12 by 8 cells with a wall one cell thick, which leaves x from 1 to 11 and y
// from 1 to 7 open.
const std::vector<std::string> kOpen = TestSupport::BorderedRows(12, 8);

}  // namespace

TEST(RtsMask, ParsesAndRefusesWhatItCannotUse) {
    struct Case { const char* strName; std::vector<uint8_t> bytes; bool bOk; int w, h; };
    std::vector<uint8_t> extra = MaskBytes({"#.", ".~"});
    extra.push_back(0x99);
    std::vector<uint8_t> shortCells = MaskBytes({"#.", ".~"});
    shortCells.pop_back();
    std::vector<uint8_t> nanCorner = MaskBytes({".."});
    const float fNan = std::numeric_limits<float>::quiet_NaN();
    // Copied bytewise because offset 2 need not be aligned for a float.
    std::memcpy(nanCorner.data() + 2, &fNan, 4);
    // 39.9 cells across: the strip past the last whole column has no cells.
    P::MaskGrid partial;
    partial.rtX = 39.9f;
    partial.rtY = 2;
    // 39 * 2 = 78 cells are written. A reader that rounded 39.9 up to 40 columns would look for 80
    // and refuse the file as too short.
    partial.cells.assign(39 * 2, 0);
    // After the rows, the third number given to MaskBytes is the tile size and the fourth the
    // version. Width and height are 0 in the refused rows and are not compared there.
    const Case kCases[] = {
        {"two by two", MaskBytes({"#.", ".~"}), true, 2, 2},
        {"extra bytes after the cells", extra, true, 2, 2},
        {"a span that is not whole", P::WriteMask(partial), true, 39, 2},
        {"version 2", MaskBytes({".."}, 0, 0, 1, 2), false, 0, 0},
        {"shorter than its header", std::vector<uint8_t>(21, 0), false, 0, 0},
        {"shorter than its cells", shortCells, false, 0, 0},
        {"tile size 0", MaskBytes({".."}, 0, 0, 0), false, 0, 0},
        {"corner not a number", nanCorner, false, 0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        std::string strWhy;
        auto grid = P::ParseMask(c.bytes.data(), c.bytes.size(), &strWhy);
        ASSERT_EQ(grid.has_value(), c.bOk) << strWhy;
        if (!grid) {
            EXPECT_FALSE(strWhy.empty());
            // A refused mask leaves the optional empty, so the size checks below must not be
            // reached.
            continue;
        }
        EXPECT_EQ(grid->width, c.w);
        EXPECT_EQ(grid->height, c.h);
    }
    // Column by column: {"#.", ".~"} has the wall at (0, 0) and the water at (1, 1).
    auto grid = P::ParseMask(kCases[0].bytes.data(), kCases[0].bytes.size());
    // A cell sits at x * height + y, so with height 2 the wall at (0, 0) is entry 0 and the water
    // at (1, 1) is entry 3.
    EXPECT_EQ(grid->cells, (std::vector<uint8_t>{0x41, 0x00, 0x00, 0x51}));
}

TEST(RtsPackets, RoundTripAndRefuseMalformedOnes) {
    const std::vector<P::Packet> kPackets = {
        P::FramePacket{42, {{7, 1.5f, 2.5f, 0.5f, 0.25f, P::kMoverMoving}, {9, -3, 4, 0, 0, 0}}},
        P::SpawnPacket{7, 1, 2, 3}, P::RemovePacket{9}, P::RemoveMaskPacket{3, 4}, P::SafeAreaPacket{1, 2, 3, 4},
        P::MoveToPacket{7, 5, 6}, P::GoalEndPacket{7, P::GOAL_SEEK}, P::GoForwardPacket{7, 1.25f, 1},
    };
    for (const P::Packet& p : kPackets) {
        const std::vector<uint8_t> bytes = P::Encode(p);
        auto back = P::Decode(bytes.data(), bytes.size());
        ASSERT_TRUE(back.has_value());
        // Comparing the bytes of a second encoding covers every packet type in the list without a
        // comparison for each struct.
        EXPECT_EQ(P::Encode(*back), bytes);
    }

    std::vector<uint8_t> spawn = P::Encode(P::SpawnPacket{7, 1, 2, 3});
    // Takes the bytes by value, so each case edits its own copy and spawn stays intact for the
    // next.
    auto with = [](std::vector<uint8_t> b, auto&& edit) {
        edit(b);
        return b;
    };
    const float fInf = std::numeric_limits<float>::infinity();
    struct Case { const char* strName; std::vector<uint8_t> bytes; };
    // Bytes 0 and 2 are the low halves of the length and the id. With the high half of the id at
    // 0x27, a low half of 0x2D gives 9984 + 45 = 10029. The cases that lengthen or shorten the
    // body correct byte 0 as well; otherwise the length check would refuse them first and the
    // layout check would go untested. Byte 8 of a frame packet is its mover count, after the 4
    // byte header and the 4 byte frame number.
    const Case kBad[] = {
        {"empty", {}},
        {"length field too big", with(spawn, [](auto& b) { b[0] += 1; })},
        {"id below the range", with(spawn, [](auto& b) { b[2] = 0x2D; })},          // 10029
        {"id above the range", with(spawn, [](auto& b) { b[2] = 0x84; })},          // 10116
        {"unknown id in the range", with(spawn, [](auto& b) { b[2] = 0x63; })},     // 10083
        {"body short of its layout", with(spawn, [](auto& b) { b.pop_back(); b[0] -= 1; })},
        {"body longer than its layout", with(spawn, [](auto& b) { b.push_back(0); b[0] += 1; })},
        {"frame count past the body", with(P::Encode(P::FramePacket{1, {}}), [](auto& b) { b[8] = 1; })},
        {"body over 1024 bytes", P::Encode(P::FramePacket{1, std::vector<P::MoverState>(49)})},
        {"a position that is not finite", P::Encode(P::SpawnPacket{7, fInf, 0, 0})},
    };
    for (const Case& c : kBad) {
        SCOPED_TRACE(c.strName);
        std::string strWhy;
        // The empty case may pass a null pointer with size 0, which must be refused with a reason
        // like the others.
        EXPECT_FALSE(P::Decode(c.bytes.data(), c.bytes.size(), &strWhy).has_value());
        EXPECT_FALSE(strWhy.empty());
    }
    // Frames too big for one packet are split, every part within the body limit.
    const auto parts = P::EncodeFrames(5, std::vector<P::MoverState>(100));
    // 49 movers are already too many for one body, as shown above, so two parts hold at most 96
    // and 100 movers need a third.
    ASSERT_EQ(parts.size(), 3u);
    for (const auto& b : parts) EXPECT_TRUE(P::Decode(b.data(), b.size()).has_value());
}

TEST(RtsFog, WriterAndReaderAgreeAndBadFilesAreRefused) {
    P::FogSettings s;
    s.fViewRadius = 6.5f;
    s.rules[6] = P::SIGHT_HIDE;
    const std::vector<uint8_t> bytes = P::WriteFog(s);
    ASSERT_EQ(bytes.size(), P::kFogSize);
    auto back = P::ParseFog(bytes.data(), bytes.size());
    ASSERT_TRUE(back.has_value());
    // Exact comparison is fine here: 6.5 has an exact float form and is only stored and read back.
    EXPECT_EQ(back->fViewRadius, 6.5f);
    EXPECT_EQ(back->rules[6], P::SIGHT_HIDE);

    auto with = [&](size_t at, uint8_t v) {
        std::vector<uint8_t> b = bytes;
        b[at] = v;
        return b;
    };
    // Apart from the empty file, each entry is the good file with a single byte changed, so a
    // refusal can only come from that byte.
    const std::vector<std::vector<uint8_t>> kBad = {{}, with(0, 'X'), with(4, 2), with(6, 0) /* interval 0 */, with(20, 9)};
    for (const auto& b : kBad) EXPECT_FALSE(P::ParseFog(b.data(), b.size()).has_value());
}

// Walks the returned legs with the same sweep and radius the mover has, so a path that brushes a
// wall corner fails even if its points are all in open cells.
TEST(RtsPathFinder, GoesAroundWallsWithoutCuttingCorners) {
    const std::vector<std::string> rows = {
        "##########",
        "#........#",
        "#######..#",
        "#........#",
        "##########",
    };
    RtsSim::RtsGrid grid;
    const auto mask = MaskBytes(rows);
    grid.Load(*P::ParseMask(mask.data(), mask.size()));
    RtsSim::RtsPathFinder finder;
    std::vector<Vec2> path;
    // From the bottom-left pocket to the top-left corner: the only way is round the wall's right end.
    ASSERT_TRUE(finder.FindPath(grid, {1.5f, 1.5f}, {1.5f, 3.5f}, P::kMoverRadius, path));
    ASSERT_FALSE(path.empty());
    EXPECT_FLOAT_EQ(path.back().x, 1.5f);
    EXPECT_FLOAT_EQ(path.back().y, 3.5f);
    // The first leg runs from the start itself, so the sweep covers the whole way and not just the
    // stretch between returned points.
    Vec2 at{1.5f, 1.5f};
    float fMaxX = 0;
    for (const Vec2& p : path) {
        EXPECT_TRUE(grid.SweepClear(at, p, P::kMoverRadius)) << "leg to " << p.x << "," << p.y;
        fMaxX = std::max(fMaxX, p.x);
        at = p;
    }
    EXPECT_GT(fMaxX, 6.5f);  // it went round, not through
    // Cell by cell the way is 6 steps right, 2 up and 6 back, 14 in all.
    EXPECT_LE(path.size(), 4u);  // smoothed: straight legs, not one point per cell

    // Two walls touching at a corner leave only a diagonal gap: no way through it.
    const std::vector<std::string> corner = {
        "#####",
        "#.#.#",
        "##..#",
        "#####",
    };
    const auto cornerMask = MaskBytes(corner);
    // The grid and the finder are used again for a smaller map, 5 by 4 after 10 by 5, so nothing
    // of the first search may leak into the second.
    grid.Load(*P::ParseMask(cornerMask.data(), cornerMask.size()));
    // The start cell (1, 2) and the goal cell (2, 1) meet only in the point (2, 2), which a mover
    // with a radius cannot pass.
    EXPECT_FALSE(finder.FindPath(grid, {1.5f, 2.5f}, {2.5f, 1.5f}, P::kMoverRadius, path));
    // A goal inside a wall or off the map has no path.
    EXPECT_FALSE(finder.FindPath(grid, {2.5f, 1.5f}, {0.5f, 0.5f}, P::kMoverRadius, path));
    EXPECT_FALSE(finder.FindPath(grid, {2.5f, 1.5f}, {40, 40}, P::kMoverRadius, path));
}

TEST_F(Sim, GoalMoveWalksThePathAndEndsWithStop) {
    RtsSimulation sim;
    Load(sim, {"#########", "#.......#", "#.#####.#", "#.......#", "#########"});
    sim.Spawn(3, 1.5f, 1.5f, 0);
    sim.MoveTo(3, 1.5f, 3.5f);
    // Stops at the first goal report. The limit of 200 steps, under 7 seconds of battle, turns a
    // mover that never arrives into a failed size check instead of a hang.
    for (int i = 0; i < 200 && g_seen.goals.empty(); ++i) sim.Update(P::kStepMs);
    ASSERT_EQ(g_seen.goals.size(), 1u);
    EXPECT_EQ(g_seen.goals[0].type, P::GOAL_STOP);
    const auto m = sim.GetMover(3);
    EXPECT_NEAR(m->pos.x, 1.5f, 1e-3f);
    EXPECT_NEAR(m->pos.y, 3.5f, 1e-3f);
    // Looks at every position reported on the way, since a shortcut through the wall would still
    // end at the right spot.
    for (const auto& r : g_seen.relations) EXPECT_FALSE(sim.Grid().CircleBlocked({r.x, r.y}, P::kMoverRadius));

    sim.MoveTo(3, 4.5f, 2.5f);  // inside the wall
    // No time passes, yet the failure is reported: an order's outcome does not wait for a logic
    // step.
    sim.Update(0);
    ASSERT_EQ(g_seen.goals.size(), 2u);
    EXPECT_EQ(g_seen.goals[1].type, P::GOAL_FINDPATH_FAIL);
}

TEST_F(Sim, AMoverSlidesAlongAWallItWalksInto) {
    RtsSimulation sim;
    Load(sim, kOpen);
    sim.Spawn(7, 9.0f, 2.0f, 0);
    // From (9, 2) the right wall is nearer than the top one, so the mover loses its sideways
    // motion first and must keep the upward part to reach the corner.
    sim.GoForward(7, kPi / 4, true);  // up and right, into the right border wall
    for (int i = 0; i < 60; ++i) sim.Update(P::kStepMs);
    const auto m = sim.GetMover(7);
    EXPECT_NEAR(m->pos.x, 11.0f - P::kMoverRadius, 0.15f);  // held by the wall at x = 11
    EXPECT_NEAR(m->pos.y, 7.0f - P::kMoverRadius, 0.15f);   // slid up to the top wall
    EXPECT_FALSE(sim.Grid().CircleBlocked(m->pos, P::kMoverRadius));
}

TEST_F(Sim, OneGoForwardPerChangeOfIntent) {
    RtsSimulation sim;
    Load(sim, kOpen);
    sim.Spawn(7, 5, 4, 0);
    // Returns how many goForward reports this one update added, because the record keeps growing
    // through the test.
    auto update = [&](float ms) {
        const size_t n = g_seen.forwards.size();
        sim.Update(ms);
        return g_seen.forwards.size() - n;
    };
    sim.GoForward(7, 1.0f, false);
    EXPECT_EQ(update(16), 0u);  // standing still was never sent as moving: nothing changed
    sim.GoForward(7, 1.0f, true);
    // The same order twice before an update counts as one change.
    sim.GoForward(7, 1.0f, true);
    EXPECT_EQ(update(16), 1u);
    EXPECT_TRUE(g_seen.forwards.back().go);
    sim.GoForward(7, 1.0f + P::kGoForwardThreshold * 0.5f, true);
    // 200 ms is longer than the send interval, so only the small angle can be what holds this turn
    // back.
    EXPECT_EQ(update(200), 0u);  // a turn below the threshold is not sent
    sim.GoForward(7, 2.0f, true);
    EXPECT_EQ(update(16), 1u);
    sim.GoForward(7, 3.0f, true);
    EXPECT_EQ(update(16), 0u);  // within the interval: held back...
    // 116 ms have now passed since the direction 2.0 was sent. It was too early at 16 ms, so the
    // interval ends somewhere between the two.
    EXPECT_EQ(update(100), 1u);  // ...and sent once it has passed
    EXPECT_FLOAT_EQ(g_seen.forwards.back().dir, 3.0f);
    sim.GoForward(7, 3.0f, false);
    // Only 1 ms after the last report, well inside the interval that held back the turn before.
    EXPECT_EQ(update(1), 1u);  // stopping is never held back
    EXPECT_FALSE(g_seen.forwards.back().go);
    EXPECT_EQ(update(16), 0u);
    for (const auto& f : g_seen.forwards) EXPECT_EQ(f.id, 7u);
}

TEST_F(Sim, ExactlyOneFrameReportPerUpdateWithoutDrift) {
    RtsSimulation sim;
    Load(sim, kOpen);
    // Covers no time at all, less than a step, about one step and many steps at once; each must
    // still give a single report.
    const float kElapses[] = {0, 5, 16.667f, 33.334f, 100, 1000, 16, 0.001f};
    for (float ms : kElapses) {
        const size_t n = g_seen.frames.size();
        sim.Update(ms);
        EXPECT_EQ(g_seen.frames.size(), n + 1) << ms << " ms";
    }
    // Equal neighbours are allowed: an update too short for a logic step reports the same frame
    // again.
    for (size_t i = 1; i < g_seen.frames.size(); ++i) EXPECT_GE(g_seen.frames[i], g_seen.frames[i - 1]);

    // 16 ms frames: after 600 of them (9.6 s) the logic has run 288 frames, not 300 nor 240.
    RtsSimulation steady;
    Load(steady, kOpen);
    for (int i = 0; i < 600; ++i) steady.Update(16);
    // At 30 logic frames a second, 9.6 s make 288. Time left over after a step has to carry on to
    // the next update: dropping the 14.7 ms that remain after every third update would leave only
    // 200.
    EXPECT_EQ(steady.CurrentFrame(), 288u);
    // 60 frames a second for ten seconds: exactly 300 logic frames.
    RtsSimulation sixty;
    Load(sixty, kOpen);
    for (int i = 0; i < 600; ++i) sixty.Update(1000.0f / 60.0f);
    // One frame of tolerance, because 1000 / 60 is rounded as a float and the last step may fall
    // on either side of the end.
    EXPECT_NEAR(static_cast<double>(sixty.CurrentFrame()), 300.0, 1.0);
}

TEST_F(Sim, TheClientFollowsTheAuthoritysFramesAndOrders) {
    RtsSimulation sim;
    Load(sim, kOpen);
    Feed(sim, P::SpawnPacket{9, 3, 3, 0});
    // Nobody has given mover 9 a local order, so its position is taken from the server's frame.
    Feed(sim, P::FramePacket{500, {{9, 4, 3, 0, 0, P::kMoverMoving}}});
    sim.Update(1);
    EXPECT_EQ(g_seen.frames.back(), 500u);  // the server's numbering from the first frame packet
    for (int i = 0; i < 100; ++i) sim.Update(P::kStepMs);
    EXPECT_EQ(sim.CurrentFrame(), 500u + P::kMaxLeadFrames);  // no further ahead of a silent server
    EXPECT_GT(sim.GetMover(9)->pos.x, 4.0f);                   // the remote mover was carried on meanwhile
    // Had this older frame been applied, the mover would stand at x = 1 after the next update.
    Feed(sim, P::FramePacket{400, {{9, 1, 1, 0, 0, 0}}});      // stale: ignored
    sim.Update(0);
    EXPECT_GT(sim.GetMover(9)->pos.x, 4.0f);

    ASSERT_TRUE(g_seen.removed.empty());
    // Cell (0, 3) belongs to the left border wall, so both the report and the opened cell can be
    // checked.
    Feed(sim, P::RemoveMaskPacket{0, 3});
    Feed(sim, P::RemoveMaskPacket{12, 3});       // one past the width: dropped
    Feed(sim, P::SafeAreaPacket{-50, 6, 100, 1});  // clamped into the map
    Feed(sim, P::GoalEndPacket{9, P::GOAL_FOLLOW});
    // Removed last, so that the goal report before it still concerns a mover that exists.
    Feed(sim, P::RemovePacket{9});
    sim.Update(0);
    EXPECT_EQ(g_seen.masks, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 3}}));
    EXPECT_FALSE(sim.Grid().Blocked(0, 3));
    ASSERT_EQ(g_seen.areas.size(), 1u);
    // On the 12 by 8 map the left edge goes from -50 to 0 and the top from 100 to 8; 6 and 1 are
    // inside and stay.
    EXPECT_EQ(g_seen.areas[0], (std::vector<float>{0, 6, 8, 1}));
    ASSERT_FALSE(g_seen.goals.empty());
    EXPECT_EQ(g_seen.goals.back().type, P::GOAL_FOLLOW);
    EXPECT_EQ(g_seen.removed, (std::vector<uint32_t>{9}));
    EXPECT_EQ(sim.MoverCount(), 0u);
}

TEST_F(Sim, TheLocalMoverIsPredictedAndSnappedOnlyWhenFarOff) {
    RtsSimulation sim;
    Load(sim, kOpen);
    Feed(sim, P::SpawnPacket{7, 3, 4, 0});
    sim.Update(0);
    // A direction given here, not by packet, makes the simulation move 7 ahead of the server.
    sim.GoForward(7, 0, true);
    sim.Update(P::kStepMs * 3);
    const float fPredicted = sim.GetMover(7)->pos.x;
    EXPECT_GT(fPredicted, 3.0f);  // moved before the server said anything
    // The frame numbers rise from 1 to 2, because a frame that is not newer could be ignored as
    // stale and prove nothing about snapping.
    Feed(sim, P::FramePacket{1, {{7, 3.1f, 4, 0, 0, P::kMoverMoving}}});  // behind by the round trip: kept
    sim.Update(0);
    // The update in between lasts 0 ms, so the mover has not walked on and the predicted position
    // must be unchanged.
    EXPECT_FLOAT_EQ(sim.GetMover(7)->pos.x, fPredicted);
    Feed(sim, P::FramePacket{2, {{7, 8, 2, 0, 0, P::kMoverMoving}}});  // far off: snapped
    sim.Update(0);
    EXPECT_FLOAT_EQ(sim.GetMover(7)->pos.x, 8.0f);
    EXPECT_FLOAT_EQ(sim.GetMover(7)->pos.y, 2.0f);
}

TEST_F(Sim, BadPacketsAreLoggedAndDroppedAndEarlyOrLateOnesAreHarmless) {
    RtsSimulation sim;
    const std::vector<uint8_t> good = P::Encode(P::SpawnPacket{7, 1, 1, 0});
    sim.OnSync(good.data(), good.size());  // before any map: dropped quietly
    sim.OnSync(nullptr, 0);
    // The spawn sent before the map is not counted as dropped, so the count is 1 and not 2.
    EXPECT_EQ(sim.DroppedPackets(), 1u);  // the null one has no header
    Load(sim, kOpen);
    sim.Update(0);
    // The early spawn was not kept for the map that came later.
    EXPECT_EQ(sim.MoverCount(), 0u);

    std::vector<uint8_t> wrongLength = good;
    wrongLength[0] = 3;
    sim.OnSync(wrongLength.data(), wrongLength.size());
    std::vector<uint8_t> badBody = P::Encode(P::RemovePacket{1});
    badBody.push_back(0);
    // The length field is raised with the added byte, so this packet passes the length check and
    // fails on its body.
    badBody[0] += 1;
    sim.OnSync(badBody.data(), badBody.size());
    sim.Update(0);
    // One from the null packet and two from the bad ones. The count is read after Update, so it
    // holds packets refused on arrival as well as those refused once the queue is worked through.
    EXPECT_EQ(sim.DroppedPackets(), 3u);
    EXPECT_TRUE(Logged("length field differs"));
    EXPECT_TRUE(Logged("body longer than its layout"));

    sim.Release();
    sim.OnSync(good.data(), good.size());
    sim.Update(16);
    EXPECT_EQ(sim.MoverCount(), 0u);
}

TEST_F(Sim, ACallbackMayReleaseTheSimulation) {
    RtsSimulation sim;
    Load(sim, kOpen);
    sim.Spawn(7, 3, 3, 0);
    sim.GoForward(7, 0, true);
    g_seen.pReleaseInCallback = &sim;
    sim.Update(P::kStepMs * 2);
    EXPECT_FALSE(sim.HasMap());
    // Two steps were due, but after the callback has released the map the running Update must not
    // touch it or report again.
    EXPECT_EQ(g_seen.frames.size(), 1u);
    sim.Update(16);  // no map: nothing more
    EXPECT_EQ(g_seen.frames.size(), 1u);
}

TEST_F(Sim, EntryPointsLoadTheMapAndTheFogForTheirHandle) {
    const std::vector<uint8_t> mask = MaskBytes(kOpen);
    const std::vector<uint8_t> fog = P::WriteFog();
    // 10 bytes cut the mask short, and a failed load must leave no instance behind.
    EXPECT_FALSE(Rtsmap_Init(mask.data(), 10, 0));
    EXPECT_EQ(Rtsmap_GetInstance(), nullptr);
    ASSERT_TRUE(Rtsmap_Init(mask.data(), static_cast<uint32_t>(mask.size()), 0));
    int32_t w = 0, h = 0;
    EXPECT_TRUE(Rtsmap_GetWorldSize(&w, &h));
    EXPECT_EQ(w, 12);
    EXPECT_EQ(h, 8);
    int nOther = 0;
    // The fog loads only for the handle of the current map; the address of an unrelated variable
    // is refused.
    EXPECT_FALSE(RtsView_Load(&nOther, fog.data(), static_cast<uint32_t>(fog.size()), 0));
    EXPECT_TRUE(RtsView_Load(Rtsmap_GetInstance(), fog.data(), static_cast<uint32_t>(fog.size()), 0));
    // These entry points work on global state, so the map and the fog are released before the next
    // test.
    Rtsmap_Release();
    RtsView_Release();
    EXPECT_FALSE(Rtsmap_GetWorldSize(&w, &h));
    EXPECT_EQ(Rtsmap_GetInstance(), nullptr);
}

namespace {

// A mask whose tile size makes a move's sample count endless (found by fuzzing): the sweep along
// the move must neither turn an infinite quotient into an int nor loop for ever.
TEST(RtsDamagedMask, AnEndlessSweepIsBoundedByTheGrid) {
    const std::vector<uint8_t> bytes = {
        0x01, 0x00, 0x00, 0x00, 0x74, 0x91, 0x4d, 0x46, 0x4f, 0x47, 0x00, 0xff, 0xff, 0x72, 0xfd, 0x72, 0xf4, 0x72,
        0x72, 0x72, 0x72, 0x72, 0x72, 0xf4, 0x72, 0x00, 0x00, 0x72, 0x72, 0xba, 0xba, 0xba, 0xba, 0xba, 0xba, 0xba,
        0xba, 0xba, 0xba, 0xba, 0xba, 0xba, 0xba, 0xba, 0xba, 0xba, 0xba, 0xba, 0xba, 0x01, 0x00, 0x00, 0x72};
    BS_SET_LOG(nullptr);
    const auto grid = P::ParseMask(bytes.data(), bytes.size());
    // The mask has to pass the parser, otherwise its extreme values would never reach the
    // simulation.
    ASSERT_TRUE(grid);
    RtsSimulation sim;
    ASSERT_TRUE(sim.LoadMap(bytes.data(), bytes.size()));
    // Positions come from the parsed corners and tile size: half a tile in is the middle of the
    // first cell, one and a half the middle of the next column.
    sim.Spawn(1, grid->lbX + grid->tileSize * 0.5f, grid->lbY + grid->tileSize * 0.5f, 0);
    sim.MoveTo(1, grid->rtX - grid->tileSize * 0.5f, grid->rtY - grid->tileSize * 0.5f);
    sim.Spawn(2, grid->lbX + grid->tileSize * 1.5f, grid->lbY + grid->tileSize * 0.5f, 0);
    // Mover 1 takes the path search and mover 2 the straight walk, so both kinds of movement meet
    // the odd tile size.
    sim.GoForward(2, 0.7f, true);
    // Nothing is compared afterwards: the test passes when these eight updates return.
    for (int i = 0; i < 8; ++i) sim.Update(P::kStepMs);
}

}  // namespace
