/*
 * Spawns pawns, mounts and effects in a test world and hands them their models by hand, so that
 * each arrival order can be tried. Spawning an actor asks for a model under its name, and
 * models.Answer delivers it later, which binds the components, the bone sockets and any attachment
 * that was waiting. The tests then look at the transform parent to see where a model hangs.
 * Destroyed actors go back to a pool, and spawning the same name again returns the same object, so
 * several tests check what must not survive reuse. The last group covers shadows, parenting and
 * the camera view test.
 */
#include "actors/Pawn.h"

#include <gtest/gtest.h>

#include "support/ActorWorld.h"
#include "actors/AnimatorComponent.h"
#include "actors/FxActor.h"
#include "actors/PawnRenderComponent.h"
#include "actors/PlayerPawn.h"
#include "actors/Vehicle.h"
#include "platform/engine/Camera.h"
#include "support/MathExpect.h"

namespace {

using Engine::FxActor;
using Engine::Pawn;
using Engine::PlayerPawn;
using Engine::Vehicle;
using Platform::Quaternion;
using Platform::SceneObject;
using Platform::Transform;
using Platform::Vector3;
using ActorTest::MakeModel;

class PawnWorld : public ActorTest::ActorWorld {
protected:
    // The default place is off the origin, so a position that was wrongly left at zero cannot pass
    // for the actor's own.
    template <class T>
    T* Spawn(const std::string& strName, Vector3 pos = Vector3(3, 0, 4)) {
        return pWorld->SpawnActor<T>(strName, pos, Quaternion::identity);
    }
    // Needs an actor that has a game object; there is no check for null.
    static Transform* Parent(Engine::GameActor* p) { return p->gameObj()->transform()->parent(); }
};

// Seating in both model-arrival orders, on the seat bone or the foot bone.
TEST_F(PawnWorld, HeroIsSeatedWhicheverModelArrivesLast) {
    // The second case lists the foot bone before the seat bone, so the seat has to win by its name
    // and not by its place in the list. The last two have no seat bone and fall back to the foot.
    struct Case { const char* strName; bool bMountFirst; std::vector<std::string> lstBones; const char* strSeat; };
    const Case kCases[] = {
        {"mount first, seat bone", true, {"dummy_seat01", "dummy_foot_0"}, "dummy_seat01"},
        {"hero first, seat bone", false, {"dummy_foot_0", "dummy_seat01"}, "dummy_seat01"},
        {"mount first, foot only", true, {"dummy_foot_0"}, "dummy_foot_0"},
        {"hero first, foot only", false, {"dummy_foot_0"}, "dummy_foot_0"},
    };
    int n = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        // Actors of earlier cases stay in the world, so each case needs names of its own: mount0
        // with hero0, then mount1 with hero1. With shared names an answer could reach an actor of
        // another case.
        const std::string strMount = "mount" + std::to_string(n), strHero = "hero" + std::to_string(n++);
        Vehicle* pMount = Spawn<Vehicle>(strMount);
        PlayerPawn* pHero = Spawn<PlayerPawn>(strHero);
        // Neither model is there yet. The link between rider and mount is made at once in both
        // directions, and only the parenting waits for the models.
        ASSERT_TRUE(pMount->TryToDrive(pHero));
        EXPECT_EQ(pHero->DrivenVehicle(), pMount);
        EXPECT_EQ(pMount->GetDriver(), pHero);
        auto pMountModel = MakeModel(strMount, c.lstBones);
        auto pHeroModel = MakeModel(strHero, {"dummy_head_0"});
        if (c.bMountFirst) {
            ASSERT_TRUE(models.Answer(strMount, pMountModel));
            ASSERT_TRUE(models.Answer(strHero, pHeroModel));
        } else {
            ASSERT_TRUE(models.Answer(strHero, pHeroModel));
            EXPECT_EQ(Parent(pHero), pWorld->transPlayerRoot()) << "no seat before the mount's model";
            ASSERT_TRUE(models.Answer(strMount, pMountModel));
        }
        ASSERT_NE(Parent(pHero), nullptr);
        EXPECT_EQ(Parent(pHero)->name(), c.strSeat);
        EXPECT_TRUE(Parent(pHero)->IsChildOf(pMount->gameObj()->transform()));
        // Local values are relative to the seat: zero and one mean that the hero sits exactly on
        // the bone and has not taken over an offset or a scale from its former parent.
        EXPECT_EQ(pHero->gameObj()->transform()->localPosition(), Vector3::zero);
        EXPECT_EQ(pHero->gameObj()->transform()->localScale(), Vector3::one);
    }
}

TEST_F(PawnWorld, RidingRulesRefuseASecondRiderAndADeadOrRecycledMount) {
    Vehicle* pMount = Spawn<Vehicle>("m");
    PlayerPawn* pHero = Spawn<PlayerPawn>("h");
    PlayerPawn* pOther = Spawn<PlayerPawn>("h");
    Vehicle* pSecondMount = Spawn<Vehicle>("m");
    EXPECT_TRUE(pMount->TryToDrive(pHero));
    EXPECT_FALSE(pMount->TryToDrive(pOther)) << "already ridden";
    EXPECT_FALSE(pSecondMount->TryToDrive(pHero)) << "the hero already rides";
    pSecondMount->TakeDead(1);
    EXPECT_FALSE(pSecondMount->TryToDrive(pOther)) << "dead mount";
    // Leaving clears both ends of the link, so the mount can take the other hero two lines below.
    EXPECT_TRUE(pMount->DriverLeave());
    EXPECT_EQ(pHero->DrivenVehicle(), nullptr);
    EXPECT_TRUE(pMount->TryToDrive(pOther));
    pHero->TakeDead(1);
    // Goes straight to the hero and past TryToDrive, so the hero itself has to turn the mount down
    // for being dead.
    pHero->StartDriving(pSecondMount);
    EXPECT_EQ(pHero->DrivenVehicle(), nullptr) << "a dead hero is not seated";
    EXPECT_TRUE(pHero->ShouldDestroyWhenPaused()) << "riding none";
    EXPECT_FALSE(pOther->ShouldDestroyWhenPaused()) << "a rider survives a pause";
    EXPECT_FALSE(pMount->ShouldDestroyWhenPaused());
}

TEST_F(PawnWorld, DestroyingTheMountUnseatsAndDestroysItsHero) {
    Vehicle* pMount = Spawn<Vehicle>("m");
    PlayerPawn* pHero = Spawn<PlayerPawn>("h");
    ASSERT_TRUE(models.Answer("m", MakeModel("m", {"dummy_seat01"})));
    ASSERT_TRUE(models.Answer("h", MakeModel("h", {})));
    // Both models are bound before the ride starts, the third possible order: no arrival follows
    // that could seat the hero, so TryToDrive must do it.
    ASSERT_TRUE(pMount->TryToDrive(pHero));
    ASSERT_EQ(Parent(pHero)->name(), "dummy_seat01");
    // Only the mount is destroyed here; the hero has to follow through the link, and its model has
    // to leave the seat before the mount's own model goes.
    pWorld->DestroyActor(pMount);
    EXPECT_TRUE(pHero->Recycled());
    EXPECT_EQ(pHero->DrivenVehicle(), nullptr);
    EXPECT_EQ(Parent(pHero), pWorld->transPlayerRoot()) << "the hero's model went back to its root";
    // The pooled hero is no longer the mount's driver when the mount comes back.
    Vehicle* pAgain = Spawn<Vehicle>("m");
    // The pool hands out the very same object, so a driver left over from its earlier life would
    // still be visible below.
    EXPECT_EQ(pAgain, pMount);
    EXPECT_EQ(pAgain->GetDriver(), nullptr);
}

// With no seat or foot bone the hero stays where it was instead of dropping to the origin.
TEST_F(PawnWorld, MountWithoutSeatBoneLeavesTheHeroUnparented) {
    Vehicle* pMount = Spawn<Vehicle>("m");
    PlayerPawn* pHero = Spawn<PlayerPawn>("h", Vector3(7, 0, 8));
    ASSERT_TRUE(models.Answer("m", MakeModel("m", {"dummy_head_0"})));
    ASSERT_TRUE(models.Answer("h", MakeModel("h", {})));
    // The ride itself is accepted although there is no place to sit; only the parenting is left
    // out.
    ASSERT_TRUE(pMount->TryToDrive(pHero));
    EXPECT_EQ(pMount->GetSeat(), nullptr);
    EXPECT_EQ(Parent(pHero), pWorld->transPlayerRoot());
    EXPECT_EQ(pHero->gameObj()->transform()->position(), Vector3(7, 0, 8));
}

// A new model: the seat and sockets of the old one are not reused.
TEST_F(PawnWorld, ReplacedModelDropsTheCachedSeatAndSockets) {
    Vehicle* pMount = Spawn<Vehicle>("m");
    PlayerPawn* pHero = Spawn<PlayerPawn>("h");
    ASSERT_TRUE(models.Answer("m", MakeModel("m", {"dummy_seat01", "dummy_middle_0"})));
    ASSERT_TRUE(models.Answer("h", MakeModel("h", {})));
    ASSERT_TRUE(pMount->TryToDrive(pHero));
    // The old object and seat are kept to prove that there was something cached before the swap.
    SceneObject* pOld = pMount->gameObj();
    Transform* pOldSeat = pMount->GetSeat();
    ASSERT_NE(pOldSeat, nullptr);
    // The second model has only a foot bone, and no middle bone.
    auto pNewTemplate = MakeModel("m2", {"dummy_foot_0"});
    // Takes a raw pointer, so pNewTemplate has to stay alive in the test during the call. No
    // second TryToDrive follows: swapping the model must move the rider by itself.
    pMount->CreateNewSceneObject(pNewTemplate.get());
    ASSERT_NE(pMount->gameObj(), pOld);
    ASSERT_NE(pMount->GetSeat(), nullptr);
    EXPECT_EQ(pMount->GetSeat()->name(), "dummy_foot_0");
    EXPECT_TRUE(pMount->GetSeat()->IsChildOf(pMount->gameObj()->transform()));
    EXPECT_EQ(Parent(pHero), pMount->GetSeat()) << "the hero moved to the new model's seat";
    // The first model did have this bone, so a socket kept from it would not give the plain actor
    // position that a missing bone falls back to.
    EXPECT_EQ(pMount->DummyPos("dummy_middle_0"), pMount->Position()) << "a bone the new model lacks";
}

TEST_F(PawnWorld, EffectBoundBeforeTheModelIsParentedWhenTheBoneArrives) {
    Pawn* pPawn = Spawn<PlayerPawn>("p", Vector3(1, 0, 1));
    FxActor* pFx = Spawn<FxActor>("fx");
    FxActor* pLost = Spawn<FxActor>("fx");
    auto pFxModel = MakeModel("fx", {});
    // Two effects share the name, and one answer serves one waiting request, so the loop runs
    // until none is left.
    while (models.Answer("fx", pFxModel)) {}
    ASSERT_NE(pFx->gameObj(), nullptr);
    // The pawn has no model yet. Both bindings are only remembered by bone name, and the effects
    // stay under the effect root until a matching bone turns up.
    pPawn->AttachToDummy(Util::FName("dummy_middle_0"), pFx);
    pPawn->AttachToDummy(Util::FName("dummy_wing_0"), pLost);
    EXPECT_EQ(pFx->GetParent(), pPawn);
    EXPECT_EQ(Parent(pFx), pWorld->transEffectRoot()) << "no bone yet";
    // With no bone to ask, the pawn's own position is returned.
    EXPECT_EQ(pPawn->DummyPos("dummy_middle_0"), Vector3(1, 0, 1));
    // Three names try the socket rule: one starts with dummy_, one has it in the middle, and
    // nodummy lacks the underscore and so gets no socket.
    ASSERT_TRUE(models.Answer("p", MakeModel("p", {"dummy_middle_0", "body_dummy_x", "nodummy"})));
    ASSERT_NE(Parent(pFx), nullptr);
    EXPECT_EQ(Parent(pFx)->name(), "dummy_middle_0");
    EXPECT_EQ(pFx->gameObj()->transform()->localPosition(), Vector3::zero);
    // The bone stands 1.5 above the pawn at (1, 0, 1), so this is the bone's place and no longer
    // the fallback.
    EXPECT_TRUE(TestSupport::Vec3Near(pPawn->DummyPos("dummy_middle_0"), Vector3(1, 1.5f, 1)));
    EXPECT_NE(pPawn->FindSocket(Util::FName("body_dummy_x")), nullptr) << "any name containing dummy_";
    EXPECT_EQ(pPawn->FindSocket(Util::FName("nodummy")), nullptr);
    EXPECT_EQ(Parent(pLost), pWorld->transEffectRoot()) << "a bone the model lacks";
    EXPECT_EQ(pPawn->DummyPos("dummy_wing_0"), Vector3(1, 0, 1));
    // Destroying the effect unbinds it; a reused effect of that name is not re-parented.
    pWorld->DestroyActor(pFx);
    EXPECT_EQ(pFx->GetParent(), nullptr);
    // The socket outlives the effect; only its list of bound actors is emptied.
    EXPECT_TRUE(pPawn->FindSocket(Util::FName("dummy_middle_0"))->BoundActors().empty());
}

TEST_F(PawnWorld, LockDeathAndReuseRules) {
    Pawn* pPawn = Spawn<PlayerPawn>("p");
    const Quaternion q = Quaternion::Euler(0, 90, 0);
    pPawn->LockRot(true, q);
    // The call without a rotation must leave the stored one as it is, so q is still there two
    // lines below.
    pPawn->LockRot(true);  // no controller: the flag only
    EXPECT_TRUE(pPawn->IsLockRot());
    EXPECT_EQ(pPawn->LockRotRotation(), q);
    pPawn->TakeDead(3);
    EXPECT_TRUE(pPawn->IsDead());
    EXPECT_FALSE(pPawn->IsLockRot()) << "death clears the lock";
    pPawn->TakeAlive();
    EXPECT_FALSE(pPawn->IsDead());
    EXPECT_FALSE(pPawn->IsLockRot()) << "revival does not restore it";
    FxActor* pFx = Spawn<FxActor>("fx");
    // Gives the pawn a recorded effect and, with the next line, a second death, so that reuse has
    // two things to clear.
    pPawn->RecordAttachFxActor(pFx);
    pPawn->TakeDead(1);
    pWorld->DestroyActor(pPawn);
    Pawn* pAgain = Spawn<PlayerPawn>("p");
    // Everything after this depends on getting the same object back; a new pawn would pass the
    // checks without any reset.
    ASSERT_EQ(pAgain, pPawn);
    EXPECT_FALSE(pAgain->IsDead()) << "a reused pawn starts alive";
    EXPECT_EQ(pAgain->AttachFxActorCount(), 0u);
}

TEST_F(PawnWorld, ModelBindsAnimatorAndRendererAndAnimatorTriggerNeedsAName) {
    Pawn* pPawn = Spawn<PlayerPawn>("p");
    EXPECT_EQ(pPawn->GetAnimComp(), nullptr);
    pPawn->AnimatorTrigger("attack", "");  // no model yet: nothing, no crash
    ASSERT_TRUE(models.Answer("p", MakeModel("p", {})));
    ASSERT_NE(pPawn->GetAnimComp(), nullptr);
    ASSERT_NE(pPawn->GetRenderComp(), nullptr);
    auto* pAnimator = pPawn->gameObj()->GetComponent<Platform::Animator>();
    // Recording is switched for the whole Animator class, so it is on for this one call only. The
    // answer goes into a bool first, and the switch is off again before anything is checked.
    Platform::Animator::SetRecording(true);
    pPawn->AnimatorTrigger("", "ride");
    const bool bNothingAsked = pAnimator->Events().empty();
    Platform::Animator::SetRecording(false);
    EXPECT_TRUE(bNothingAsked) << "an empty anim does nothing, whatever the driver's";
    // The other way round from the call above: the pawn's own trigger has a name and the driver's
    // is empty, which is enough for it to fire.
    pPawn->AnimatorTrigger("attack", "");
    EXPECT_TRUE(pAnimator->IsTriggerPending("attack"));
    EXPECT_EQ(pPawn->GetRenderComp()->GetRenderer(), pPawn->gameObj()->GetComponentInChildren<Platform::Renderer>());
}

// -- GameActor: parent, shadow, camera view --

TEST_F(PawnWorld, ShadowFollowsOnTheGroundWithYawOnly) {
    Pawn* pPawn = Spawn<PlayerPawn>("p", Vector3(1, 2, 3));
    pPawn->CreateShadow("", 1.f);
    EXPECT_EQ(pPawn->GetShadow(), nullptr) << "no path, no shadow";
    pPawn->CreateShadow("Character/Shadow", 1.5f);
    FxActor* pShadow = pPawn->GetShadow();
    ASSERT_NE(pShadow, nullptr);
    EXPECT_EQ(pShadow->Scale(), Vector3(1.5f, 1.5f, 1.5f));
    // The second request is dropped whole, its scale of 9 too: the scale is still 1.5 near the end
    // of this test.
    pPawn->CreateShadow("Character/Shadow", 9.f);
    EXPECT_EQ(pPawn->GetShadow(), pShadow) << "one shadow only";

    const Vector3 shadowAt = pShadow->Position();
    pPawn->SetTransform(Vector3(9, 9, 9), Quaternion::Euler(0, 45, 0));
    EXPECT_EQ(pShadow->Position(), shadowAt) << "SetTransform leaves the shadow";
    // X and z follow the pawn while y stays on the ground: (4, 5, 6) becomes (4, 0, 6).
    pPawn->SetLocation(Vector3(4, 5, 6));
    EXPECT_EQ(pShadow->Position(), Vector3(4, 0, 6));
    // Of the three angles only the 60 degree turn is passed on; pitch and roll would tip the flat
    // shadow out of the ground.
    pPawn->SetRotation(Quaternion::Euler(30, 60, 10));
    EXPECT_TRUE(TestSupport::SameRotation(pShadow->Rotation(), Quaternion::Euler(0, 60, 0)));
    pPawn->SetPositionAndRotation(Vector3(7, 8, 9), Quaternion::Euler(20, 120, 0));
    EXPECT_EQ(pShadow->Position(), Vector3(7, 0, 9));
    EXPECT_TRUE(TestSupport::SameRotation(pShadow->Rotation(), Quaternion::Euler(0, 120, 0)));
    // A turn about the up axis alone skips the angles: unnormalised and on the far side, it must
    // still give the unit turn with y >= 0 that the way through the angles gives.
    for (const Quaternion& turn : {Quaternion(0, -0.5f, 0, -0.5f), Quaternion(0, 0, 0, -2.f)}) {
        SCOPED_TRACE(testing::Message() << turn);
        pPawn->SetRotation(turn);
        const Quaternion got = pShadow->Rotation();
        const Quaternion want = Quaternion::Euler(0, turn.eulerAngles().y, 0);
        EXPECT_NEAR(got.y, want.y, 1e-6f);
        EXPECT_NEAR(got.w, want.w, 1e-6f);
        EXPECT_EQ(got.x, 0.f);
        EXPECT_EQ(got.z, 0.f);
    }
    // The shadow keeps the size it was created with when the pawn grows.
    pPawn->SetScale(Vector3(2, 2, 2));
    EXPECT_EQ(pShadow->Scale(), Vector3(1.5f, 1.5f, 1.5f));

    pWorld->DestroyActor(pPawn);
    EXPECT_TRUE(pShadow->Recycled()) << "the shadow goes back with its actor";
}

// A shadow recycled by someone else and handed out again is not destroyed a second time.
TEST_F(PawnWorld, StaleShadowReferenceIsNotDestroyedAgain) {
    Pawn* pPawn = Spawn<PlayerPawn>("p");
    pPawn->CreateShadow("Character/Shadow", 1.f);
    FxActor* pShadow = pPawn->GetShadow();
    // Destroys the shadow directly and not through the pawn, which is left with a reference to a
    // recycled effect.
    pWorld->DestroyActor(pShadow);
    FxActor* pReused = Spawn<FxActor>("Character/Shadow");
    ASSERT_EQ(pReused, pShadow);
    // The address is the same as before, so comparing pointers cannot tell the two lives apart;
    // the pawn has to notice the reuse in another way.
    EXPECT_EQ(pPawn->GetShadow(), nullptr);
    // Both ways by which the pawn gives up its shadow are tried, since either could destroy the
    // effect of its new owner.
    pPawn->ClearShadow();
    pWorld->DestroyActor(pPawn);
    EXPECT_FALSE(pReused->Recycled()) << "the new owner keeps its effect";
}

TEST_F(PawnWorld, SetParentAttachesWhenTheModelIsBound) {
    Pawn* pPawn = Spawn<PlayerPawn>("p");
    ASSERT_TRUE(models.Answer("p", MakeModel("p", {"dummy_foot_0"})));
    FxActor* pRing = Spawn<FxActor>("ring");
    // The reverse of the effect test above: here the bone is ready and the effect's own model is
    // the late one, so the parent and bone name must be kept until it arrives.
    pRing->SetParent(pPawn, Util::FName("dummy_foot_0"));
    ASSERT_TRUE(models.Answer("ring", MakeModel("ring", {})));
    EXPECT_EQ(Parent(pRing)->name(), "dummy_foot_0") << "attached when its model is bound";
}

TEST_F(PawnWorld, InCameraViewIncludesTheViewportBorder) {
    Pawn* pPawn = Spawn<PlayerPawn>("p", Vector3(0, 0, 10));
    // The battle world's own camera goes: this one is set up by hand.
    if (Platform::Camera* pWorldCamera = Platform::Camera::main()) SceneObject::DestroyImmediate(pWorldCamera->gameObject());
    EXPECT_FALSE(pPawn->IsInCameraView()) << "no main camera";
    SceneObject* pCamObj = SceneObject::Create("Main Camera");
    auto* pCamera = pCamObj->AddComponent<Platform::Camera>();
    pCamera->SetMainCameraTag(true);
    EXPECT_TRUE(pPawn->IsInCameraView());
    // The right border at depth 10: x = 10 * tan(fov/2) * aspect.
    const float fEdge = 10.f * std::tan(30.f * Platform::Mathf::Deg2Rad) * pCamera->aspect();
    // Just inside the border, so that rounding in the projection cannot push the point out; 1.01
    // below is clearly outside.
    pPawn->SetLocation(Vector3(fEdge * 0.99999f, 0, 10));
    EXPECT_TRUE(pPawn->IsInCameraView());
    pPawn->SetLocation(Vector3(fEdge * 1.01f, 0, 10));
    EXPECT_FALSE(pPawn->IsInCameraView());
    // The point lies on the camera's axis, so it projects to the middle of the view even from
    // behind.
    pPawn->SetLocation(Vector3(0, 0, -10));
    EXPECT_TRUE(pPawn->IsInCameraView()) << "depth is not tested";
}

}  // namespace
