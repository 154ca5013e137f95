/*
 * Checks that the effect named in a state's config row lives as long as the state: it appears with
 * the add and is recycled on removal, dispose or reset. The fixture puts two rows sharing effect
 * 701, then has a controller possess a pawn standing at (2, 0, 3). Tests add states through the
 * controller and reach the effect actor by the state's key.
 */
#include <gtest/gtest.h>

#include "actors/AIController.h"
#include "actors/FxActor.h"
#include "actors/PlayerPawn.h"
#include "actors/StateHandler.h"
#include "support/FxWorld.h"

namespace {

using Platform::Quaternion;
using Platform::Vector3;

class DeathPawn : public Engine::PlayerPawn {
public:
    // The real revival runs first, so IsDead() stays truthful while the count shows how often it
    // was asked for.
    void TakeAlive() override {
        PlayerPawn::TakeAlive();
        ++nAlive;
    }
    int nAlive = 0;
};

class StateEffects : public ActorTest::FxWorld {
protected:
    void SetUp() override {
        FxWorld::SetUp();
        Config::ConfigStatesUnit glow;
        glow.Id = 1000011;  // a hero state
        glow.Effect = 701;
        // Copied from glow to keep effect 701; Type 2 together with an Anim makes it a held pose
        // that leaves the pawn dead.
        Config::ConfigStatesUnit death = glow;
        death.Id = 1000012;
        death.Type = 2;
        death.Anim = "die";
        PutStates({glow, death});
        PutEffects({Fx(701, 0, "effect/glow", 0, 0)});
        pPawn = pWorld->SpawnActor<DeathPawn>("p", Vector3(2, 0, 3), Quaternion::identity);
        ASSERT_TRUE(models.Answer("p", ActorTest::MakeModel("p", {})));
        pController = pWorld->SpawnActor<Engine::AIController>("AIController", Vector3::zero, Quaternion::identity);
        pController->Possess(pPawn);
    }
    const Engine::StateInfo* Find(uint32_t nKey) const { return pController->GetStateHandle()->Find(nKey); }
    DeathPawn* pPawn = nullptr;
    Engine::AIController* pController = nullptr;
};

TEST_F(StateEffects, EffectStartsOnceAndEndsWithTheState) {
    pController->AddState(5, 1000011, 0, 3, Vector3(1, 0, 1), Quaternion::identity);
    pController->AddState(5, 1000011, 0, 10, Vector3(1, 0, 1), Quaternion::identity);
    ASSERT_NE(Find(5), nullptr);
    // Taken before the removal, since the key no longer leads to the effect afterwards.
    Engine::Actor* pFx = Find(5)->fx.Get();
    ASSERT_NE(pFx, nullptr);
    EXPECT_TRUE(Platform::Vector3::Distance(pFx->Position(), Vector3(1, 0, 1)) < 1e-5f) << "at the position given";
    size_t nRequests = 0;
    for (const auto& r : models.requests) nRequests += r.strName == "effect/glow";
    EXPECT_EQ(nRequests, 1u) << "a repeated add only moves the end";
    pController->RemoveState(5);
    EXPECT_TRUE(pFx->Recycled());
}

TEST_F(StateEffects, HeldPoseEffectIsPlacedOnThePawnAndDisposeDoesNotRevive) {
    // The position given is far from the pawn's, so the distance check below can tell which one
    // was used.
    pController->AddState(6, 1000012, 0, 1, Vector3(9, 0, 9), Quaternion::identity);
    ASSERT_NE(Find(6), nullptr);
    Engine::Actor* pFx = Find(6)->fx.Get();
    ASSERT_NE(pFx, nullptr);
    EXPECT_TRUE(Platform::Vector3::Distance(pFx->Position(), Vector3(2, 0, 3)) < 1e-5f) << "a death pose shows at the pawn";
    EXPECT_TRUE(pPawn->IsDead());
    pController->GetStateHandle()->Dispose();
    EXPECT_TRUE(pFx->Recycled()) << "the effect ends";
    EXPECT_EQ(pPawn->nAlive, 0) << "but the pawn is not brought back";
    EXPECT_TRUE(pPawn->IsDead());
}

TEST_F(StateEffects, ResetEndsEffectsAndRevives) {
    pController->AddState(6, 1000012, 0, 1, Vector3::zero, Quaternion::identity);
    Engine::Actor* pFx = Find(6)->fx.Get();
    // Unlike Dispose() above, this path also revives the pawn, exactly once.
    pController->ResetWhenPaused();
    EXPECT_TRUE(pFx->Recycled());
    EXPECT_EQ(pPawn->nAlive, 1);
}

}  // namespace
