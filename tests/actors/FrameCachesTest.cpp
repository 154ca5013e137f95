// What the participants' frame keeps instead of asking again every frame, and when it must ask
// again: the slow tick's word on the next state expiry (kept by the controller), and the colour
// the foot ring's material was last given (kept by the pawn).
#include <gtest/gtest.h>

#include <string>

#include "PlayerPawnFixture.h"
#include "actors/AIController.h"
#include "actors/PlayerIndicator.h"
#include "actors/StateHandler.h"
#include "config/ConfigActors.h"
#include "config/ConfigDataGroup.h"
#include "config/ConfigStates.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/SceneObject.h"
#include "util/ConstDefine.h"

namespace {

using Engine::ConstDefine;
using Engine::PlayerPawn;
using Engine::RenderType;
using Engine::TickType;
using Platform::Quaternion;
using Platform::Vector3;

Config::ConfigStatesUnit StateRow(int nId) {
    Config::ConfigStatesUnit row;
    row.Id = nId;
    row.Type = 0;
    row.Anim = "stun";
    return row;
}

class StatesDue : public ActorTest::ActorWorld {
protected:
    void SetUp() override {
        ActorWorld::SetUp();
        PutStates({StateRow(1)});
        pPawn = pWorld->SpawnActor<PlayerPawn>("p", Vector3::zero, Quaternion::identity);
        ASSERT_TRUE(models.Answer("p", ActorTest::MakeModel("p", {})));
        pController = pWorld->SpawnActor<Engine::AIController>("AIController", Vector3::zero, Quaternion::identity);
        pController->Possess(pPawn);
    }
    void Add(uint32_t nKey, float fTime) { pController->AddState(nKey, 1, 0, fTime, Vector3::zero, Quaternion::identity); }
    void AdvanceAndTick(float f) {
        Platform::Time::AdvanceFrame(f);
        pController->TickSlow(f);
    }
    size_t Count() const { return pController->GetStateHandle()->Count(); }
    PlayerPawn* pPawn = nullptr;
    Engine::AIController* pController = nullptr;
};

// The last state removed (by a message, a reset, a pool) leaves nothing to tick for: the next
// slow tick stops the ticking, without waiting for the time at which the removed states would
// have ended.
TEST_F(StatesDue, AnEmptiedListStopsTheSlowTickAtTheNextOne) {
    struct Case { const char* strName; void (*fnEmpty)(Engine::AIController&); };
    const Case kCases[] = {
        {"removed by key", [](Engine::AIController& c) { c.RemoveState(10); c.RemoveState(11); }},
        {"reset", [](Engine::AIController& c) { c.ResetWhenPaused(); }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        Add(10, 30.f);
        Add(11, 60.f);
        AdvanceAndTick(0.1f);
        ASSERT_EQ(pController->tickFunction.TickType, TickType::Tick_Interval);
        ASSERT_EQ(Count(), 2u);
        c.fnEmpty(*pController);
        ASSERT_EQ(Count(), 0u);
        AdvanceAndTick(0.1f);
        EXPECT_EQ(pController->tickFunction.TickType, TickType::Tick_None) << "not 30 s later";
    }
}

// An end brought forward (a state listed again with less time, or a shorter one added after a
// longer one) is the next expiry at once; one pushed back does not delay the others.
TEST_F(StatesDue, AnEarlierEndIsTheNextExpiryAtOnce) {
    Add(10, 5.f);
    AdvanceAndTick(0.1f);
    Add(10, 0.2f);  // listed again: only its end moves, forward
    AdvanceAndTick(0.3f);
    EXPECT_EQ(Count(), 0u) << "expired at its new end, not at the first one";

    Add(20, 5.f);
    Add(21, 0.2f);
    Add(22, 0.5f);
    Add(22, 9.f);  // pushed back
    AdvanceAndTick(0.3f);
    EXPECT_EQ(pController->GetStateHandle()->Find(21), nullptr);
    EXPECT_NE(pController->GetStateHandle()->Find(20), nullptr);
    AdvanceAndTick(4.8f);
    EXPECT_EQ(pController->GetStateHandle()->Find(20), nullptr);
    ASSERT_NE(pController->GetStateHandle()->Find(22), nullptr);
    AdvanceAndTick(4.f);
    EXPECT_EQ(Count(), 0u);
    AdvanceAndTick(0.1f);
    EXPECT_EQ(pController->tickFunction.TickType, TickType::Tick_None);
}

// A controller that the pool hands out again gets a fresh word from its handler: the last
// life's far expiry does not keep the new life's first state from ending on time.
TEST_F(StatesDue, APooledControllersNewStatesEndOnTime) {
    Add(10, 50.f);
    pWorld->DestroyActor(pController);
    auto* pNextPawn = pWorld->SpawnActor<PlayerPawn>("q", Vector3::zero, Quaternion::identity);
    ASSERT_TRUE(models.Answer("q", ActorTest::MakeModel("q", {})));
    auto* pNext = pWorld->SpawnActor<Engine::AIController>("AIController", Vector3::zero, Quaternion::identity);
    ASSERT_EQ(pNext, pController);
    pNext->Possess(pNextPawn);
    Add(30, 0.2f);
    AdvanceAndTick(0.3f);
    EXPECT_EQ(Count(), 0u);
}

class RingColourKept : public PawnTest::PlayerPawnWorld {
protected:
    // The local player and an enemy standing in the open, with its ring's model loaded.
    PlayerPawn* Enemy() {
        Config::ConfigActorsUnit local = PawnRow(1001, 1);
        local.ViewDistance = 0;
        Config::ConfigActorsUnit other = PawnRow(1002, 1);
        other.ViewDistance = 0;
        PutActors({local, other});
        MakeTerrain(std::vector<std::string>(6, "......\"\"\"\"\"\""));
        MakePawn(7, 1, 1001);
        PlayerPawn* p = MakePawn(8, 2, 1002);
        AnswerModel("Character/CharIndicator", {});
        return p;
    }
    static Platform::Color Tint(Platform::Material* pMaterial) { return pMaterial->GetColor(ConstDefine::TINT_COLOR_ID); }
};

// The pawn does not ask its ring again for an unchanged colour, but the ring's next model has a
// material of its own: the frame after it came, that material has the colour too.
TEST_F(RingColourKept, ARingsNewModelIsColouredAtTheNextFrame) {
    PlayerPawn* pEnemy = Enemy();
    ASSERT_NE(pEnemy, nullptr);
    Engine::PlayerIndicator* pRing = pEnemy->GetIndicator();
    ASSERT_NE(pRing, nullptr);
    pEnemy->GetController()->SetLocation(Vector3(4.5f, 0, 4.5f));
    Frame(pEnemy, 0.1f);
    Frame(pEnemy, 0.1f);
    ASSERT_EQ(Tint(pRing->GetMaterial()), ConstDefine::COLOR_INDICATOR_ENEMY);

    struct Case { const char* strName; Vector3 pos; Platform::Color want; };
    const Case kCases[] = {
        {"in the open", Vector3(4.5f, 0, 4.5f), ConstDefine::COLOR_INDICATOR_ENEMY},
        {"entered grass", Vector3(9.5f, 0, 1.5f), ConstDefine::COLOR_INDICATOR_ENEMY_TRANSPARENT},
    };
    auto model = ActorTest::MakeModel("ring model", {});
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        pEnemy->GetController()->SetLocation(c.pos);
        Frame(pEnemy, 0.1f);
        ASSERT_EQ(Tint(pRing->GetMaterial()), c.want);
        Platform::SceneObject* pNext = Platform::SceneObject::Instantiate(*model);
        Platform::Material* pNextMaterial = pNext->GetComponentInChildren<Platform::Renderer>(true)->material();
        ASSERT_NE(Tint(pNextMaterial), c.want) << "the fixture needs a model whose colour differs";
        pRing->SetSceneObject(pNext);
        Frame(pEnemy, 0.1f);
        EXPECT_EQ(pRing->GetMaterial(), pNextMaterial);
        EXPECT_EQ(Tint(pNextMaterial), c.want);
    }
}

// A ring recycled under the pawn and made again (the pool hands the same ring out) is coloured
// for what the pawn is now, also when that is not what the ring last showed in its old life.
TEST_F(RingColourKept, ARingMadeAgainTakesThePawnsColour) {
    PlayerPawn* pEnemy = Enemy();
    ASSERT_NE(pEnemy, nullptr);
    pEnemy->GetController()->SetLocation(Vector3(9.5f, 0, 1.5f));
    Frame(pEnemy, 0.1f);
    ASSERT_EQ(pEnemy->CurrentRenderType(), RenderType::TRANSPARENT);
    Engine::PlayerIndicator* pRing = pEnemy->GetIndicator();
    ASSERT_NE(pRing, nullptr);
    ASSERT_EQ(Tint(pRing->GetMaterial()), ConstDefine::COLOR_INDICATOR_ENEMY_TRANSPARENT);

    pEnemy->ClearIndicator();
    EXPECT_TRUE(pRing->Recycled());
    ASSERT_NE(pRing->GetMaterial(), nullptr) << "a pooled ring keeps its model";
    pRing->GetMaterial()->SetColor(ConstDefine::TINT_COLOR_ID, ConstDefine::COLOR_INDICATOR_SELF);  // as another pawn left it
    pEnemy->CheckIndicator(Engine::ConfigDataGroup<Config::ConfigActorsUnit>::Instance()->Get(1002).get());
    Engine::PlayerIndicator* pAgain = pEnemy->GetIndicator();
    ASSERT_NE(pAgain, nullptr);
    Frame(pEnemy, 0.1f);
    ASSERT_NE(pAgain->GetMaterial(), nullptr);
    EXPECT_EQ(pEnemy->CurrentRenderType(), RenderType::TRANSPARENT);
    EXPECT_EQ(Tint(pAgain->GetMaterial()), ConstDefine::COLOR_INDICATOR_ENEMY_TRANSPARENT);
}

}  // namespace
