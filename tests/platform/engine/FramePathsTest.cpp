// The shortcuts the frame takes through the scene: the late walk over the types with a late
// update only, children taken out of a long list by where they were placed, the main camera
// without locking its handle, an animator that only moves its time on.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/engine/Animator.h"
#include "platform/engine/Camera.h"
#include "platform/engine/FrameDriver.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"

using namespace Platform;

namespace {

using Journal = std::vector<std::string>;

class UpdateOnly : public ComponentT<UpdateOnly> {
public:
    explicit UpdateOnly(Journal* pJournal) : m_pJournal(pJournal) {}
    Journal* m_pJournal;

protected:
    void Update() override { m_pJournal->push_back("update"); }
};
// Overrides LateUpdate without a ComponentT of its own: its base's answer must not hold for it.
class LateBelow : public UpdateOnly {
public:
    using UpdateOnly::UpdateOnly;

protected:
    void LateUpdate() override { m_pJournal->push_back("late below"); }
};
class LateToo : public ComponentT<LateToo> {
public:
    explicit LateToo(Journal* pJournal) : m_pJournal(pJournal) {}

protected:
    void Update() override { m_pJournal->push_back("late too: update"); }
    void LateUpdate() override { m_pJournal->push_back("late too: late"); }

private:
    Journal* m_pJournal;
};

class FramePaths : public ::testing::Test {
protected:
    void SetUp() override { FrameDriver::ResetForTest(); }
    void TearDown() override { FrameDriver::ResetForTest(); }
};

TEST_F(FramePaths, EveryTypeWithALateUpdateGetsItAndNoOtherIsAsked) {
    Journal journal;
    struct Case {
        const char* szName;
        std::shared_ptr<Component> pComp;
        bool bLate;
    };
    const Case kCases[] = {
        {"update only", std::make_shared<UpdateOnly>(&journal), false},
        {"a late update below a class without one", std::make_shared<LateBelow>(&journal), true},
        {"both", std::make_shared<LateToo>(&journal), true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        EXPECT_TRUE(c.pComp->HasFrameCalls());
        EXPECT_EQ(c.pComp->HasLateUpdate(), c.bLate);
    }
    SceneObject* pRoot = SceneObject::Create("root");
    pRoot->AddComponent<UpdateOnly>(&journal);
    SceneObject* pBelow = SceneObject::Create("below", pRoot->transform());
    pBelow->AddComponent<LateBelow>(&journal);
    pBelow->AddComponent<LateToo>(&journal);
    FrameDriver::Frame(0.016f);  // Start
    journal.clear();
    FrameDriver::Frame(0.016f);
    EXPECT_EQ(journal, (Journal{"update", "update", "late too: update", "late below", "late too: late"}));
    // Shown again after a while hidden, the late walk finds them again.
    pBelow->SetActive(false);
    FrameDriver::Frame(0.016f);
    pBelow->SetActive(true);
    journal.clear();
    FrameDriver::Frame(0.016f);
    EXPECT_EQ(journal, (Journal{"update", "update", "late too: update", "late below", "late too: late"}));
}

// Children taken out and put back in a random order, with sibling indices set now and then:
// the list keeps its order, and each reparenting takes the child it names.
TEST_F(FramePaths, ChildrenTakenOutInAnyOrderLeaveTheOthersInTheirOrder) {
    SceneObject* pPool = SceneObject::Create("pool");
    SceneObject* pAway = SceneObject::Create("away");
    std::vector<SceneObject*> lstModel;
    std::vector<SceneObject*> lstAway;
    for (int i = 0; i < 40; ++i) lstModel.push_back(SceneObject::Create("fx" + std::to_string(i), pPool->transform()));
    std::mt19937 rng(7);
    auto order = [&] {
        std::vector<SceneObject*> lst;
        for (int i = 0; i < pPool->transform()->childCount(); ++i) lst.push_back(pPool->transform()->GetChild(i)->gameObject());
        return lst;
    };
    for (int nStep = 0; nStep < 600; ++nStep) {
        const int nWhat = static_cast<int>(rng() % 3);
        if (nWhat == 0 && !lstModel.empty()) {
            const size_t nAt = rng() % lstModel.size();
            SceneObject* p = lstModel[nAt];
            p->transform()->SetParent(pAway->transform());
            lstModel.erase(lstModel.begin() + static_cast<std::ptrdiff_t>(nAt));
            lstAway.push_back(p);
            ASSERT_EQ(p->transform()->parent(), pAway->transform()) << "step " << nStep;
        } else if (nWhat == 1 && !lstAway.empty()) {
            const size_t nAt = rng() % lstAway.size();
            SceneObject* p = lstAway[nAt];
            p->transform()->SetParent(pPool->transform());
            lstAway.erase(lstAway.begin() + static_cast<std::ptrdiff_t>(nAt));
            lstModel.push_back(p);
        } else if (!lstModel.empty()) {
            const size_t nFrom = rng() % lstModel.size();
            const size_t nTo = rng() % lstModel.size();
            SceneObject* p = lstModel[nFrom];
            p->transform()->SetSiblingIndex(static_cast<int>(nTo));
            lstModel.erase(lstModel.begin() + static_cast<std::ptrdiff_t>(nFrom));
            lstModel.insert(lstModel.begin() + static_cast<std::ptrdiff_t>(std::min(nTo, lstModel.size())), p);
        }
        ASSERT_EQ(order(), lstModel) << "step " << nStep;
    }
}

TEST_F(FramePaths, TheMainCameraIsTheLastTaggedOneThatIsLiveAndEnabled) {
    SceneObject* pFirst = SceneObject::Create("first");
    Camera* pOne = pFirst->AddComponent<Camera>();
    pOne->SetMainCameraTag(true);
    SceneObject* pSecond = SceneObject::Create("second");
    Camera* pTwo = pSecond->AddComponent<Camera>();
    pTwo->SetMainCameraTag(true);
    EXPECT_EQ(Camera::main(), pTwo);
    pTwo->SetEnabled(false);
    EXPECT_EQ(Camera::main(), pOne);
    pTwo->SetEnabled(true);
    SceneObject::DestroyImmediate(pSecond);
    EXPECT_EQ(Camera::main(), pOne) << "a destroyed camera is passed over";
    pFirst->SetActive(false);
    EXPECT_EQ(Camera::main(), nullptr);
}

// Frames that only move the state's time on, then the ones where an event falls due (exactly at
// a frame's end, and at 0 of a fresh state) and the state ends: each event once, the end once.
TEST_F(FramePaths, AnAnimatorBetweenItsEventsStillFiresThemOnTime) {
    struct Receiver : ComponentT<Receiver> {
        Journal* pJournal = nullptr;
        void ReceiveAnimationEvent(const AnimationEvent& event) override { pJournal->push_back(event.functionName); }
    };
    Journal journal;
    SceneObject* pObj = SceneObject::Create("hero");
    pObj->AddComponent<Receiver>()->pJournal = &journal;
    Animator* pAnimator = pObj->AddComponent<Animator>();
    AnimatorState idle;
    idle.strName = "idle";
    AnimatorState cast;
    cast.strName = "cast";
    cast.strTrigger = "cast";
    cast.fLength = 1.0f;
    AnimationEvent atStart;
    atStart.functionName = "at start";
    AnimationEvent atHalf;
    atHalf.functionName = "at half";
    atHalf.time = 0.5f;
    cast.lstEvents = {atStart, atHalf};
    pAnimator->SetStates({idle, cast});
    for (int i = 0; i < 3; ++i) pAnimator->Update(0.25f);
    EXPECT_TRUE(journal.empty());
    pAnimator->SetTrigger("cast");
    pAnimator->Update(0.25f);  // enters cast: the event at 0 fires
    EXPECT_EQ(journal, (Journal{"at start"}));
    pAnimator->Update(0.25f);  // 0.25: nothing due
    pAnimator->Update(0.25f);  // 0.5: due at the frame's end
    EXPECT_EQ(journal, (Journal{"at start", "at half"}));
    ASSERT_NE(pAnimator->CurrentState(), nullptr);
    EXPECT_EQ(pAnimator->CurrentState()->strName, "cast");
    pAnimator->Update(0.25f);
    pAnimator->Update(0.25f);  // 1.0: the state has ended
    ASSERT_NE(pAnimator->CurrentState(), nullptr);
    EXPECT_EQ(pAnimator->CurrentState()->strName, "idle");
    for (int i = 0; i < 4; ++i) pAnimator->Update(0.25f);
    EXPECT_EQ(journal, (Journal{"at start", "at half"}));
}

}  // namespace
