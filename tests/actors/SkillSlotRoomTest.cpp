// A skill slot holds a cast part's usual effects in itself and takes room for a longer list
// before the cast's first effect: a later skill with more effects adds them without growing
// the list, and a reset slot starts with none of the last cast's entries.
#include <gtest/gtest.h>

#include "actors/SkillHandler.h"
#include "util/alloc/AllocationCount.h"

namespace {

using Engine::SkillInfo;

TEST(SkillSlotRoom, AReusedSlotTakesUpToItsRoomWithoutHeapAndStartsClean) {
    SkillInfo slot;
    const uint64_t nFirst = Util::AllocationCount::ThisThread();
    slot.ReserveFx(1);
    slot.AddFx(nullptr, false);  // a controller's first cast with one effect
    EXPECT_EQ(Util::AllocationCount::ThisThread() - nFirst, 0u) << "held in the slot itself";
    EXPECT_GE(slot.lstFx.capacity(), SkillInfo::kFxRoom);
    slot.Reset();
    EXPECT_TRUE(slot.lstFx.empty()) << "none of the last cast's effects";
    EXPECT_EQ(slot.lstFx.size(), 0u);

    // The next cast lists as many as the room holds, loops and not alternating.
    const bool kLoops[] = {true, false, false, true};
    static_assert(std::size(kLoops) == SkillInfo::kFxRoom);
    const uint64_t nBefore = Util::AllocationCount::ThisThread();
    slot.ReserveFx(std::size(kLoops));
    for (bool bLoop : kLoops) slot.AddFx(nullptr, bLoop);
    const uint64_t nTaken = Util::AllocationCount::ThisThread() - nBefore;
    EXPECT_EQ(nTaken, 0u);
    ASSERT_EQ(slot.lstFx.size(), std::size(kLoops));
    for (size_t i = 0; i < std::size(kLoops); ++i) {
        EXPECT_EQ(slot.lstFx[i].bLoopEffect, kLoops[i]) << i;
        EXPECT_EQ(slot.lstFx[i].fx.Get(), nullptr) << i;
    }
}

TEST(SkillSlotRoom, ASkillListingMoreThanTheRoomGetsItAllBeforeItsFirstEffect) {
    SkillInfo slot;
    constexpr size_t kCount = SkillInfo::kFxRoom + 3;
    slot.ReserveFx(kCount);
    EXPECT_GE(slot.lstFx.capacity(), kCount);
    const uint64_t nBefore = Util::AllocationCount::ThisThread();
    for (size_t i = 0; i < kCount; ++i) slot.AddFx(nullptr, i % 3 == 0);
    EXPECT_EQ(Util::AllocationCount::ThisThread() - nBefore, 0u) << "never grown while the cast adds";
    ASSERT_EQ(slot.lstFx.size(), kCount);
    for (size_t i = 0; i < kCount; ++i) EXPECT_EQ(slot.lstFx[i].bLoopEffect, i % 3 == 0) << "in spawn order, " << i;
    slot.ReserveFx(1);  // a smaller later skill keeps the larger room
    EXPECT_GE(slot.lstFx.capacity(), kCount);
    EXPECT_EQ(slot.lstFx.size(), kCount) << "reserving keeps the entries";

    // After a reset the long skill again adds past the inline room without heap, and the
    // entries past it are this cast's, not the last one's.
    slot.Reset();
    const uint64_t nAgain = Util::AllocationCount::ThisThread();
    for (size_t i = 0; i < kCount; ++i) slot.AddFx(nullptr, i % 3 != 0);
    EXPECT_EQ(Util::AllocationCount::ThisThread() - nAgain, 0u);
    ASSERT_EQ(slot.lstFx.size(), kCount);
    for (size_t i = 0; i < kCount; ++i) EXPECT_EQ(slot.lstFx[i].bLoopEffect, i % 3 != 0) << i;
}

}  // namespace
