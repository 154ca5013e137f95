// The frame's quick ways through the animator, the animation player and its curves: a step that
// only moves the state's time on, a float written without a call, a curve evaluated from where
// it was last found. Each must give what the full way gives, also right after it was taken.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Animation.h"
#include "platform/engine/AnimationCurve.h"
#include "platform/engine/Animator.h"
#include "platform/engine/FrameDriver.h"
#include "platform/engine/SceneObject.h"
#include "HeroAnimatorStates.h"

namespace {

using namespace Platform;
using Journal = std::vector<std::string>;

struct Receiver : ComponentT<Receiver> {
    Journal* pJournal = nullptr;
    float fValue = -1;  // a clip's field
    float* AnimatedFloat(std::string_view strField) override { return strField == "value" ? &fValue : nullptr; }
    void ReceiveAnimationEvent(const AnimationEvent& event) override { pJournal->push_back(event.functionName); }
    const char* TypeName() const override { return "Receiver"; }
};

class AnimatorFrameSkips : public ::testing::Test {
protected:
    void SetUp() override {
        FrameDriver::ResetForTest();
        // A model's animator has its controller when it enters the scene (the frame asks then
        // whether it has frame calls): made on a template, then instantiated.
        pTemplate = SceneObject::CreateTemplate("hero");
        pTemplate->AddComponent<Receiver>()->pJournal = &journal;
        Animator* pModel = pTemplate->AddComponent<Animator>();
        pModel->SetStates(EngineTest::HeroAnimatorStates(0.5f));
        pObject = SceneObject::Instantiate(*pTemplate);
        pAnimator = pObject->GetComponent<Animator>();
        ASSERT_NE(pAnimator, nullptr);
    }
    void TearDown() override { FrameDriver::ResetForTest(); }
    std::string State() const { return pAnimator->CurrentState() ? pAnimator->CurrentState()->strName : "(none)"; }

    Journal journal;
    std::shared_ptr<SceneObject> pTemplate;
    SceneObject* pObject = nullptr;
    Animator* pAnimator = nullptr;
};

// Long runs of quiet frames, then a trigger, a withdrawn trigger, a stop trigger: each is taken
// on the very next frame, and a withdrawn one leaves the quiet steps as they were.
TEST_F(AnimatorFrameSkips, ATriggerAfterQuietFramesIsTakenOnTheNextFrame) {
    for (int i = 0; i < 20; ++i) FrameDriver::Frame(0.1f);
    EXPECT_EQ(State(), "idle");
    EXPECT_NEAR(pAnimator->StateTime(), 2.0f, 1e-4f) << "quiet frames still move the state's time on";

    pAnimator->SetTrigger("cast");
    FrameDriver::Frame(0.1f);
    EXPECT_EQ(State(), "cast");
    EXPECT_FALSE(pAnimator->IsTriggerPending("cast"));
    for (int i = 0; i < 3; ++i) FrameDriver::Frame(0.1f);
    EXPECT_TRUE(journal.empty()) << "0.4 s into the cast: its event at 0.5 is not due";
    FrameDriver::Frame(0.1f);
    EXPECT_EQ(journal, (Journal{"half"}));
    for (int i = 0; i < 5; ++i) FrameDriver::Frame(0.1f);
    EXPECT_EQ(State(), "idle") << "the cast ends at its length after quiet frames";
    EXPECT_EQ(journal, (Journal{"half"}));

    // Set and withdrawn between two frames: nothing happens, and the steps stay quiet.
    pAnimator->SetTrigger("stun");
    pAnimator->ResetTrigger("stun");
    const float fBefore = pAnimator->StateTime();
    FrameDriver::Frame(0.1f);
    EXPECT_EQ(State(), "idle");
    EXPECT_NEAR(pAnimator->StateTime(), fBefore + 0.1f, 1e-5f);

    // A trigger no transition uses stays pending (as on the engine) and must not stop the
    // others: the looping stun is entered and left by its own triggers.
    pAnimator->SetTrigger("nobody");
    pAnimator->SetTrigger("stun");
    FrameDriver::Frame(0.1f);
    EXPECT_EQ(State(), "stun");
    for (int i = 0; i < 10; ++i) FrameDriver::Frame(0.1f);
    EXPECT_EQ(State(), "stun");
    EXPECT_TRUE(pAnimator->IsTriggerPending("nobody"));
    pAnimator->SetTrigger("stopStun");
    FrameDriver::Frame(0.1f);
    EXPECT_EQ(State(), "idle");
    // Consumed by Update(float) (as SimulateAnimator does): afterwards the frames are quiet again
    // and a new trigger still works.
    pAnimator->Update(0.f);
    EXPECT_FALSE(pAnimator->IsTriggerPending("nobody"));
    pAnimator->SetTrigger("cast");
    FrameDriver::Frame(0.1f);
    EXPECT_EQ(State(), "cast");
}

// A controller set anew after quiet frames starts from its default, and an animator whose
// controller is taken away (no states) has nothing to step.
TEST_F(AnimatorFrameSkips, NewStatesAfterQuietFramesStartAgain) {
    for (int i = 0; i < 5; ++i) FrameDriver::Frame(0.1f);
    AnimatorState only;
    only.strName = "only";
    AnimationEvent atStart;
    atStart.functionName = "start";
    only.lstEvents = {atStart};
    pAnimator->SetStates({only});
    EXPECT_EQ(pAnimator->CurrentState(), nullptr);
    EXPECT_TRUE(pAnimator->HasController());
    FrameDriver::Frame(0.1f);
    EXPECT_EQ(State(), "only");
    EXPECT_EQ(journal, (Journal{"start"})) << "the new default's event at 0 fires on entry";
    pAnimator->SetStates({});
    EXPECT_FALSE(pAnimator->HasController());
    pAnimator->Update(0.1f);
    EXPECT_EQ(pAnimator->CurrentState(), nullptr);

    // A copy (Instantiate) starts from nothing: its first frame enters its default.
    pAnimator->SetStates({only});
    for (int i = 0; i < 3; ++i) FrameDriver::Frame(0.1f);
    const auto pCopy = pAnimator->Clone();
    auto* pCopied = dynamic_cast<Animator*>(pCopy.get());
    ASSERT_NE(pCopied, nullptr);
    EXPECT_EQ(pCopied->CurrentState(), nullptr);
    EXPECT_EQ(pCopied->StateTime(), 0.f);
    EXPECT_TRUE(pCopied->HasController());
}

// The walk's floats are written in place when held; a float written again with its own value,
// then changed, reads back the change, whether recording is on or off, and the record keeps
// every write either way.
TEST_F(AnimatorFrameSkips, FloatsWrittenInPlaceReadBackAndAreRecorded) {
    const int nV = Animator::StringToHash("Velocity");
    const int nX = Animator::StringToHash("VelocityX");
    const int nY = Animator::StringToHash("VelocityY");
    const int nExtra = Animator::StringToHash("Extra");
    pAnimator->SetFloat(nX, 0.5f);
    pAnimator->SetFloat(nY, 1.f);
    pAnimator->SetFloat(nV, 2.f);
    pAnimator->SetFloat(nExtra, 7.f);  // past the ones held in the animator itself
    for (int i = 0; i < 3; ++i) {
        pAnimator->SetFloat(nX, 0.5f);
        pAnimator->SetFloat(nV, 2.f);
        FrameDriver::Frame(0.1f);
    }
    pAnimator->SetFloat(nX, -0.25f);
    pAnimator->SetFloat(nExtra, 8.f);
    EXPECT_EQ(pAnimator->GetFloat(nX), -0.25f);
    EXPECT_EQ(pAnimator->GetFloat("VelocityY"), 1.f);
    EXPECT_EQ(pAnimator->GetFloat(nV), 2.f);
    EXPECT_EQ(pAnimator->GetFloat(nExtra), 8.f);
    pAnimator->SetFloat(nX, -0.f);
    EXPECT_TRUE(std::signbit(pAnimator->GetFloat(nX))) << "a negative zero is a write like any other";

    Animator::SetRecording(true);
    pAnimator->SetFloat(nX, 3.f);
    pAnimator->SetFloat(nX, 3.f);
    pAnimator->SetFloat(nExtra, 9.f);
    Animator::SetRecording(false);
    const auto events = pAnimator->Events();
    ASSERT_EQ(events.size(), 3u) << "a write of the value held is still a write the game asked for";
    EXPECT_EQ(events[0].strKind, "SetFloat");
    EXPECT_EQ(events[0].fValue, 3.f);
    EXPECT_EQ(events[1].fValue, 3.f);
    EXPECT_EQ(events[2].fValue, 9.f);
    EXPECT_EQ(pAnimator->GetFloat(nX), 3.f);
    EXPECT_EQ(pAnimator->GetFloat(nExtra), 9.f);
    pAnimator->SetFloat(nX, 4.f);
    EXPECT_EQ(pAnimator->Events().size(), 3u) << "recording off: nothing more is kept";
    EXPECT_EQ(pAnimator->GetFloat(nX), 4.f);
}

// A curve evaluated with a remembered segment gives exactly what a fresh search gives, for time
// moving on, jumping back, standing still, and outside the keys, and for a stale hint.
TEST(AnimationCurveSegment, TheRememberedSegmentGivesTheSearchedValue) {
    const AnimationCurve curve({{0.f, 0.f, 0.f, 2.f}, {0.2f, 1.f, 1.f, -1.f}, {0.5f, 0.25f}, {0.9f, 3.f, 4.f, 0.f}, {1.4f, -1.f}});
    int nSegment = 0;
    const float kTimes[] = {-1.f, 0.f, 0.05f, 0.1f, 0.2f, 0.2f, 0.21f, 0.49f, 0.5f, 0.7f, 1.39f, 1.4f, 2.f,
                            0.3f, 0.05f, 1.0f, 0.199f, 0.9f, 0.95f, std::nanf(""), 0.6f, 0.61f};
    for (float fTime : kTimes) {
        SCOPED_TRACE(fTime);
        const float fExpected = curve.Evaluate(fTime);
        const float fHinted = curve.Evaluate(fTime, nSegment);
        if (std::isnan(fExpected)) EXPECT_TRUE(std::isnan(fHinted));
        else EXPECT_EQ(fHinted, fExpected);
    }
    for (int nStale : {-5, 0, 1, 3, 4, 5, 99}) {
        SCOPED_TRACE(nStale);
        int n = nStale;
        EXPECT_EQ(curve.Evaluate(0.7f, n), curve.Evaluate(0.7f));
        EXPECT_EQ(curve.Evaluate(0.1f, n), curve.Evaluate(0.1f));
    }
    int nEmpty = 3;
    EXPECT_EQ(AnimationCurve().Evaluate(0.5f, nEmpty), 0.f);
}

// A clip replaced while it plays drives its field by the new curve from the next frame; a
// bound component destroyed mid-clip is no longer written.
TEST_F(AnimatorFrameSkips, AClipReplacedWhilePlayingIsBoundAgain) {
    auto* pReceiver = pObject->GetComponent<Receiver>();
    auto* pAnimation = pObject->AddComponent<Animation>();
    AnimationClip clip;
    clip.strName = "fade";
    clip.fLength = 2.f;
    clip.lstCurves.push_back({"Receiver", "value",  // straight lines: slope 1 at both keys
                               AnimationCurve({{0.f, 0.f, 1.f, 1.f}, {2.f, 2.f, 1.f, 1.f}})});
    pAnimation->AddClip(clip);
    ASSERT_TRUE(pAnimation->Play("fade"));
    FrameDriver::Frame(0.5f);
    EXPECT_NEAR(pReceiver->fValue, 0.5f, 1e-5f);
    // Many clips added: the clip list moves in memory, the binding must follow.
    for (int i = 0; i < 20; ++i) pAnimation->AddClip("other" + std::to_string(i));
    FrameDriver::Frame(0.5f);
    EXPECT_NEAR(pReceiver->fValue, 1.f, 1e-5f);
    AnimationClip replaced = clip;
    replaced.fLength = 4.f;
    replaced.lstCurves[0].curve = AnimationCurve({{0.f, 10.f, 1.f, 1.f}, {4.f, 14.f, 1.f, 1.f}});
    pAnimation->AddClip(replaced);
    FrameDriver::Frame(0.5f);
    EXPECT_NEAR(pReceiver->fValue, 11.5f, 1e-4f) << "the replaced clip's curve and length, at 1.5 s";
    FrameDriver::Frame(1.f);
    EXPECT_NEAR(pReceiver->fValue, 12.5f, 1e-4f) << "past the old length of 2 s the clip goes on";
    EXPECT_TRUE(pAnimation->isPlaying());

    SceneObject::Destroy(pReceiver);
    FrameDriver::Frame(0.5f);  // must not write into the removed receiver (ASan would tell)
    EXPECT_TRUE(pAnimation->isPlaying());
}

}  // namespace
