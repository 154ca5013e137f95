/*
 * Checks that a world's late-tick walk visits the same actors in the same order as its tick walk
 * while actors stop, restart, die or spawn. Probe actors write "name.Tick" and "name.Late" into
 * the fixture's log through a global pointer, so SetUp must set that pointer before a frame runs.
 * A frame empties the log, ticks the world once and hands back what was written. The table test
 * makes a change, compares the two frames that follow, then builds a new world for the next case.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "actors/Actor.h"
#include "world/World.h"

namespace {

using Engine::Actor;
using Engine::TickType;
using Engine::World;

std::vector<std::string>* g_pLateLog = nullptr;

// Notes its ticks and late ticks; the hook lets a test act from inside its late tick.
class LateProbe : public Actor {
public:
    LateProbe() { tickFunction.TickType = TickType::Tick_EveryFrame; }
    void Tick(float) override { g_pLateLog->push_back(GetName() + ".Tick"); }
    void LateTick(float) override {
        g_pLateLog->push_back(GetName() + ".Late");
        // The hook is moved out and the member emptied before the call, so it acts in one late
        // tick only and the running function does not live in the actor it may destroy or take off
        // the list.
        if (fnOnLate) {
            auto fn = std::move(fnOnLate);
            fnOnLate = nullptr;
            fn();
        }
    }
    std::function<void()> fnOnLate;
};

class WorldLateTick : public ::testing::Test {
public:  // the cases' changes act on the world
    void SetUp() override {
        g_pLateLog = &log;
        NewWorld();
    }
    void NewWorld() {
        // The old world goes before the new one is built, so two never exist side by side.
        pWorld.reset();
        Engine::WorldContext ctx;
        ctx.worldType = Engine::WorldType::Battle;
        pWorld = std::make_unique<World>(ctx);
    }
    void TearDown() override {
        pWorld.reset();
        g_pLateLog = nullptr;
    }
    LateProbe* Spawn(const std::string& strName) {
        return pWorld->SpawnActor<LateProbe>(strName, Platform::Vector3::zero, Platform::Quaternion::identity);
    }
    std::vector<std::string> Frame() {
        log.clear();
        pWorld->Tick(0.01f);
        // Returned as a copy, since the next call empties the log.
        return log;
    }
    std::vector<std::string> log;
    std::unique_ptr<World> pWorld;
};

// The late walk has its own list of actors: it must follow every change of the tick list, in
// the same order, also when the change comes from inside a late tick.
TEST_F(WorldLateTick, FollowsTheTickListThroughEveryChange) {
    struct Case {
        const char* szName;
        std::function<void(WorldLateTick&, LateProbe* a, LateProbe* b, LateProbe* c)> fnChange;
        // For a hook case the change only arms the hook, which fires during this frame's late
        // walk. When a takes b off, b.Tick is already logged but b.Late is not; in the second
        // frame both are missing.
        std::vector<std::string> frame;  // the next frame
        std::vector<std::string> after;  // the frame after it
    };
    using V = std::vector<std::string>;
    // The two walks do not interleave: the last tick comes before the first late tick.
    const V kAll{"a.Tick", "b.Tick", "c.Tick", "a.Late", "b.Late", "c.Late"};
    const Case kCases[] = {
        {"nothing", [](WorldLateTick&, LateProbe*, LateProbe*, LateProbe*) {}, kAll, kAll},
        {"middle one stops ticking", [](WorldLateTick&, LateProbe*, LateProbe* b, LateProbe*) { b->SetTick(TickType::Tick_None); },
         V{"a.Tick", "c.Tick", "a.Late", "c.Late"}, V{"a.Tick", "c.Tick", "a.Late", "c.Late"}},
        {"middle one stops and starts again: last in both",
         [](WorldLateTick&, LateProbe*, LateProbe* b, LateProbe*) {
             // Taking b off and linking it again puts it at the tail, so a, b, c becomes a, c, b
             // in both walks.
             b->SetTick(TickType::Tick_None);
             b->SetTick(TickType::Tick_EveryFrame);
         },
         V{"a.Tick", "c.Tick", "b.Tick", "a.Late", "c.Late", "b.Late"}, V{"a.Tick", "c.Tick", "b.Tick", "a.Late", "c.Late", "b.Late"}},
        {"first one becomes an interval actor", [](WorldLateTick&, LateProbe* a, LateProbe*, LateProbe*) { a->SetTick(TickType::Tick_Interval); },
         V{"b.Tick", "c.Tick", "b.Late", "c.Late"}, V{"b.Tick", "c.Tick", "b.Late", "c.Late"}},
        {"the next one is taken off inside a late tick",
         [](WorldLateTick&, LateProbe* a, LateProbe* b, LateProbe*) { a->fnOnLate = [b] { b->SetTick(TickType::Tick_None); }; },
         V{"a.Tick", "b.Tick", "c.Tick", "a.Late", "c.Late"}, V{"a.Tick", "c.Tick", "a.Late", "c.Late"}},
        {"the last one is taken off inside a late tick",
         [](WorldLateTick&, LateProbe* a, LateProbe*, LateProbe* c) { a->fnOnLate = [c] { c->SetTick(TickType::Tick_None); }; },
         V{"a.Tick", "b.Tick", "c.Tick", "a.Late", "b.Late"}, V{"a.Tick", "b.Tick", "a.Late", "b.Late"}},
        {"one takes itself off inside its late tick",
         [](WorldLateTick&, LateProbe*, LateProbe* b, LateProbe*) { b->fnOnLate = [b] { b->SetTick(TickType::Tick_None); }; }, kAll,
         V{"a.Tick", "c.Tick", "a.Late", "c.Late"}},
        {"one destroyed inside a late tick",
         [](WorldLateTick& t, LateProbe* a, LateProbe* b, LateProbe*) { a->fnOnLate = [&t, b] { t.pWorld->DestroyActor(b); }; },
         V{"a.Tick", "b.Tick", "c.Tick", "a.Late", "c.Late"}, V{"a.Tick", "c.Tick", "a.Late", "c.Late"}},
        {"one spawned inside a late tick waits for its first tick",
         [](WorldLateTick& t, LateProbe* a, LateProbe*, LateProbe*) { a->fnOnLate = [&t] { t.Spawn("d"); }; },
         V{"a.Tick", "b.Tick", "c.Tick", "a.Late", "b.Late", "c.Late"},
         V{"a.Tick", "b.Tick", "c.Tick", "d.Tick", "a.Late", "b.Late", "c.Late", "d.Late"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        LateProbe* pA = Spawn("a");
        LateProbe* pB = Spawn("b");
        LateProbe* pC = Spawn("c");
        // The untouched frame proves the starting order, so a later mismatch comes from the
        // change.
        EXPECT_EQ(Frame(), kAll);
        c.fnChange(*this, pA, pB, pC);
        EXPECT_EQ(Frame(), c.frame);
        EXPECT_EQ(Frame(), c.after);
        // Actors that stay listed or pooled here would otherwise show up in the next case, which
        // spawns the same names.
        NewWorld();
    }
}

}  // namespace
