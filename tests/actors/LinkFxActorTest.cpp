/*
 * Checks beam effects that stretch between two points, by spawning them from effect rows and
 * measuring the scene object after a frame. Pawns with a single bone at a known offset supply the
 * end points, so each expected length can be worked out by hand. Pawn models are answered before
 * the effect is spawned and the beam model after it; a frame must then run before position, depth
 * or tiling is read, because the stretch is done while ticking.
 */
#include "actors/LinkFxActor.h"

#include <gtest/gtest.h>

#include "actors/FxBehaviours.h"
#include "actors/PlayerPawn.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/Shader.h"
#include "support/FxWorld.h"
#include "support/MathExpect.h"

namespace {

using Engine::FxActor;
using Engine::LinkFxActor;
using Engine::LinkTargetFxActor;
using Platform::Quaternion;
using Platform::Vector3;

class LinkFx : public ActorTest::FxWorld {
protected:
    void SetUp() override {
        FxWorld::SetUp();
        // The arguments are id, type, model path, delay and lifetime, the times in milliseconds.
        // Row 4 therefore starts after 0.3 s.
        auto level = Fx(1, 4, "effect/beam", 0, 0);
        level.Bone = "dummy_hand_0";
        level.TargetBone = "dummy_chest_0";
        // Copied from the first row so that both use the same bones, which leaves Type as the one
        // cause of a different start height.
        auto own = level;
        own.Id = 2;
        own.Type = 5;
        auto delayed = Fx(4, 3, "effect/beam", 300, 0);
        PutEffects({level, own, Fx(3, 3, "effect/beam", 0, 0), delayed});
    }
    // A beam asset: a renderer and a texture scroller on the root.
    static std::shared_ptr<Platform::SceneObject> BeamModel() {
        auto pModel = Platform::SceneObject::CreateTemplate("effect/beam");
        pModel->AddComponent<Platform::Renderer>(std::make_shared<Platform::Material>("beam", Platform::Shader::Fallback()));
        pModel->AddComponent<Engine::UVAnimation>();
        return pModel;
    }
    // The bone sits fBoneY up, and 0.2 to the side when it is a hand.
    Engine::PlayerPawn* MakePawn(const std::string& strName, const Vector3& pos, const std::string& strBone, float fBoneY) {
        // The model is answered straight after the spawn, so the bone is in place before an effect
        // looks for it.
        auto* pPawn = pWorld->SpawnActor<Engine::PlayerPawn>(strName, pos, Quaternion::identity);
        auto pModel = ActorTest::MakeModel(strName, {strBone});
        pModel->transform()->Find(strBone)->SetLocalPosition(Vector3(strBone == "dummy_hand_0" ? 0.2f : 0.f, fBoneY, 0));
        EXPECT_TRUE(models.Answer(strName, pModel));
        return pPawn;
    }
    // The beam's length is its local z scale, so 1 means that it has not been stretched.
    float Depth(FxActor* pFx) const { return pFx->gameObj()->transform()->localScale().z; }
    Platform::Vector2 Tiling(FxActor* pFx) const {
        return pFx->gameObj()->GetComponent<Platform::Renderer>()->material()->mainTextureScale();
    }
};

TEST_F(LinkFx, LevelLinkToTargetStartsAtTheHandAtTheTargetsChestHeight) {
    auto* pHero = MakePawn("hero", Vector3(0, 0, 0), "dummy_hand_0", 1.2f);
    // The foe stands 0.2 to the side to line up with the hero's hand. The hand is at (0.2, 1.2, 0)
    // and the chest at (0.2, 0.8, 7.5); with the start lowered to 0.8 the beam runs straight along
    // z and is exactly 7.5 long. The texture repeats once per unit of length, hence the tiling of
    // 7.5.
    auto* pFoe = MakePawn("foe", Vector3(0.2f, 0, 7.5f), "dummy_chest_0", 0.8f);
    const std::vector<Engine::Actor*> lst{pFoe};
    auto* pFx = dynamic_cast<LinkTargetFxActor*>(
        pWorld->SpawnFxActor(1, Vector3::zero, Quaternion::identity, pHero, 0, 0, Vector3::zero, &lst, false));
    ASSERT_NE(pFx, nullptr);
    ASSERT_TRUE(models.Answer("effect/beam", BeamModel()));
    Frame(0.02f);
    EXPECT_TRUE(TestSupport::Vec3Near(pFx->Position(), Vector3(0.2f, 0.8f, 0)));
    EXPECT_NEAR(Depth(pFx), 7.5f, 1e-4f);
    EXPECT_TRUE(TestSupport::Vec2Near(Tiling(pFx), Platform::Vector2(7.5f, 1), 1e-4f));
    auto* pOwn = dynamic_cast<LinkTargetFxActor*>(
        pWorld->SpawnFxActor(2, Vector3::zero, Quaternion::identity, pHero, 0, 0, Vector3::zero, &lst, false));
    ASSERT_NE(pOwn, nullptr);
    Frame(0.02f);
    EXPECT_NEAR(pOwn->Position().y, 1.2f, 1e-4f) << "Type 5 keeps the start's own height";
}

TEST_F(LinkFx, LinkToATargetThatIsNoPawnNeverStretches) {
    auto* pHero = MakePawn("hero", Vector3::zero, "dummy_hand_0", 1.2f);
    // A plain effect actor is a valid target for the spawn call but has no pawn bones to link to,
    // so the depth has to stay at 1.
    auto* pNotPawn = pWorld->SpawnActor<FxActor>("thing", Vector3(0, 0, 5), Quaternion::identity);
    const std::vector<Engine::Actor*> lst{pNotPawn};
    FxActor* pFx = pWorld->SpawnFxActor(1, Vector3(1, 0, 1), Quaternion::identity, pHero, 0, 0, Vector3::zero, &lst, false);
    ASSERT_NE(pFx, nullptr);
    ASSERT_TRUE(models.Answer("effect/beam", BeamModel()));
    Frame(0.02f);
    EXPECT_FLOAT_EQ(Depth(pFx), 1.f);
    EXPECT_TRUE(TestSupport::Vec3Near(pFx->Position(), Vector3(0.2f, 1.2f, 0))) << "where the factory placed it: the hand";
}

TEST_F(LinkFx, LinkFollowsTheOwnerWhileItsStartStays) {
    auto* pOwner = MakePawn("walker", Vector3(0, 0, 3), "dummy_middle_0", 1.f);
    FxActor* pFx = pWorld->SpawnFxActor(3, Vector3::zero, Quaternion::identity, pOwner, 0, 0);
    ASSERT_NE(pFx, nullptr);
    ASSERT_TRUE(models.Answer("effect/beam", BeamModel()));
    Frame(0.02f);
    // From the start at the origin to the middle bone at (0, 1, 3) is the root of 1 + 9. After the
    // move the bone is at (4, 1, 0), which gives the root of 16 + 1.
    EXPECT_NEAR(Depth(pFx), std::sqrt(10.f), 1e-4f);
    pOwner->SetLocation(Vector3(4, 0, 0));
    Frame(0.02f);
    EXPECT_TRUE(TestSupport::Vec3Near(pFx->Position(), Vector3::zero));
    EXPECT_NEAR(Depth(pFx), std::sqrt(17.f), 1e-4f) << "to the owner's middle bone";
}

TEST_F(LinkFx, DelayedLinkIsShownWhenItsDelayEnds) {
    auto* pOwner = MakePawn("walker", Vector3(0, 0, 3), "dummy_middle_0", 1.f);
    FxActor* pFx = pWorld->SpawnFxActor(4, Vector3::zero, Quaternion::identity, pOwner, 0, 0);
    ASSERT_NE(pFx, nullptr);
    ASSERT_TRUE(models.Answer("effect/beam", BeamModel()));
    // 0.28 s is just short of the 0.3 s delay, and the next 0.04 s passes it. The depth is read
    // one further frame on, when the started link has ticked.
    Frames(0.28f);
    EXPECT_FALSE(pFx->gameObj()->activeSelf());
    EXPECT_FLOAT_EQ(Depth(pFx), 1.f) << "not stretched before it starts";
    Frames(0.04f);
    EXPECT_TRUE(pFx->gameObj()->activeSelf());
    Frame(0.02f);
    EXPECT_NEAR(Depth(pFx), std::sqrt(10.f), 1e-4f);
}

}  // namespace
