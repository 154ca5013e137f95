// A pawn's animator, once its component is set up, has put its controller's triggers into the
// name table: the name a cast keeps for the trigger it fired is then found there in the battle's
// frames instead of being added, and still reads back as the trigger.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actors/AnimatorComponent.h"
#include "platform/engine/Animator.h"
#include "platform/engine/FrameDriver.h"
#include "platform/engine/SceneObject.h"
#include "util/FName.h"
#include "util/alloc/AllocationCount.h"

namespace {

using Engine::AnimatorComponent;
using Platform::Animator;
using Platform::AnimatorState;

class AnimatorTriggerNames : public ::testing::Test {
protected:
    void SetUp() override { Platform::FrameDriver::ResetForTest(); }
    void TearDown() override { Platform::FrameDriver::ResetForTest(); }
    // Names longer than a short string holds, unique to this test: an addition takes the heap.
    static AnimatorState State(const std::string& strName, const std::string& strTrigger) {
        AnimatorState state;
        state.strName = strName;
        state.strTrigger = strTrigger;
        return state;
    }
    static uint64_t AllocationsOfName(const char* szName, std::string* pRead) {
        const uint64_t nBefore = Util::AllocationCount::ThisThread();
        const Util::FName name(szName);
        const uint64_t nTaken = Util::AllocationCount::ThisThread() - nBefore;
        *pRead = name.ToString();
        return nTaken;
    }
};

TEST_F(AnimatorTriggerNames, TheModelsTriggersAreKnownNamesOnceItsComponentIsSetUp) {
    Animator* pAnimator = Platform::SceneObject::Create("hero")->AddComponent<Animator>();
    pAnimator->SetStates({State("idle", ""), State("cast", "TriggerNamesTestCastSkillTrigger"),
                          State("sweep", "TriggerNamesTestSweepSkillTrigger")});
    AnimatorComponent anim(pAnimator);
    std::string strRead;
    EXPECT_EQ(AllocationsOfName("TriggerNamesTestCastSkillTrigger", &strRead), 0u);
    EXPECT_EQ(strRead, "TriggerNamesTestCastSkillTrigger");
    EXPECT_EQ(AllocationsOfName("TriggerNamesTestSweepSkillTrigger", &strRead), 0u);
    EXPECT_EQ(strRead, "TriggerNamesTestSweepSkillTrigger");
    // A trigger no state of the model listens for is added when first named, and read back too.
    EXPECT_GT(AllocationsOfName("TriggerNamesTestNoStateListensForIt", &strRead), 0u);
    EXPECT_EQ(strRead, "TriggerNamesTestNoStateListensForIt");

    // A new model's animator: its own triggers become known when the component takes it.
    Animator* pOther = Platform::SceneObject::Create("mount")->AddComponent<Animator>();
    pOther->SetStates({State("idle", ""), State("ride", "TriggerNamesTestRideSkillTrigger")});
    anim.SetAnimator(pOther);
    EXPECT_EQ(AllocationsOfName("TriggerNamesTestRideSkillTrigger", &strRead), 0u);
    EXPECT_EQ(strRead, "TriggerNamesTestRideSkillTrigger");
}

}  // namespace
