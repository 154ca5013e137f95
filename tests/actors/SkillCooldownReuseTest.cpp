// A player controller's cooldowns are kept in a flat list that the pool hands on with the
// controller: the next participant starts unsynchronised, sees none of the last one's ends, and
// its cooldowns take no heap.
#include <gtest/gtest.h>

#include "actors/PlayerController.h"
#include "support/AimWorld.h"
#include "util/alloc/AllocationCount.h"

using Engine::PlayerController;

namespace {

class SkillCooldownReuse : public ActorTest::AimWorld {};

TEST_F(SkillCooldownReuse, AHandedOnControllerStartsUnsynchronisedAndTakesNoHeap) {
    Engine::Player* p = MakePlayer(7, 0, Platform::Vector3(5, 0, 5));
    PlayerController* pc = p->GetPlayerController();
    ASSERT_NE(pc, nullptr);
    EXPECT_FLOAT_EQ(pc->GetSkillCD(81002101), 999999.f);
    // Ids in the order a battle sends them, some twice, more than a kit has.
    const uint32_t kIds[] = {81002101, 82002101, 82002301, 181002101, 81002101, 82002101};
    for (uint32_t nId : kIds) pc->SyncSkillCD(nId, 3000);
    pc->SyncSkillCD(82002301, 1000);  // written again in place: the later end holds
    EXPECT_NEAR(pc->GetSkillCD(81002101), 3.f, 1e-3f);
    EXPECT_NEAR(pc->GetSkillCD(82002301), 1.f, 1e-3f);
    EXPECT_FLOAT_EQ(pc->GetSkillCD(81009999), 0.f) << "synchronised: an id without an entry is ready";
    EXPECT_EQ(pc->HeroSkillID(), 81002101u);

    pc->Destroyed();  // the pool takes it for the next participant
    EXPECT_FLOAT_EQ(pc->GetSkillCD(81002101), 999999.f) << "none of the last participant's cooldowns";
    EXPECT_FLOAT_EQ(pc->GetHeroSkillCD(), 999999.f);
    EXPECT_EQ(pc->HeroSkillID(), 0u);

    const uint64_t nBefore = Util::AllocationCount::ThisThread();
    for (uint32_t nId : kIds) pc->SyncSkillCD(nId, 2000);
    const uint64_t nTaken = Util::AllocationCount::ThisThread() - nBefore;
    EXPECT_EQ(nTaken, 0u);
    EXPECT_NEAR(pc->GetSkillCD(82002301), 2.f, 1e-3f);
    EXPECT_EQ(pc->HeroSkillID(), 81002101u);
}

}  // namespace
