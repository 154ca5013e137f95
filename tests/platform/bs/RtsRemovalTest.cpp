// A mover that leaves: what the simulation reports, in order, before it is gone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/bs/RtsProtocol.h"
#include "platform/bs/RtsSimulation.h"
#include "support/MaskBytes.h"

using RtsSim::RtsSimulation;
namespace P = RtsProto;

namespace {

std::vector<std::string> g_calls;  // the callbacks as they came, one line each

// All four callbacks append to one list, so the order between different kinds of report is kept; a
// list per kind would lose it.
RtsCallbacks Recording() {
    RtsCallbacks cb;
    cb.pause = [](uint32_t id, uint32_t type) { g_calls.push_back("pause " + std::to_string(id) + " " + std::to_string(type)); };
    cb.path = [](uint32_t id, float x, float y, float, uint32_t type) {
        // Tenths as whole numbers keep the expected text short: a stop at 3.5, 2.5 is written
        // "35,25", where the floats themselves would print six decimals each.
        g_calls.push_back("path " + std::to_string(id) + " " + std::to_string(static_cast<int>(x * 10)) + "," +
                          std::to_string(static_cast<int>(y * 10)) + " " + std::to_string(type));
        return false;
    };
    cb.pauseAttack = [](uint32_t id, uint32_t target, uint32_t type) {
        g_calls.push_back("pause attack " + std::to_string(id) + " on " + std::to_string(target) + " " + std::to_string(type));
        return 0;
    };
    cb.removeObj = [](uint32_t id) { g_calls.push_back("remove " + std::to_string(id)); };
    return cb;
}

void Feed(RtsSimulation& sim, const P::Packet& p) {
    const std::vector<uint8_t> bytes = P::Encode(p);
    sim.OnSync(bytes.data(), bytes.size());
}

}  // namespace

TEST(RtsRemoval, ALeaverStopsDropsItsPathHasTheAttacksOnItPausedThenGoes) {
    struct Case {
        const char* strName;
        uint32_t nRemove;
        std::vector<std::string> calls;
    };
    // Movers 7, 12 and 30 are on the map in both cases. Removing 12 names each of the others as an
    // attacker, lower id first, and gives the path at 12's own spot; removing 99 must report
    // nothing.
    const Case kCases[] = {
        {"the middle one of three", 12,
         {"pause 12 1", "path 12 35,25 1", "pause attack 7 on 12 1", "pause attack 30 on 12 1", "remove 12"}},
        {"one that is not there", 99, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        g_calls.clear();
        RtsSimulation sim;
        const std::vector<uint8_t> mask = TestSupport::MaskBytes(TestSupport::BorderedRows(12, 8));
        ASSERT_TRUE(sim.LoadMap(mask.data(), mask.size()));
        const RtsCallbacks cb = Recording();
        sim.SetBaseCallbacks(cb);
        sim.SetExtendCallbacks(cb);
        Feed(sim, P::SpawnPacket{7, 2.5f, 2.5f, 0});
        Feed(sim, P::SpawnPacket{12, 3.5f, 2.5f, 0});
        Feed(sim, P::SpawnPacket{30, 5.5f, 4.5f, 0});
        sim.Update(1);
        // The Update above has applied the spawns, so clearing here leaves only what the removal
        // brings.
        g_calls.clear();
        Feed(sim, P::RemovePacket{c.nRemove});
        sim.Update(1);
        EXPECT_EQ(g_calls, c.calls);
        // An empty call list marks the case where nobody leaves: three movers stay, otherwise two.
        EXPECT_EQ(sim.MoverCount(), c.calls.empty() ? 3u : 2u);
    }
}
