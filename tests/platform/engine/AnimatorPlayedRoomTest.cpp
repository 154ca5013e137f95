// The played-trigger list of an animator with a controller has its room from the start, in the
// animator and in every copy a model's instance makes.
#include "platform/engine/Animator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/alloc/AllocationCount.h"

namespace {

using Platform::Animator;
using Platform::AnimatorState;

std::vector<AnimatorState> TwoStates() {
    AnimatorState idle;
    idle.strName = "idle";
    AnimatorState attack;
    attack.strName = "attack";
    attack.strTrigger = "attack";
    attack.fLength = 0.5f;
    return {idle, attack};
}

TEST(AnimatorPlayedRoom, ComingsBackToLifeRecordWhatTheyConsumeWithoutTheHeap) {
    ASSERT_FALSE(Animator::Recording()) << "the program runs with the record off";
    Animator original;
    original.SetStates(TwoStates());
    original.SetTrigger("born");
    original.Update(0.02f);
    ASSERT_EQ(original.PlayedTriggers(), std::vector<std::string>{"born"});
    Animator copy(original);
    EXPECT_TRUE(copy.PlayedTriggers().empty()) << "a copy has nothing played";

    std::vector<std::string> lstWant;
    for (Animator* pAnimator : {&original, &copy}) {
        SCOPED_TRACE(pAnimator == &original ? "original" : "copy");
        // The original already holds "born" and so must end with five names, the copy starts empty
        // and must end with four. "revive" comes twice, so a repeated name has to be kept.
        lstWant = pAnimator->PlayedTriggers();
        lstWant.insert(lstWant.end(), {"revive", "attack", "stun", "revive"});
        // Read after lstWant has grown, or the test's own allocations would count as the
        // animator's.
        const uint64_t nBefore = Util::AllocationCount::ThisThread();
        for (const char* szTrigger : {"revive", "attack", "stun", "revive"}) {
            pAnimator->SetTrigger(szTrigger);
            pAnimator->Update(0.02f);
        }
        EXPECT_EQ(Util::AllocationCount::ThisThread() - nBefore, 0u);
        EXPECT_EQ(pAnimator->PlayedTriggers(), lstWant) << "in the order they were consumed, taken by a state or not";
        ASSERT_NE(pAnimator->CurrentState(), nullptr);
        EXPECT_EQ(pAnimator->CurrentState()->strName, "attack");
    }
    // One from "born" and four from its own round; a list shared with the copy would hold nine.
    EXPECT_EQ(original.PlayedTriggers().size(), 5u) << "the copy's record is its own";
}

}  // namespace
