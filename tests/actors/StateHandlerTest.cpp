#include "actors/StateHandler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actors/AIController.h"
#include "actors/PlayerPawn.h"
#include "support/ActorWorld.h"

namespace {

using Engine::AIController;
using Platform::Quaternion;
using Platform::Vector3;

// Records the state hooks in order.
class ProbePawn : public Engine::PlayerPawn {
public:
    void TakeAddState(uint32_t nId, float, const Config::ConfigStatesUnit*) override { lst.push_back("add " + std::to_string(nId)); }
    void TakeRemoveState(uint32_t nId, const Config::ConfigStatesUnit*) override { lst.push_back("remove " + std::to_string(nId)); }
    void TakeJump(float fTime, float fGravity) override { lst.push_back("jump " + std::to_string(fTime) + " " + std::to_string(fGravity)); }
    void TakeJumpEnd() override { lst.push_back("jumpend"); }
    void TakeDead(float f) override {
        PlayerPawn::TakeDead(f);
        lst.push_back("dead");
    }
    void TakeAlive() override {
        PlayerPawn::TakeAlive();
        lst.push_back("alive");
    }
    std::vector<std::string> lst;
};

Config::ConfigStatesUnit Row(int nId, int nType, const std::string& strAnim, int nHandle = 0, int nValue = 0) {
    Config::ConfigStatesUnit row;
    row.Id = nId;
    row.Type = nType;
    row.Anim = strAnim;
    row.HandleType = nHandle;
    row.HandleValue = nValue;
    return row;
}

class StateWorld : public ActorTest::ActorWorld {
protected:
    void SetUp() override {
        ActorWorld::SetUp();
        PutStates({Row(1, 0, "stun"), Row(2, 2, "die"), Row(3, 5, "", 2, 250), Row(4, 2, "")});
        pPawn = pWorld->SpawnActor<ProbePawn>("p", Vector3::zero, Quaternion::identity);
        ASSERT_TRUE(models.Answer("p", ActorTest::MakeModel("p", {})));
        pController = pWorld->SpawnActor<AIController>("AIController", Vector3::zero, Quaternion::identity);
        pController->Possess(pPawn);
        pAnimator = pPawn->gameObj()->GetComponent<Platform::Animator>();
    }
    void Add(uint32_t nKey, uint32_t nRow, float fTime) {
        pController->AddState(nKey, nRow, 0, fTime, Vector3::zero, Quaternion::identity);
    }
    void AdvanceAndTick(float f) {
        Platform::Time::AdvanceFrame(f);
        pController->TickSlow(f);
    }
    ProbePawn* pPawn = nullptr;
    AIController* pController = nullptr;
    Platform::Animator* pAnimator = nullptr;
};

TEST_F(StateWorld, TriggerStateStartsAndStopsItsAnimation) {
    Add(10, 1, 0.5f);
    Add(10, 1, 1.0f);  // only moves the end
    EXPECT_EQ(pPawn->lst, std::vector<std::string>{"add 10"});
    EXPECT_TRUE(pAnimator->IsTriggerPending("stun"));
    AdvanceAndTick(0.6f);
    EXPECT_EQ(pController->GetStateHandle()->Count(), 1u) << "the second add moved the end to 1 s";
    AdvanceAndTick(0.5f);
    EXPECT_TRUE(pController->GetStateHandle()->IsEmpty());
    EXPECT_TRUE(pAnimator->IsTriggerPending("stopstun"));
    EXPECT_EQ(pPawn->lst, (std::vector<std::string>{"add 10", "remove 10"}));
}

TEST_F(StateWorld, HeldPoseKeepsThePawnDeadUntilRemovedOrReset) {
    Add(20, 2, 0.1f);
    EXPECT_TRUE(pPawn->IsDead());
    EXPECT_TRUE(pAnimator->GetBool("die"));
    AdvanceAndTick(100.f);
    EXPECT_EQ(pController->GetStateHandle()->Count(), 1u) << "a held pose does not expire by time";
    Add(21, 4, 0.1f);  // Type 2 without Anim: neither kills nor holds
    AdvanceAndTick(0.2f);
    EXPECT_EQ(pController->GetStateHandle()->Find(21), nullptr);
    pController->ResetWhenPaused();
    EXPECT_FALSE(pPawn->IsDead()) << "a reset ends the pose and revives";
    EXPECT_FALSE(pAnimator->GetBool("die"));
    EXPECT_TRUE(pController->GetStateHandle()->IsEmpty());
}

TEST_F(StateWorld, JumpAndStatesExpiringTogetherEndLaterListedFirst) {
    Add(30, 3, 0.2f);
    Add(31, 1, 0.2f);
    Add(32, 99, 0.2f);  // no row: listed, invisible, still expires
    EXPECT_EQ(pPawn->lst, (std::vector<std::string>{"jump 0.200000 2.500000", "add 30", "add 31"}));
    pPawn->lst.clear();
    AdvanceAndTick(0.3f);
    EXPECT_EQ(pPawn->lst, (std::vector<std::string>{"remove 32", "remove 31", "jumpend", "remove 30"}));
    pController->RemoveState(77);  // not listed: nothing
    EXPECT_TRUE(pController->GetStateHandle()->IsEmpty());
}

TEST_F(StateWorld, RemovalWithoutAPawnIsLogged) {
    Add(40, 1, 5.f);
    pController->UnPossess();
    pController->RemoveState(40);
    EXPECT_TRUE(log.Contains("RemoveState Pawn is Null id:0"));
    EXPECT_TRUE(pController->GetStateHandle()->IsEmpty());
}

}  // namespace

namespace {

// A controller taken from the pool starts without the states of its last participant: none
// expires on the next pawn (no stray "stop" trigger, no removal hook), and a held pose of the
// last life does not keep it ticking for ever.
TEST_F(StateWorld, APooledControllerStartsItsNextLifeWithoutStates) {
    Add(10, 1, 0.5f);  // stun, expires
    Add(20, 2, 0.f);   // the held "die" pose, which never expires
    ASSERT_EQ(pController->GetStateHandle()->Count(), 2u);
    pWorld->DestroyActor(pController);
    auto* pNextPawn = pWorld->SpawnActor<ProbePawn>("q", Vector3::zero, Quaternion::identity);
    ASSERT_TRUE(models.Answer("q", ActorTest::MakeModel("q", {})));
    auto* pNext = pWorld->SpawnActor<AIController>("AIController", Vector3::zero, Quaternion::identity);
    ASSERT_EQ(pNext, pController) << "the pool hands the same controller out again";
    pNext->Possess(pNextPawn);
    EXPECT_TRUE(pNext->GetStateHandle()->IsEmpty());
    EXPECT_EQ(pNext->tickFunction.TickType, Engine::TickType::Tick_None) << "nothing left to tick for";
    Platform::Animator* pNextAnimator = pNextPawn->gameObj()->GetComponent<Platform::Animator>();
    AdvanceAndTick(1.f);
    EXPECT_TRUE(pNextPawn->lst.empty()) << "no state of the last life ends on the new pawn";
    EXPECT_FALSE(pNextAnimator->IsTriggerPending("stopstun"));
}

// A state lasts its whole time: at its end time it is still on, just after it is gone.
TEST_F(StateWorld, AStateEndsOnlyOnceItsTimeIsPast) {
    Add(10, 1, 0.5f);
    const float fEnd = pController->GetStateHandle()->Find(10)->timeEnd;
    // The unscaled clock set exactly to the end time, then a little past it.
    Platform::Time::AdvanceFrame(fEnd - Platform::Time::unscaledTime());
    ASSERT_EQ(Platform::Time::unscaledTime(), fEnd);
    pController->TickSlow(0.f);
    EXPECT_NE(pController->GetStateHandle()->Find(10), nullptr) << "on at its end time";
    Platform::Time::AdvanceFrame(0.001f);
    pController->TickSlow(0.001f);
    EXPECT_EQ(pController->GetStateHandle()->Find(10), nullptr);
}

// Each state ends in the first tick past its own end time, however the end times moved: a long
// state listed before short ones, a key given again with a longer time, and, after ticks that
// found nothing due, a new state and a key given again with a shorter time. End times fall
// between ticks.
TEST_F(StateWorld, EveryStateEndsInTheFirstTickPastItsLatestEndTime) {
    Add(40, 1, 5.05f);
    Add(41, 1, 1.55f);
    Add(42, 1, 3.0f);
    Add(43, 1, 0.05f);
    Add(43, 1, 2.05f);  // lengthened before any tick
    std::vector<std::pair<int, std::string>> lstEnded;  // (tick, hook)
    for (int nTick = 1; nTick <= 60; ++nTick) {  // 0.1 s each
        pPawn->lst.clear();
        AdvanceAndTick(0.1f);
        for (const std::string& str : pPawn->lst) lstEnded.emplace_back(nTick, str);
        if (nTick == 1) Add(44, 1, 0.25f);
        if (nTick == 5) Add(42, 1, 0.15f);  // shortened
    }
    const std::vector<std::pair<int, std::string>> kWanted = {
        {4, "remove 44"}, {7, "remove 42"}, {16, "remove 41"}, {21, "remove 43"}, {51, "remove 40"}};
    EXPECT_EQ(lstEnded, kWanted);
    EXPECT_TRUE(pController->GetStateHandle()->IsEmpty());
}

}  // namespace
