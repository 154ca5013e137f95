// A skill slot's effect list takes room for a cast part's effects when it is first made, and
// keeps it across casts: a later skill with more effects adds them without growing the list,
// and a reset slot starts with none of the last cast's entries.
#include <gtest/gtest.h>

#include "actors/SkillHandler.h"
#include "util/alloc/AllocationCount.h"

namespace {

using Engine::SkillInfo;

TEST(SkillSlotRoom, AReusedSlotTakesUpToItsRoomWithoutHeapAndStartsClean) {
    SkillInfo slot;
    slot.AddFx(nullptr, false);  // a one-effect skill makes the list
    ASSERT_TRUE(slot.lstFx);
    EXPECT_GE(slot.lstFx->capacity(), SkillInfo::kFxRoom);
    slot.Reset();
    EXPECT_TRUE(slot.lstFx->empty()) << "none of the last cast's effects";

    // The next cast lists as many as the room holds, loops and not alternating.
    const bool kLoops[] = {true, false, false, true};
    static_assert(std::size(kLoops) == SkillInfo::kFxRoom);
    const uint64_t nBefore = Util::AllocationCount::ThisThread();
    slot.ReserveFx(std::size(kLoops));
    for (bool bLoop : kLoops) slot.AddFx(nullptr, bLoop);
    const uint64_t nTaken = Util::AllocationCount::ThisThread() - nBefore;
    EXPECT_EQ(nTaken, 0u);
    ASSERT_EQ(slot.lstFx->size(), std::size(kLoops));
    for (size_t i = 0; i < std::size(kLoops); ++i) {
        EXPECT_EQ((*slot.lstFx)[i].bLoopEffect, kLoops[i]) << i;
        EXPECT_EQ((*slot.lstFx)[i].fx.Get(), nullptr) << i;
    }
}

TEST(SkillSlotRoom, ASkillListingMoreThanTheRoomGetsItAllBeforeItsFirstEffect) {
    SkillInfo slot;
    slot.ReserveFx(SkillInfo::kFxRoom + 3);
    ASSERT_TRUE(slot.lstFx);
    EXPECT_GE(slot.lstFx->capacity(), SkillInfo::kFxRoom + 3);
    const auto* pBlock = slot.lstFx->data();
    for (size_t i = 0; i < SkillInfo::kFxRoom + 3; ++i) slot.AddFx(nullptr, i % 2 == 0);
    EXPECT_EQ(slot.lstFx->data(), pBlock) << "never grown while the cast adds";
    EXPECT_EQ(slot.lstFx->size(), SkillInfo::kFxRoom + 3);
    slot.ReserveFx(1);  // a smaller later skill keeps the larger room
    EXPECT_GE(slot.lstFx->capacity(), SkillInfo::kFxRoom + 3);
    EXPECT_EQ(slot.lstFx->size(), SkillInfo::kFxRoom + 3) << "reserving keeps the entries";
}

}  // namespace
