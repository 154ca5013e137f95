/*
 * Checks what AnimatorComponent asks of the Animator it wraps, by reading back the animator's
 * recorded events, pending triggers and parameters. The component remembers the last trigger it
 * set, and a later trigger, stop, bool or reset withdraws that trigger if the animator has not
 * consumed it yet. Animator::Update is what consumes triggers, so whether a test calls it between
 * two requests decides if a withdrawal is expected.
 */
#include "actors/AnimatorComponent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Animator.h"
#include "platform/engine/FrameDriver.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"

namespace {

using Engine::AnimatorComponent;
using Platform::Animator;

class AnimatorComponentTest : public ::testing::Test {
protected:
    void SetUp() override {
        Platform::FrameDriver::ResetForTest();
        // Recording is switched for the whole Animator class, not for one instance, so TearDown
        // has to turn it off again.
        Animator::SetRecording(true);  // these tests read what was asked of the animator
        pObject = Platform::SceneObject::Create("hero");
        pAnimator = pObject->AddComponent<Animator>();
    }
    void TearDown() override {
        Animator::SetRecording(false);
        Platform::FrameDriver::ResetForTest();
    }
    // Joins kind and name, as in "SetTrigger run", so one comparison covers the calls, their
    // arguments and their order.
    std::vector<std::string> Kinds() const {
        std::vector<std::string> lst;
        for (const auto& e : pAnimator->Events()) lst.push_back(e.strKind + " " + e.strName);
        return lst;
    }
    Platform::SceneObject* pObject = nullptr;
    Animator* pAnimator = nullptr;
};

TEST_F(AnimatorComponentTest, SecondTriggerInAFrameWithdrawsTheFirst) {
    AnimatorComponent anim(pAnimator);
    anim.Trigger("attack");
    anim.Trigger("skill");
    pAnimator->Update(0.016f);
    EXPECT_EQ(pAnimator->PlayedTriggers(), std::vector<std::string>{"skill"});
    // Once consumed, a trigger is not withdrawn again.
    pAnimator->ClearEvents();
    // "skill" was consumed by the update above, so a "ResetTrigger skill" ahead of this event
    // would mean the component still took it for pending.
    anim.Trigger("run");
    EXPECT_EQ(Kinds(), std::vector<std::string>{"SetTrigger run"});
    EXPECT_EQ(anim.LastTriggerName(), "run");
}

TEST_F(AnimatorComponentTest, InactiveAnimatorIgnoresTriggersButTakesBools) {
    AnimatorComponent anim(pAnimator);
    anim.Trigger("idle");
    pAnimator->Update(0.016f);
    pAnimator->ClearEvents();
    // "idle" has been consumed and the events cleared by now, so whatever is recorded next comes
    // from the calls made while inactive.
    pObject->SetActive(false);
    anim.Trigger("attack");
    anim.StopTrigger("attack");
    EXPECT_TRUE(pAnimator->Events().empty());
    EXPECT_EQ(anim.LastTriggerName(), "idle");
    anim.SetBool("dead", true);
    EXPECT_TRUE(pAnimator->GetBool("dead"));
}

TEST_F(AnimatorComponentTest, StopTriggerWithdrawsThePendingOneAndFiresItsStop) {
    AnimatorComponent anim(pAnimator);
    anim.Trigger("channel");
    // The stop trigger's name is the given name with "stop" in front, so "channel" gives
    // "stopchannel", which also becomes the last trigger name.
    anim.StopTrigger("channel");
    EXPECT_EQ(Kinds(), (std::vector<std::string>{"SetTrigger channel", "ResetTrigger channel", "SetTrigger stopchannel"}));
    EXPECT_FALSE(pAnimator->IsTriggerPending("channel"));
    EXPECT_TRUE(pAnimator->IsTriggerPending("stopchannel"));
    EXPECT_EQ(anim.LastTriggerName(), "stopchannel");
}

TEST_F(AnimatorComponentTest, BoolAfterAPendingTriggerWithdrawsItAndResetThenDoesNothing) {
    AnimatorComponent anim(pAnimator);
    anim.Trigger("attack");
    anim.SetBool("dead", true);
    EXPECT_FALSE(pAnimator->IsTriggerPending("attack"));
    // SetBool forgets the name as well as withdrawing the trigger, which leaves the following
    // Reset nothing to withdraw. Reset itself keeps the name.
    EXPECT_TRUE(anim.LastTriggerName().empty());
    pAnimator->ClearEvents();
    anim.Reset();
    EXPECT_TRUE(pAnimator->Events().empty());
    // Reset withdraws a pending trigger and keeps its name.
    anim.Trigger("hit");
    anim.Reset();
    EXPECT_FALSE(pAnimator->IsTriggerPending("hit"));
    EXPECT_EQ(anim.LastTriggerName(), "hit");
}

TEST_F(AnimatorComponentTest, VelocityOrderAndSimulationWhateverTheCulling) {
    AnimatorComponent anim(pAnimator);
    anim.SetVelocity(2.f, 0.5f, -0.25f);
    ASSERT_EQ(pAnimator->Events().size(), 3u);
    EXPECT_EQ(pAnimator->GetFloat("VelocityX"), 0.5f);
    EXPECT_EQ(pAnimator->GetFloat("VelocityY"), -0.25f);
    EXPECT_EQ(pAnimator->GetFloat("Velocity"), 2.f);
    EXPECT_EQ(pAnimator->Events()[0].fValue, 0.5f) << "VelocityX first, Velocity last";
    EXPECT_EQ(pAnimator->Events()[2].fValue, 2.f);

    pAnimator->SetCullingMode(Platform::AnimatorCullingMode::CullCompletely);
    Platform::Time::AdvanceFrame(0.02f);
    // Culling is lifted to AlwaysAnimate for this one update and the caller's mode is put back
    // afterwards. The step comes from the frame time, 0.02 here.
    anim.SimulateAnimator();
    EXPECT_EQ(pAnimator->LastUpdateCulling(), Platform::AnimatorCullingMode::AlwaysAnimate);
    EXPECT_EQ(pAnimator->cullingMode(), Platform::AnimatorCullingMode::CullCompletely);
    EXPECT_FLOAT_EQ(pAnimator->Events().back().fValue, 0.02f);
}

TEST_F(AnimatorComponentTest, DestroyedOrMissingAnimatorIsIgnored) {
    AnimatorComponent none(nullptr);
    none.Trigger("a");
    none.SetBool("b", true);
    none.SimulateAnimator();
    EXPECT_EQ(none.GetAnimator(), nullptr);
    AnimatorComponent anim(pAnimator);
    // The fixture's own pAnimator dangles from here on, so the animator may only be looked up
    // through the component.
    Platform::SceneObject::DestroyImmediate(pObject);
    EXPECT_EQ(anim.GetAnimator(), nullptr);
    anim.Trigger("a");  // must not touch the freed animator
    anim.SetVelocity(1, 1, 1);
}

}  // namespace
