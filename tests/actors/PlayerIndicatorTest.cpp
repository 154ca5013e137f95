/*
 * Checks two rings at a pawn's feet: PlayerIndicator, coloured by camp and render type, and the
 * readiness ring, which tells that a skill can be cast. A colour set before the model arrives is
 * held back and applied with the model. For the readiness ring, CheckSkillFootIndicator compares
 * the type wanted now with the type recorded last and swaps the ring when they differ. The tests
 * steer it with the fixture's bHeroReady and bBigReady flags and read the outcome from the spawn
 * list, the recorded tints and the pawn.
 */
#include "actors/PlayerIndicator.h"

#include <gtest/gtest.h>

#include "PlayerPawnFixture.h"
#include "actors/SkillFootIndicator.h"
#include "actors/Vehicle.h"
#include "config/ConfigDataGroup.h"
#include "config/ConfigSkilleffects.h"
#include "core/RunReport.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/SceneObject.h"
#include "util/ConstDefine.h"

namespace {

using Engine::ConstDefine;
using Engine::PlayerCamp;
using Engine::PlayerPawn;
using Engine::RenderType;
using Engine::SkillFootIndicatorType;

// Makes the local pawn and looks up the last colour an effect was given, so the readiness tests
// need no real materials.
class FootRings : public PawnTest::PlayerPawnWorld {
protected:
    PlayerPawn* Local() {
        PutActors({PawnRow(1001, 1)});
        return MakePawn(7, 1, 1001);
    }
    // An effect that was never tinted gives -1 in each channel. This lies outside the range of a
    // normal colour, so a comparison with one of the ring colours fails.
    Platform::Color Tint(Engine::FxActor* pFx) const {
        auto it = mapTint.find(pFx);
        return it == mapTint.end() ? Platform::Color(-1, -1, -1, -1) : it->second;
    }
};

// ColorFor needs no world or ring, so this is a plain test. With HIDE the camp no longer matters:
// the three camps share one colour.
TEST(PlayerIndicator, RingColourByCampAndRenderType) {
    struct Case { PlayerCamp camp; RenderType type; Platform::Color want; };
    const Case kCases[] = {
        {PlayerCamp::me, RenderType::NORMAL, ConstDefine::COLOR_INDICATOR_SELF},
        {PlayerCamp::teamate, RenderType::NORMAL, ConstDefine::COLOR_INDICATOR_TEAMATED},
        {PlayerCamp::enemy, RenderType::NORMAL, ConstDefine::COLOR_INDICATOR_ENEMY},
        {PlayerCamp::me, RenderType::TRANSPARENT, ConstDefine::COLOR_INDICATOR_SELF_TRANSPARENT},
        {PlayerCamp::teamate, RenderType::TRANSPARENT, ConstDefine::COLOR_INDICATOR_TEAMATED_TRANSPARENT},
        {PlayerCamp::enemy, RenderType::TRANSPARENT, ConstDefine::COLOR_INDICATOR_ENEMY_TRANSPARENT},
        {PlayerCamp::me, RenderType::HIDE, ConstDefine::COLOR_HIDE},
        {PlayerCamp::teamate, RenderType::HIDE, ConstDefine::COLOR_HIDE},
        {PlayerCamp::enemy, RenderType::HIDE, ConstDefine::COLOR_HIDE},
    };
    for (const Case& c : kCases) {
        // Packs both enum values into one number to name the failing row: the tens are the camp,
        // the units the render type.
        SCOPED_TRACE(static_cast<int>(c.camp) * 10 + static_cast<int>(c.type));
        EXPECT_EQ(Engine::PlayerIndicator::ColorFor(c.camp, c.type), c.want);
    }
}

// A colour asked for before the model waits (only the latest) and is applied when it arrives.
TEST_F(FootRings, ColourWaitsForTheModel) {
    auto* pRing = pWorld->SpawnActor<Engine::PlayerIndicator>("ring", Platform::Vector3::zero, Platform::Quaternion::identity);
    pRing->SetColorWithPlayerIndicator(PlayerCamp::enemy, RenderType::NORMAL);
    // Replaces the request before it. If the requests were queued or the first one won, the ring
    // would end up in the enemy colour.
    pRing->SetColorWithPlayerIndicator(PlayerCamp::me, RenderType::TRANSPARENT);
    EXPECT_EQ(pRing->GetMaterial(), nullptr);
    AnswerModel("ring", {});
    ASSERT_NE(pRing->GetMaterial(), nullptr);
    EXPECT_EQ(pRing->GetMaterial()->GetColor(ConstDefine::TINT_COLOR_ID), ConstDefine::COLOR_INDICATOR_SELF_TRANSPARENT);
    // Goes to another material property than the camp colour: this one is read back under
    // COLOR_ID, the one above under TINT_COLOR_ID.
    pRing->SetOnlyColor(ConstDefine::COLOR_HIDE);
    EXPECT_EQ(pRing->GetMaterial()->GetColor(ConstDefine::COLOR_ID), ConstDefine::COLOR_HIDE);
}

// A model without a renderer takes no colour, and the colour waits; the next model, which has
// one, is searched again and takes the waiting colour. The same for an effect.
TEST_F(FootRings, AModelWithoutARendererIsNotTheLastWord) {
    auto* pRing = pWorld->SpawnActor<Engine::PlayerIndicator>("ring", Platform::Vector3::zero, Platform::Quaternion::identity);
    auto* pFx = pWorld->SpawnActor<Engine::FxActor>("fx", Platform::Vector3::zero, Platform::Quaternion::identity);
    // Created empty, so a search for a renderer in them finds nothing, while the actors do have a
    // scene object.
    Platform::SceneObject* pBareRing = Platform::SceneObject::Create("bare ring");
    Platform::SceneObject* pBareFx = Platform::SceneObject::Create("bare fx");
    pRing->SetSceneObject(pBareRing);
    pFx->SetSceneObject(pBareFx);
    // Guards against a failed search being remembered as final, or the waiting colour being
    // dropped after the first try.
    for (int i = 0; i < 2; ++i) {  // asked again: still nothing to colour, still waiting
        pRing->SetOnlyColor(ConstDefine::COLOR_HIDE);
        pFx->SetOnlyColor(ConstDefine::COLOR_HIDE);
    }
    EXPECT_EQ(pRing->GetMaterial(), nullptr);
    auto ringModel = ActorTest::MakeModel("ring model", {});
    auto fxModel = ActorTest::MakeModel("fx model", {});
    Platform::SceneObject* pRingObject = Platform::SceneObject::Instantiate(*ringModel);
    Platform::SceneObject* pFxObject = Platform::SceneObject::Instantiate(*fxModel);
    // No colour is set after this point until the last step, so what the two materials show must
    // be the colour that waited.
    pRing->SetSceneObject(pRingObject);
    pFx->SetSceneObject(pFxObject);
    ASSERT_NE(pRing->GetMaterial(), nullptr) << "the new model is searched";
    EXPECT_EQ(pRing->GetMaterial()->GetColor(ConstDefine::COLOR_ID), ConstDefine::COLOR_HIDE) << "the waiting colour";
    auto* pFxRenderer = pFxObject->GetComponentInChildren<Platform::Renderer>(true);
    ASSERT_NE(pFxRenderer, nullptr);
    EXPECT_EQ(pFxRenderer->material()->GetColor(ConstDefine::COLOR_ID), ConstDefine::COLOR_HIDE);
    // With a renderer found, a new colour is applied at once and does not wait.
    pFx->SetOnlyColor(ConstDefine::COLOR_INDICATOR_ENEMY);
    EXPECT_EQ(pFxRenderer->material()->GetColor(ConstDefine::COLOR_ID), ConstDefine::COLOR_INDICATOR_ENEMY);
}

// Hero skill ready: ring 10001; big skill ready too: replaced by 10003; dead: the next check ends
// it and the type is none; revival brings it back.
TEST_F(FootRings, ReadinessRingSequence) {
    PlayerPawn* p = Local();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetSkillFootIndicator(), nullptr) << "nothing ready yet";
    // Setting the flag changes nothing by itself; the pawn notices at its next check.
    bHeroReady = true;
    p->CheckSkillFootIndicator();
    Engine::FxActor* pHero = p->GetSkillFootIndicator();
    ASSERT_NE(pHero, nullptr);
    EXPECT_EQ(p->GetSkillFootIndicatorType(), SkillFootIndicatorType::SKILLFOOTINDICATOR_HERO);
    EXPECT_EQ(lstSpawned.back().spawn.nEffectId, ConstDefine::SKILLFOOTINDICATOR_HERO);
    EXPECT_TRUE(lstSpawned.back().spawn.bFootIndicator);
    EXPECT_EQ(lstSpawned.back().spawn.pOwner, p);
    // The tint is looked at after the model is answered because the ring's first colour waits for
    // it.
    AnswerModel("fx/10001", {});
    EXPECT_EQ(Tint(pHero), ConstDefine::COLOR_SKILL_FOOT_NORMAL) << "coloured when its model is there";
    // The wanted type equals the recorded one, so the ring must be the same object. Making a new
    // one at each check would restart its spin and effect.
    p->CheckSkillFootIndicator();
    EXPECT_EQ(p->GetSkillFootIndicator(), pHero) << "same type: kept";

    bBigReady = true;
    p->CheckSkillFootIndicator();
    EXPECT_TRUE(pHero->Recycled());
    ASSERT_NE(p->GetSkillFootIndicator(), nullptr);
    EXPECT_EQ(p->GetSkillFootIndicatorType(), SkillFootIndicatorType::SKILLFOOTINDICATOR_ALL);
    EXPECT_EQ(lstSpawned.back().spawn.nEffectId, ConstDefine::SKILLFOOTINDICATOR_ALL);
    Engine::FxActor* pAll = p->GetSkillFootIndicator();

    // Death and the removal of the ring are two steps: TakeDead leaves the pawn's pointer in
    // place, and the following check recycles the ring and clears it.
    p->TakeDead(3);
    EXPECT_EQ(p->GetSkillFootIndicator(), pAll) << "death only hides it";
    p->CheckSkillFootIndicator();
    EXPECT_TRUE(pAll->Recycled());
    EXPECT_EQ(p->GetSkillFootIndicator(), nullptr);
    EXPECT_EQ(p->GetSkillFootIndicatorType(), SkillFootIndicatorType::SKILLFOOTINDICATOR_NONE);
    // No check is called by the test here: TakeAlive runs it. Both flags are still set, so the
    // type goes straight back to the ring of both skills.
    p->TakeAlive();
    EXPECT_EQ(p->GetSkillFootIndicatorType(), SkillFootIndicatorType::SKILLFOOTINDICATOR_ALL);
    ASSERT_NE(p->GetSkillFootIndicator(), nullptr);
}

// Aiming recolours only a ring that marks the aimed slot; the ring spins 180 degrees a second,
// 240 while aiming.
TEST_F(FootRings, AimingColourAndSpin) {
    PlayerPawn* p = Local();
    ASSERT_NE(p, nullptr);
    // With only the big skill ready the ring marks slot 2 alone, so aiming slot 0 must not change
    // it, and slot 1 does not match either.
    bBigReady = true;
    p->CheckSkillFootIndicator();
    Engine::FxActor* pRing = p->GetSkillFootIndicator();
    ASSERT_NE(pRing, nullptr);
    p->MoveSkilFootlIndicator(0);
    EXPECT_FALSE(p->InSkillFootIndicatorMove()) << "slot 0 does not match a big-skill ring";
    EXPECT_FALSE(p->IsPatchSkilFootlIndicator(1));
    // Half a second at 180 degrees a second turns the ring to 90.
    Frame(p, 0.5f);
    EXPECT_NEAR(p->SkillFootIndicatorRotate().y, 90.f, 1e-3f);
    p->MoveSkilFootlIndicator(2);
    EXPECT_TRUE(p->InSkillFootIndicatorMove());
    EXPECT_EQ(Tint(pRing), ConstDefine::COLOR_SKILL_FOOT_MOVE);
    // Half a second at the aiming speed adds 240 * 0.5 = 120 to the 90 already there, which gives
    // 210. The angle carries on and does not start again from zero.
    Frame(p, 0.5f);
    EXPECT_NEAR(p->SkillFootIndicatorRotate().y, 210.f, 1e-3f);
    // The tolerance is wider because this angle is taken back out of a quaternion, which costs
    // some precision.
    EXPECT_NEAR(pRing->Rotation().eulerAngles().y, 210.f, 1e-2f);
    p->EndMoveSkilFootlIndicator(2);
    EXPECT_FALSE(p->InSkillFootIndicatorMove());
    EXPECT_EQ(Tint(pRing), ConstDefine::COLOR_SKILL_FOOT_NORMAL);

    bHeroReady = true;
    p->CheckSkillFootIndicator();
    // The type changed from big to both, so the check made a new ring and the old pointer must be
    // replaced before it is used again.
    pRing = p->GetSkillFootIndicator();
    p->MoveSkilFootlIndicator(0);
    EXPECT_TRUE(p->InSkillFootIndicatorMove()) << "a ring of both marks slot 0 too";
    // While aiming, the camp is ignored: an enemy gets the shared aiming colour in its transparent
    // form. Once the aim ends, the same call gives the enemy's own colour.
    p->SetColorWithSkillFootIndicator(PlayerCamp::enemy, RenderType::TRANSPARENT);
    EXPECT_EQ(Tint(pRing), ConstDefine::COLOR_SKILL_FOOT_MOVE_TRANSPARENT);
    p->EndMoveSkilFootlIndicator(0);
    p->SetColorWithSkillFootIndicator(PlayerCamp::enemy, RenderType::TRANSPARENT);
    EXPECT_EQ(Tint(pRing), ConstDefine::COLOR_SKILL_FOOT_NORMAL_ENEMY_TRANSPARENT);
    p->SetColorWithSkillFootIndicator(PlayerCamp::teamate, RenderType::HIDE);
    EXPECT_EQ(Tint(pRing), ConstDefine::COLOR_HIDE);
}

// Without the effect factory no ring is made, but the type is recorded: no retry each check.
TEST_F(FootRings, NoRingProducedKeepsTheType) {
    PlayerPawn* p = Local();
    ASSERT_NE(p, nullptr);
    // Works on a copy of the hooks, so the others stay as the fixture set them and only the
    // spawning is replaced.
    Engine::PlayerPawnHooks h = Engine::PlayerPawn::Hooks();
    int nAsked = 0;
    h.fnSpawnFx = [&nAsked](Engine::World&, const Engine::PawnFxSpawn&) -> Engine::FxActor* {
        ++nAsked;
        return nullptr;
    };
    Engine::PlayerPawn::SetHooks(h);
    bHeroReady = true;
    p->CheckSkillFootIndicator();
    // The second check finds the recorded type unchanged and does not ask again, although the pawn
    // still has no ring. Comparing the ring pointer instead would call the factory at each check.
    p->CheckSkillFootIndicator();
    EXPECT_EQ(nAsked, 1);
    EXPECT_EQ(p->GetSkillFootIndicatorType(), SkillFootIndicatorType::SKILLFOOTINDICATOR_HERO);
    EXPECT_EQ(p->GetSkillFootIndicator(), nullptr);
}

// The program's own effect factory (no stand-in): the readiness ring it makes for a mount, as
// the local player rides one, is the ring class, which a world pause (each battle reconnect)
// keeps; the next check, with the type unchanged, goes on with the same ring.
TEST_F(FootRings, TheProgramsRingOutlivesAWorldPause) {
    Config::ConfigSkilleffects effects;
    // Rows for the three ring types, so that the real factory finds an effect whichever skill is
    // ready.
    for (int nId : {ConstDefine::SKILLFOOTINDICATOR_HERO, ConstDefine::SKILLFOOTINDICATOR_MORVANE, ConstDefine::SKILLFOOTINDICATOR_ALL}) {
        Config::ConfigSkilleffectsUnit row;
        row.Id = nId;
        row.Path = "Effect/foot_ring_" + std::to_string(nId);
        row.Attach = 1;
        effects.Data().Set(nId, row);
    }
    tables.Files().Put("Configs/ConfigSkilleffects.bin", effects.ToBytes());
    Engine::PlayerPawnHooks h = Engine::PlayerPawn::Hooks();
    h.fnSpawnFx = nullptr;  // the default: World::SpawnFxActor
    Engine::PlayerPawn::SetHooks(h);
    PutActors({PawnRow(1001, 1)});
    auto* pPlayer = pBattle->CreateActorChannel<Engine::Player>(7);
    pPlayer->Init<Engine::GamePlayerState>(1001, 1001, 0, 1, "");
    auto* pMount = pPlayer->InitPawn<Engine::Vehicle>(Platform::Vector3(3, 0, 3), Platform::Quaternion::identity);
    ASSERT_NE(pMount, nullptr);
    // Only the mount's model is answered; the ring's never is, and the pause must keep the ring
    // all the same.
    AnswerModel(pMount->GetName());

    bHeroReady = true;
    pMount->CheckSkillFootIndicator();
    Engine::FxActor* pRing = pMount->GetSkillFootIndicator();
    ASSERT_NE(pRing, nullptr) << "the factory made no ring";
    EXPECT_NE(dynamic_cast<Engine::SkillFootIndicator*>(pRing), nullptr) << "a plain effect, which a pause destroys";
    // The report outlives single tests, so the figure is taken before the pause and compared as a
    // difference.
    const int nKept = Engine::RunReport::Instance().Counted("readiness ring kept over a pause");

    pWorld->PauseWorld();
    EXPECT_FALSE(pMount->Recycled()) << "a mount survives a pause";
    EXPECT_FALSE(pRing->Recycled());
    EXPECT_EQ(pMount->GetSkillFootIndicator(), pRing) << "the pause took the ring";
    EXPECT_EQ(Engine::RunReport::Instance().Counted("readiness ring kept over a pause"), nKept + 1);
    // The same ring must come back for two reasons: the pause left the pointer alone, and the
    // recorded type still matches the ready hero skill.
    pMount->CheckSkillFootIndicator();
    EXPECT_EQ(pMount->GetSkillFootIndicator(), pRing);
    EXPECT_EQ(pMount->GetSkillFootIndicatorType(), SkillFootIndicatorType::SKILLFOOTINDICATOR_HERO);

    // A ring row whose kind makes another effect (here a projectile) gives the pawn no ring; the
    // type is recorded all the same.
    Config::ConfigSkilleffectsUnit missile;
    // Overwrites the row of the ring for both skills, the one the next change of type will ask
    // for.
    missile.Id = ConstDefine::SKILLFOOTINDICATOR_ALL;
    missile.Path = "Effect/foot_ring_all";
    missile.Type = 1;
    effects.Data().Set(missile.Id, missile);
    tables.Files().Put("Configs/ConfigSkilleffects.bin", effects.ToBytes());
    // Drops the loaded tables so that the next lookup reads the bytes just put. Otherwise the row
    // loaded earlier could still produce a proper ring.
    Engine::ConfigDataGroupBase::DisposeAll();
    // Both skills are ready now, so the wanted type moves from hero to all. The old ring is let go
    // even though nothing takes its place.
    bBigReady = true;
    pMount->CheckSkillFootIndicator();
    EXPECT_TRUE(pRing->Recycled()) << "the old ring goes with its type";
    EXPECT_EQ(pMount->GetSkillFootIndicator(), nullptr);
    EXPECT_EQ(pMount->GetSkillFootIndicatorType(), SkillFootIndicatorType::SKILLFOOTINDICATOR_ALL);
}

}  // namespace
