// Room taken ahead for a burst of timers (a map's effects shown at once): arming the burst then
// allocates nothing, and the room taken changes nothing of what the timers do.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/TimerManager.h"
#include "util/alloc/AllocationCount.h"

namespace {

using Engine::Act;
using Engine::TimerManager;

struct Counter {
    int nFired = 0;
    void Fire() { ++nFired; }
};

TEST(TimerReserve, ABurstWithinTheRoomTakenArmsFiresAndClearsAsWithout) {
    constexpr size_t kBurst = 300;
    TimerManager timers;
    Counter early, late;
    const auto nStanding = timers.SetTimer(100.f, Act<>::Bind(&late, &Counter::Fire));  // pending through it all
    timers.Reserve(kBurst);
    EXPECT_EQ(timers.Count(), 1u);
    EXPECT_TRUE(timers.IsPending(nStanding));

    for (int nRound = 0; nRound < 2; ++nRound) {
        SCOPED_TRACE(nRound);
        std::vector<TimerManager::TimerId> lstIds;
        lstIds.reserve(kBurst);
        const uint64_t nBefore = Util::AllocationCount::ThisThread();
        for (size_t i = 0; i < kBurst; ++i) lstIds.push_back(timers.SetTimer(0.5f + 0.001f * static_cast<float>(i), Act<>::Bind(&early, &Counter::Fire)));
        EXPECT_EQ(Util::AllocationCount::ThisThread() - nBefore, 0u) << "the burst grew the timers' storage";
        EXPECT_EQ(timers.Count(), kBurst + 1);
        // Ids stay distinct and every one is found; none of the room's own reaches a caller.
        std::vector<TimerManager::TimerId> lstSorted = lstIds;
        std::sort(lstSorted.begin(), lstSorted.end());
        EXPECT_EQ(std::adjacent_find(lstSorted.begin(), lstSorted.end()), lstSorted.end());
        for (const auto nId : lstIds) ASSERT_TRUE(timers.IsPending(nId));
        EXPECT_TRUE(timers.ClearTimer(lstIds[7]));
        EXPECT_FALSE(timers.IsPending(lstIds[7]));
        early.nFired = 0;
        const uint64_t nTickBefore = Util::AllocationCount::ThisThread();
        timers.Tick(1.f);
        EXPECT_EQ(Util::AllocationCount::ThisThread() - nTickBefore, 0u);
        EXPECT_EQ(early.nFired, static_cast<int>(kBurst) - 1);
        EXPECT_EQ(late.nFired, 0);
        EXPECT_EQ(timers.Count(), 1u);
    }
    // Taking less room than is there already changes nothing.
    timers.Reserve(10);
    timers.Tick(100.f);
    EXPECT_EQ(late.nFired, 1);
    EXPECT_EQ(timers.Count(), 0u);
}

}  // namespace
