// Handles check a table of lives by slot, never the actor: what a freed, left or reused actor
// must read as, and the foot ring's remembered colour against a new model.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "PlayerPawnFixture.h"
#include "actors/Actor.h"
#include "actors/PlayerIndicator.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/SceneObject.h"
#include "util/ConstDefine.h"
#include "world/World.h"

namespace {

using Engine::Actor;
using Engine::ActorHandle;
using Engine::World;
using Platform::Quaternion;
using Platform::Vector3;

class Plain : public Actor {};

std::unique_ptr<World> MakeWorld() {
    Engine::WorldContext ctx;
    ctx.worldType = Engine::WorldType::Battle;
    return std::make_unique<World>(ctx);
}

// The slots of freed actors are taken by the next world's: a handle kept from the old world must
// not answer for the actor now in its slot (under ASan, reading the freed actor would also fail).
TEST(ActorLives, AFreedActorsSlotTakenByAnotherReadsNull) {
    auto pOld = MakeWorld();
    std::vector<ActorHandle> lstOld;
    for (int i = 0; i < 8; ++i) lstOld.emplace_back(pOld->SpawnActor<Plain>("old", Vector3(), Quaternion::identity));
    for (const ActorHandle& h : lstOld) ASSERT_NE(h.Get(), nullptr);
    pOld.reset();
    auto pNew = MakeWorld();
    std::vector<Actor*> lstNew;
    for (int i = 0; i < 8; ++i) lstNew.push_back(pNew->SpawnActor<Plain>("new", Vector3(), Quaternion::identity));
    for (const ActorHandle& h : lstOld) {
        EXPECT_EQ(h.Get(), nullptr);
        EXPECT_EQ(h.GetAs<Plain>(), nullptr);
        EXPECT_FALSE(h);
    }
    for (Actor* p : lstNew) EXPECT_EQ(ActorHandle(p).Get(), p) << "a fresh handle to the slot's new actor holds";
}

// A world that left is gone for its handles before its actors are freed, and no handle can be
// taken to them any more.
TEST(ActorLives, HandlesReadNullOnceTheirWorldLeft) {
    auto pWorld = MakeWorld();
    Actor* p = pWorld->SpawnActor<Plain>("a", Vector3(), Quaternion::identity);
    const ActorHandle handle(p);
    ASSERT_EQ(handle.GetAs<Plain>(), p);
    pWorld->Leave();
    EXPECT_EQ(handle.Get(), nullptr);
    EXPECT_EQ(handle.GetAs<Plain>(), nullptr) << "the remembered cast does not bring it back";
    EXPECT_EQ(ActorHandle(p).Get(), nullptr);
}

// Every recycle ends the handles of that life, however often the pool hands the actor out again.
TEST(ActorLives, EachRecycleEndsThatLifesHandles) {
    auto pWorld = MakeWorld();
    Actor* p = pWorld->SpawnActor<Plain>("a", Vector3(), Quaternion::identity);
    std::vector<ActorHandle> lstLives;
    for (int i = 0; i < 4; ++i) {
        lstLives.emplace_back(p);
        ASSERT_EQ(lstLives.back().Get(), p);
        pWorld->DestroyActor(p);
        for (const ActorHandle& h : lstLives) EXPECT_EQ(h.Get(), nullptr) << "life " << i;
        EXPECT_EQ(ActorHandle(p).Get(), nullptr) << "no handle to a pooled actor";
        ASSERT_EQ(pWorld->SpawnActor<Plain>("a", Vector3(), Quaternion::identity), p) << "reused from the pool";
    }
    EXPECT_EQ(ActorHandle(p).Get(), p);
}

class RingColour : public PawnTest::PlayerPawnWorld {};

// The ring remembers the colour its material holds, so that asking for it again every frame does
// not read the material; a new model has a material of its own, which must still take the colour
// asked for next, even when it is the one remembered.
TEST_F(RingColour, ANewModelTakesTheRememberedColourAgain) {
    auto* pRing = pWorld->SpawnActor<Engine::PlayerIndicator>("ring", Vector3::zero, Quaternion::identity);
    auto model = ActorTest::MakeModel("ring model", {});
    pRing->SetSceneObject(Platform::SceneObject::Instantiate(*model));
    pRing->SetColorWithPlayerIndicator(Engine::PlayerCamp::enemy, Engine::RenderType::NORMAL);
    ASSERT_NE(pRing->GetMaterial(), nullptr);
    EXPECT_EQ(pRing->GetMaterial()->GetColor(Engine::ConstDefine::TINT_COLOR_ID), Engine::ConstDefine::COLOR_INDICATOR_ENEMY);

    Platform::SceneObject* pNext = Platform::SceneObject::Instantiate(*model);
    Platform::Material* pNextMaterial = pNext->GetComponentInChildren<Platform::Renderer>(true)->material();
    ASSERT_NE(pNextMaterial->GetColor(Engine::ConstDefine::TINT_COLOR_ID), Engine::ConstDefine::COLOR_INDICATOR_ENEMY)
        << "the fixture needs a model whose colour differs";
    pRing->SetSceneObject(pNext);
    pRing->SetColorWithPlayerIndicator(Engine::PlayerCamp::enemy, Engine::RenderType::NORMAL);
    EXPECT_EQ(pRing->GetMaterial(), pNextMaterial);
    EXPECT_EQ(pNextMaterial->GetColor(Engine::ConstDefine::TINT_COLOR_ID), Engine::ConstDefine::COLOR_INDICATOR_ENEMY);

    // A colour that changes is written whatever was remembered.
    pRing->SetColorWithPlayerIndicator(Engine::PlayerCamp::enemy, Engine::RenderType::HIDE);
    EXPECT_EQ(pNextMaterial->GetColor(Engine::ConstDefine::TINT_COLOR_ID), Engine::ConstDefine::COLOR_HIDE);
}

}  // namespace
