// An animator that rests out of the frame's walk (a state with nothing due) must take every input
// at the frame it always did: a trigger set before its place in the walk in that frame, one set
// after it in the next; its time stands still while it is disabled or hidden and moves on by one
// frame's time per frame otherwise, also across the frame that woke it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/Animator.h"
#include "platform/engine/FrameDriver.h"
#include "platform/engine/SceneObject.h"
#include "HeroAnimatorStates.h"

namespace {

using namespace Platform;
using Journal = std::vector<std::string>;

struct Receiver : ComponentT<Receiver> {
    Journal* pJournal = nullptr;
    void ReceiveAnimationEvent(const AnimationEvent& event) override { pJournal->push_back(event.functionName); }
    const char* TypeName() const override { return "Receiver"; }
};

// Runs what it is given in its Update, once: listed before or after the animator's object.
struct Driver : ComponentT<Driver> {
    std::function<void()> fnOnce;
    const char* TypeName() const override { return "Driver"; }

protected:
    void Update() override {
        if (!fnOnce) return;
        auto fn = std::move(fnOnce);
        fnOnce = nullptr;
        fn();
    }
};

constexpr float kDelta = 0.1f;

class AnimatorRest : public ::testing::Test {
protected:
    void SetUp() override {
        FrameDriver::ResetForTest();
        pBefore = SceneObject::Create("before")->AddComponent<Driver>();
        pTemplate = SceneObject::CreateTemplate("hero");
        pTemplate->AddComponent<Receiver>()->pJournal = &journal;
        pTemplate->AddComponent<Animator>()->SetStates(EngineTest::HeroAnimatorStates(0.45f));
        pObject = SceneObject::Instantiate(*pTemplate);
        pAnimator = pObject->GetComponent<Animator>();
        pAfter = SceneObject::Create("after")->AddComponent<Driver>();
        ASSERT_NE(pAnimator, nullptr);
    }
    void TearDown() override { FrameDriver::ResetForTest(); }
    std::string State() const { return pAnimator->CurrentState() ? pAnimator->CurrentState()->strName : "(none)"; }

    Journal journal;
    std::shared_ptr<SceneObject> pTemplate;
    SceneObject* pObject = nullptr;
    Animator* pAnimator = nullptr;
    Driver* pBefore = nullptr;
    Driver* pAfter = nullptr;
};

enum class When { BetweenFrames, BeforeInWalk, AfterInWalk };
const char* Name(When e) { return e == When::BetweenFrames ? "between frames" : e == When::BeforeInWalk ? "before it in the walk" : "after it in the walk"; }

// Each input at each place, after long quiet runs (the animator rests) and with its old place in
// the walk kept or merged away: the trigger is taken in the same frame as before the rest.
TEST_F(AnimatorRest, EveryInputReachesTheAnimatorAtTheFrameItAlwaysDid) {
    for (const bool bMergedAway : {false, true}) {
        for (const When eWhen : {When::BetweenFrames, When::BeforeInWalk, When::AfterInWalk}) {
            SCOPED_TRACE(std::string(Name(eWhen)) + (bMergedAway ? ", its walk slot merged away" : ""));
            SetUp();
            for (int i = 0; i < 10; ++i) FrameDriver::Frame(kDelta);
            ASSERT_EQ(State(), "idle");
            // A component that comes makes the next frame merge the walk's lists: the resting
            // animator's place in them is gone then, and its waking must make a new one.
            if (bMergedAway) {
                SceneObject::Create("newcomer")->AddComponent<Driver>();
                FrameDriver::Frame(kDelta);
            }
            const auto fnCast = [this] { pAnimator->SetTrigger("cast"); };
            if (eWhen == When::BetweenFrames) fnCast();
            (eWhen == When::AfterInWalk ? pAfter : pBefore)->fnOnce = eWhen == When::BetweenFrames ? std::function<void()>() : fnCast;
            FrameDriver::Frame(kDelta);
            const bool bThisFrame = eWhen != When::AfterInWalk;
            EXPECT_EQ(State(), bThisFrame ? "cast" : "idle");
            if (!bThisFrame) {
                FrameDriver::Frame(kDelta);
                EXPECT_EQ(State(), "cast");
            }
            EXPECT_NEAR(pAnimator->StateTime(), kDelta, 1e-6f) << "the state entered takes one frame's step";
            // Its event at 0.45 s: due in the fifth frame of the state, not before.
            for (int i = 0; i < 3; ++i) FrameDriver::Frame(kDelta);
            EXPECT_TRUE(journal.empty());
            FrameDriver::Frame(kDelta);
            EXPECT_EQ(journal, (Journal{"half"}));
            for (int i = 0; i < 6; ++i) FrameDriver::Frame(kDelta);
            EXPECT_EQ(State(), "idle") << "the cast ends at its length and the animator may rest again";
            EXPECT_EQ(journal, (Journal{"half"}));
            TearDown();
            journal.clear();
        }
    }
}

// A trigger no state uses wakes the animator and stays pending: the idle state's time still
// moves by exactly one frame's time per frame, also in the frame it woke in, wherever in the
// walk it was set. Stopping and starting the stun after it works as ever.
TEST_F(AnimatorRest, AWakingFrameCountsItsTimeOnce) {
    for (const When eWhen : {When::BetweenFrames, When::BeforeInWalk, When::AfterInWalk}) {
        SCOPED_TRACE(Name(eWhen));
        SetUp();
        for (int i = 0; i < 10; ++i) FrameDriver::Frame(kDelta);
        const float fRested = pAnimator->StateTime();
        EXPECT_NEAR(fRested, 1.0f, 1e-4f) << "a resting animator's time still moves on";
        const auto fnNobody = [this] { pAnimator->SetTrigger("nobody"); };
        if (eWhen == When::BetweenFrames) fnNobody();
        else (eWhen == When::AfterInWalk ? pAfter : pBefore)->fnOnce = fnNobody;
        FrameDriver::Frame(kDelta);
        EXPECT_NEAR(pAnimator->StateTime(), fRested + kDelta, 1e-5f);
        FrameDriver::Frame(kDelta);
        EXPECT_NEAR(pAnimator->StateTime(), fRested + 2 * kDelta, 1e-5f);
        EXPECT_TRUE(pAnimator->IsTriggerPending("nobody"));
        EXPECT_EQ(State(), "idle");
        pAnimator->SetTrigger("stun");
        FrameDriver::Frame(kDelta);
        EXPECT_EQ(State(), "stun");
        for (int i = 0; i < 5; ++i) FrameDriver::Frame(kDelta);
        EXPECT_NEAR(pAnimator->StateTime(), 6 * kDelta, 1e-5f) << "the looping stun rests too, and its time moves on";
        pAnimator->SetTrigger("stopStun");
        FrameDriver::Frame(kDelta);
        EXPECT_EQ(State(), "idle");
        TearDown();
    }
}

// While resting: disabled or hidden, the time stands still (no frame would have stepped it);
// new states start again; an evaluation asked for directly (SimulateAnimator's) consumes the
// pending triggers and adds its step to the frames'.
TEST_F(AnimatorRest, DisablingNewStatesAndAskedEvaluationsWhileResting) {
    struct Case {
        const char* szName;
        std::function<void()> fnOff, fnOn;
    };
    const Case kCases[] = {
        {"disabled", [this] { pAnimator->SetEnabled(false); }, [this] { pAnimator->SetEnabled(true); }},
        {"object hidden", [this] { pObject->SetActive(false); }, [this] { pObject->SetActive(true); }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        SetUp();
        for (int i = 0; i < 10; ++i) FrameDriver::Frame(kDelta);
        const float fRested = pAnimator->StateTime();
        c.fnOff();
        for (int i = 0; i < 10; ++i) FrameDriver::Frame(kDelta);
        EXPECT_NEAR(pAnimator->StateTime(), fRested, 1e-5f) << "no frame steps it while it is off";
        c.fnOn();
        for (int i = 0; i < 3; ++i) FrameDriver::Frame(kDelta);
        EXPECT_NEAR(pAnimator->StateTime(), fRested + 3 * kDelta, 1e-5f);
        pAnimator->SetTrigger("cast");
        FrameDriver::Frame(kDelta);
        EXPECT_EQ(State(), "cast");
        TearDown();
    }

    SetUp();
    for (int i = 0; i < 10; ++i) FrameDriver::Frame(kDelta);
    pAnimator->SetStates(pAnimator->States());
    EXPECT_EQ(pAnimator->CurrentState(), nullptr) << "new states restart it";
    EXPECT_EQ(pAnimator->StateTime(), 0.f);
    FrameDriver::Frame(kDelta);
    EXPECT_EQ(State(), "idle");

    for (int i = 0; i < 10; ++i) FrameDriver::Frame(kDelta);
    const float fRested = pAnimator->StateTime();
    pAnimator->Update(0.25f);  // asked while resting, between frames
    EXPECT_NEAR(pAnimator->StateTime(), fRested + 0.25f, 1e-5f);
    pAnimator->SetTrigger("nobody");
    pAnimator->Update(0.f);
    EXPECT_FALSE(pAnimator->IsTriggerPending("nobody")) << "an asked evaluation consumes what is left";
    // Asked inside a frame while resting, before or after its place in the walk: the asked step
    // and the frame's, once each.
    for (Driver* pAsker : {pBefore, pAfter}) {
        FrameDriver::Frame(kDelta);
        const float fFrom = pAnimator->StateTime();
        pAsker->fnOnce = [this] { pAnimator->Update(0.25f); };
        FrameDriver::Frame(kDelta);
        EXPECT_NEAR(pAnimator->StateTime(), fFrom + 0.25f + kDelta, 1e-5f) << (pAsker == pBefore ? "before" : "after");
    }
    pAnimator->SetTrigger("cast");
    FrameDriver::Frame(kDelta);
    EXPECT_EQ(State(), "cast");
}

// A resting animator destroyed, or moved under another parent while resting, neither misses a
// trigger nor is called after it is gone (ASan would tell).
TEST_F(AnimatorRest, MovedOrDestroyedWhileResting) {
    for (int i = 0; i < 10; ++i) FrameDriver::Frame(kDelta);
    Transform* pParent = SceneObject::Create("parent")->transform();
    pObject->transform()->SetParent(pParent, true);
    FrameDriver::Frame(kDelta);
    pBefore->fnOnce = [this] { pAnimator->SetTrigger("cast"); };
    FrameDriver::Frame(kDelta);
    EXPECT_EQ(State(), "cast") << "listed anew under its parent, still woken in the same frame";
    for (int i = 0; i < 12; ++i) FrameDriver::Frame(kDelta);
    EXPECT_EQ(State(), "idle");
    SceneObject::Destroy(pObject);
    FrameDriver::Frame(kDelta);
    FrameDriver::Frame(kDelta);
}

// The walk's three floats written at once land as three single writes would, whatever the held
// slots' order, with fewer held, with more, and with recording on (each write recorded in order).
TEST(AnimatorFloats3, ThreeAtOnceAsThreeSingleWrites) {
    const int nX = Animator::StringToHash("VelocityX"), nY = Animator::StringToHash("VelocityY"), nV = Animator::StringToHash("Velocity");
    const int nOther = Animator::StringToHash("Other");
    const std::vector<std::vector<int>> kFirstWrites = {{}, {nX, nY, nV}, {nV, nX, nY}, {nX}, {nOther}, {nOther, nY}, {nX, nY, nOther}, {nOther, nX, nY, nV}};
    for (const bool bRecording : {false, true}) {
        for (const auto& lstFirst : kFirstWrites) {
            SCOPED_TRACE(testing::Message() << "recording " << bRecording << ", " << lstFirst.size() << " first writes");
            Animator one, three;
            for (int nHash : lstFirst) {
                one.SetFloat(nHash, 9.f);
                three.SetFloat(nHash, 9.f);
            }
            Animator::SetRecording(bRecording);
            for (const float f : {0.5f, -1.f, 0.f}) {
                one.SetFloat(nX, f);
                one.SetFloat(nY, f * 2);
                one.SetFloat(nV, f * 3);
                three.SetFloats(nX, f, nY, f * 2, nV, f * 3);
                for (int nHash : {nX, nY, nV, nOther}) EXPECT_EQ(three.GetFloat(nHash), one.GetFloat(nHash));
            }
            Animator::SetRecording(false);
            const auto a = one.Events(), b = three.Events();
            ASSERT_EQ(a.size(), b.size());
            EXPECT_EQ(b.size(), bRecording ? 9u : 0u);
            for (size_t i = 0; i < a.size(); ++i) {
                EXPECT_EQ(b[i].strName, a[i].strName);
                EXPECT_EQ(b[i].fValue, a[i].fValue);
            }
        }
    }
}

}  // namespace
