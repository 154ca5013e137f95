/*
 * Effects are spawned here from table rows through the world, and the checks follow them from
 * creation to their return to the pool. A spawn yields an actor at once, while its scene object
 * arrives only when the test answers the model request, so hiding, scale and tint have to hold
 * across that gap. Delay and lifetime run on timers that the fixture counts and the frame helpers
 * drive. Pooled actors come back with their scene object, which is why several cases end one life
 * and look for its leftovers in the next.
 */
#include "actors/FxActor.h"

#include <gtest/gtest.h>

#include "actors/BounceBallFxActor.h"
#include "actors/FollowFxActor.h"
#include "actors/LinkFxActor.h"
#include "actors/PlayerPawn.h"
#include "actors/ProjectFxActor.h"
#include "util/ConstDefine.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/Shader.h"
#include "support/FxWorld.h"
#include "support/MathExpect.h"

namespace {

using Engine::FxActor;
using Engine::TickType;
using Engine::World;
using Platform::Quaternion;
using Platform::Vector3;

// A pawn whose render type the test picks (the render modes come with the player pawn).
class HiddenPawn : public Engine::PlayerPawn {
public:
    // Answers from a field, so one pawn can go from hidden to visible within a test without
    // changing anything else about it.
    Engine::RenderType GetPawnRenderType() override { return eRender; }
    Engine::RenderType eRender = Engine::RenderType::HIDE;
};

class FxActorTest : public ActorTest::FxWorld {
protected:
    // With no target list given, the factory receives null, which is a different input from an
    // empty list; the projectile test passes both a filled and an empty one.
    FxActor* Spawn(int nId, Engine::Pawn* pOwner = nullptr, const std::vector<Engine::Actor*>* pTargets = nullptr) {
        return pWorld->SpawnFxActor(nId, Vector3::zero, Quaternion::identity, pOwner, 0, 0, Vector3(4, 0, 0), pTargets, false);
    }
    // False means either that the scene object has not arrived or that it is inactive. A test that
    // wants to prove hiding must therefore answer the model request first.
    bool Shown(FxActor* pFx) const { return pFx->gameObj() != nullptr && pFx->gameObj()->activeSelf(); }
};

// The row asks for a delay of 500 ms and a lifetime of 2000 ms. The frames stop just short of and
// just past each limit: 0.48 s and 0.52 s for the start, then 1.98 s and 2.02 s for the end.
// Counting the lifetime from the start would give 2.5 s and fail the last check.
TEST_F(FxActorTest, DelayedEffectIsHiddenThenShownAndEndsByItsLifetime) {
    PutEffects({Fx(1, 0, "effect/spark", 500, 2000)});
    FxActor* pFx = Spawn(1);
    ASSERT_NE(pFx, nullptr);
    ASSERT_TRUE(models.Answer("effect/spark", EffectModel("effect/spark")));
    EXPECT_FALSE(Shown(pFx)) << "hidden while delayed, also when the object arrives later";
    EXPECT_EQ(pFx->tickFunction.TickType, TickType::Tick_EveryFrame);
    Frames(0.48f);
    EXPECT_FALSE(Shown(pFx));
    Frames(0.04f);
    EXPECT_TRUE(Shown(pFx));
    EXPECT_EQ(pFx->tickFunction.TickType, TickType::Tick_None) << "no lock: stops ticking once started";
    Frames(1.46f);
    EXPECT_FALSE(pFx->Recycled()) << "1.98 s after creation";
    Frames(0.04f);
    EXPECT_TRUE(pFx->Recycled()) << "ends 2 s after its creation, not after its start";
    // Neither the delay nor the lifetime may leave a timer behind once the effect is back in the
    // pool.
    EXPECT_EQ(timers.Count(), 0u);
}

TEST_F(FxActorTest, LockedRotationIsKeptEveryFrame) {
    PutEffects({[] {
        auto row = Fx(2, 0, "effect/ring");
        row.AttchLockRot = 1;
        return row;
    }()});
    // The row has no delay, so ticking every frame can only come from the rotation lock. The angle
    // to be kept is the one given at the spawn, 30 degrees; the turn to 90 below lasts until the
    // next frame puts it back.
    FxActor* pFx = pWorld->SpawnFxActor(2, Vector3::zero, Quaternion::Euler(0, 30, 0), nullptr, 0, 0);
    ASSERT_NE(pFx, nullptr);
    EXPECT_EQ(pFx->tickFunction.TickType, TickType::Tick_EveryFrame);
    pFx->SetRotation(Quaternion::Euler(0, 90, 0));
    Frame(0.02f);
    EXPECT_NEAR(pFx->Rotation().eulerAngles().y, 30.f, 1e-3f);
    EXPECT_FALSE(pFx->HasEndTimer()) << "Time 0 loops: no lifetime";
}

// Size is a percentage: 150 gives a scale of 1.5. Each row has its own asset path, so each spawn
// gets its own model answer and no row inherits another's pooled object.
TEST_F(FxActorTest, SizeScalesUnlessItIsOne) {
    struct Case { int nSize; float fScale; };
    const Case kCases[] = {{100, 1.f}, {150, 1.5f}, {250, 2.5f}};
    std::vector<Config::ConfigSkilleffectsUnit> rows;
    for (const Case& c : kCases) {
        auto row = Fx(10 + c.nSize, 0, "effect/size" + std::to_string(c.nSize));
        row.Size = c.nSize;
        rows.push_back(row);
    }
    PutEffects(rows);
    for (size_t i = 0; i < rows.size(); ++i) {
        const Case& c = kCases[i];
        const auto& row = rows[i];
        SCOPED_TRACE(c.nSize);
        FxActor* pFx = Spawn(row.Id);
        ASSERT_NE(pFx, nullptr);
        ASSERT_TRUE(models.Answer(row.Path, EffectModel(row.Path)));
        // The scene object's x and the actor's z are compared with the same factor, since the
        // scale must reach both the object and the actor's own record.
        EXPECT_FLOAT_EQ(pFx->gameObj()->transform()->localScale().x, c.fScale);
        EXPECT_FLOAT_EQ(pFx->Scale().z, c.fScale);
        pFx->EndFX();
    }
}

// Two rows on one asset: the pooled effect of the row of size 150 serves the row of size 100
// next, which shows at its own size, not at the last life's.
TEST_F(FxActorTest, APooledEffectStartsItsNextLifeAtItsOwnSize) {
    // The order matters. Size 100 is the case in which writing a scale could be skipped as
    // needless, and then the 1.5 of the life before would stay on the shared object.
    auto big = Fx(21, 0, "effect/shared");
    big.Size = 150;
    auto plain = Fx(22, 0, "effect/shared");
    plain.Size = 100;
    PutEffects({big, plain});
    FxActor* pFirst = Spawn(21);
    ASSERT_NE(pFirst, nullptr);
    ASSERT_TRUE(models.Answer("effect/shared", EffectModel("effect/shared")));
    ASSERT_FLOAT_EQ(pFirst->gameObj()->transform()->localScale().x, 1.5f);
    pFirst->EndFX();
    // The model request is not answered a second time, so the scene object seen below must be the
    // one the pooled actor kept.
    FxActor* pSecond = Spawn(22);
    ASSERT_EQ(pSecond, pFirst) << "the pool hands the same actor out again";
    ASSERT_NE(pSecond->gameObj(), nullptr) << "with its scene object";
    EXPECT_FLOAT_EQ(pSecond->gameObj()->transform()->localScale().x, 1.f);
    EXPECT_FLOAT_EQ(pSecond->Scale().y, 1.f);
}

TEST_F(FxActorTest, LifetimeTimerNeverEndsTheNextLifeOfAPooledEffect) {
    // The first row lives 1 s and the second has no lifetime. After 0.5 s of the first life and 1
    // s of the second, a surviving timer would have fired and recycled the wrong life. As the
    // second life starts no timer of its own, a count of zero also shows that the first was
    // removed.
    PutEffects({Fx(3, 0, "effect/pooled", 0, 1000), Fx(4, 0, "effect/pooled", 0, 0)});
    FxActor* pFirst = Spawn(3);
    ASSERT_NE(pFirst, nullptr);
    Frames(0.5f);
    pFirst->EndFX();  // ended early by its owner
    FxActor* pSecond = Spawn(4);
    ASSERT_EQ(pSecond, pFirst) << "the pool hands the same actor out again";
    Frames(1.0f);
    EXPECT_FALSE(pSecond->Recycled()) << "the first life's timer is gone";
    EXPECT_EQ(timers.Count(), 0u);
}

TEST_F(FxActorTest, LifetimeTimerIsDroppedWithTheWorld) {
    PutEffects({Fx(3, 0, "effect/pooled", 0, 1000)});
    ASSERT_NE(Spawn(3), nullptr);
    pWorld->Cleanup();
    pWorld.reset();
    // Two seconds is past the 1 s lifetime, so a timer still registered would fire now, after its
    // effect and world are gone.
    timers.Tick(2.f);  // must not reach the freed effect
    EXPECT_EQ(timers.Count(), 0u);
}

TEST_F(FxActorTest, FactoryDispatchesOnTheRowKind) {
    struct Case { int nType; const char* strKind; };
    // Types 1 and 2 share a class, as do 4 and 5. Type 9 stands for a number without a class of
    // its own and falls back to the plain effect.
    const Case kCases[] = {{0, "plain"}, {1, "projectile"}, {2, "projectile"}, {3, "link"},
                           {4, "link target"}, {5, "link target"}, {6, "bounce ball"}, {9, "plain"}};
    std::vector<Config::ConfigSkilleffectsUnit> rows;
    for (const Case& c : kCases) rows.push_back(Fx(100 + c.nType, c.nType, "effect/kind" + std::to_string(c.nType), 0, 1000));
    PutEffects(rows);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.nType);
        FxActor* pFx = Spawn(100 + c.nType);
        ASSERT_NE(pFx, nullptr);
        std::string strKind = "plain";
        // Each cast that succeeds overwrites the name before it, so when two match, the later one
        // decides.
        if (dynamic_cast<Engine::ProjectFxActor*>(pFx)) strKind = "projectile";
        if (dynamic_cast<Engine::LinkFxActor*>(pFx)) strKind = "link";
        if (dynamic_cast<Engine::LinkTargetFxActor*>(pFx)) strKind = "link target";
        if (dynamic_cast<Engine::BounceBallFxActor*>(pFx)) strKind = "bounce ball";
        EXPECT_EQ(strKind, c.strKind);
    }
    EXPECT_EQ(Spawn(0), nullptr);
    EXPECT_EQ(Spawn(777), nullptr) << "no row";
    // The last argument is a function that builds the actor, tried here on the row of type 0.
    FxActor* pCustom = pWorld->SpawnFxActor(100, Vector3::zero, Quaternion::identity, nullptr, 0, 0, Vector3::zero, nullptr,
                                            false, &World::SpawnFxOfClass<Engine::FollowFxActor>);
    EXPECT_NE(dynamic_cast<Engine::FollowFxActor*>(pCustom), nullptr) << "a plain row takes the caller's class";
}

TEST_F(FxActorTest, ProjectilesFlyOnePerTargetOrToThePoint) {
    PutEffects({Fx(200, 1, "effect/arrow", 0, 3000)});
    auto* pA = pWorld->SpawnActor<FxActor>("a", Vector3(2, 0, 0), Quaternion::identity);
    auto* pB = pWorld->SpawnActor<FxActor>("b", Vector3(0, 0, 2), Quaternion::identity);
    // The null in the middle must be skipped without ending the list: pA and pB each get a
    // projectile, two in total.
    const std::vector<Engine::Actor*> lstTargets{pA, nullptr, pB};
    EXPECT_EQ(Spawn(200, nullptr, &lstTargets), nullptr) << "the factory hands none back for targeted projectiles";
    EXPECT_EQ(Ticking<Engine::ProjectFxActor>().size(), 2u);
    // An empty list counts as no target, so a single projectile is made and, unlike in the
    // targeted case, handed back. The two earlier ones are still flying, hence three.
    const std::vector<Engine::Actor*> lstEmpty;
    FxActor* pToPoint = Spawn(200, nullptr, &lstEmpty);
    ASSERT_NE(pToPoint, nullptr);
    EXPECT_EQ(Ticking<Engine::ProjectFxActor>().size(), 3u);
}

TEST_F(FxActorTest, EnemyVariantThenSkinVariant) {
    PutFacades({{50, 60}});
    // A skin row reads as effect id, skin, replacement id. Skin 2 exists for both 50 and 60, so
    // the result shows which id was looked up.
    PutEffectSkins({{50, 2, 51}, {60, 2, 61}, {60, 3, 62}});
    struct Case { const char* strName; bool bEnemy; uint32_t nSkill, nState, nSkin, nHeroSkin; int nExpected; };
    // The enemy variant is taken first and the skin is looked up on its result: for an enemy, 50
    // becomes 60, and skin 2 then gives 61, not 51. Where a case passes two skins, or a skill and
    // a state, the one to be ignored holds a value that would lead to another result or to none.
    const Case kCases[] = {
        {"own camp, no skin", false, 2000001, 0, 0, 0, 50},
        {"own camp, Morvane skill skin", false, 2000001, 0, 2, 0, 51},
        {"enemy, no skin", true, 2000001, 0, 0, 0, 60},
        {"enemy Morvane skill: skin of the variant", true, 2000001, 0, 2, 0, 61},
        {"enemy hero skill takes the hero skin", true, 1000001, 0, 9, 3, 62},
        {"hero skill ignores the Morvane skin", true, 1000001, 0, 3, 0, 60},
        {"a Morvane state takes the skin", true, 0, 2000005, 3, 0, 62},
        {"the skill decides over the state", true, 1000001, 2000005, 3, 0, 60},
        {"no skill and no state: no skin", true, 0, 0, 2, 2, 60},
        {"an unknown skin keeps the id", false, 2000001, 0, 8, 0, 50},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        EXPECT_EQ(World::SubstituteEffectID(50, c.bEnemy, c.nSkill, c.nState, c.nSkin, c.nHeroSkin), c.nExpected);
    }
}

TEST_F(FxActorTest, HiddenOwnerGetsOnlyAttachedEffectsAndThoseInactive) {
    PutActors({ActorRow(1001, "Character/Mount", 2)});
    // Both rows name the same bone; apart from id and path they differ only in Attach, so that
    // field alone decides which one a hidden owner gets.
    auto attached = Fx(300, 0, "effect/aura", 0, 0);
    attached.Attach = 1;
    attached.Bone = "dummy_head_0";
    auto loose = Fx(301, 0, "effect/puff", 0, 0);
    loose.Bone = "dummy_head_0";
    PutEffects({attached, loose});
    auto* pPawn = pWorld->SpawnActor<HiddenPawn>("hidden", Vector3(1, 0, 1), Quaternion::identity);
    ASSERT_TRUE(models.Answer("hidden", ActorTest::MakeModel("hidden", {"dummy_head_0"})));
    EXPECT_EQ(Spawn(301, pPawn), nullptr);
    FxActor* pAura = Spawn(300, pPawn);
    ASSERT_NE(pAura, nullptr);
    EXPECT_FALSE(pAura->WantedActive());
    EXPECT_EQ(pPawn->AttachFxActorCount(), 1u);
    EXPECT_EQ(pAura->GetParent(), pPawn);
    // The row refused above is spawned again with nothing changed but the owner's render type.
    pPawn->eRender = Engine::RenderType::NORMAL;
    FxActor* pPuff = Spawn(301, pPawn);
    ASSERT_NE(pPuff, nullptr);
    // The pawn stands at (1, 0, 1) and the expected height of 1.5 comes from the bone, so a spawn
    // at the pawn's own position would fail.
    EXPECT_TRUE(TestSupport::Vec3Near(pPuff->Position(), Vector3(1, 1.5f, 1), 1e-4f)) << "placed at the bone, not fastened";
    pAura->EndFX();
    EXPECT_EQ(pPawn->AttachFxActorCount(), 0u) << "ending undoes the record";
}

TEST_F(FxActorTest, ColourWaitsForTheSceneObjectAndIsAppliedOnArrival) {
    PutEffects({Fx(400, 0, "effect/tint")});
    FxActor* pFx = Spawn(400);
    ASSERT_NE(pFx, nullptr);
    const Platform::Color red(1, 0, 0, 1);
    // The tint must be set before the model is answered. There is no material to write to yet, so
    // the actor has to remember the colour until the object comes.
    pFx->SetTintColor(red);
    ASSERT_TRUE(models.Answer("effect/tint", EffectModel("effect/tint")));
    auto* pRenderer = pFx->gameObj()->GetComponentInChildren<Platform::Renderer>(true);
    ASSERT_NE(pRenderer, nullptr);
    EXPECT_EQ(pRenderer->material()->GetColor(Engine::ConstDefine::TINT_COLOR_ID), red);
}

}  // namespace
