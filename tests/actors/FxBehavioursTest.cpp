/*
 * Small components that animate an effect's material, image or rotation are run here through the
 * engine's frame loop, and an animator state is checked for spawning its effect. The tests write
 * the fields that an animation clip would drive, run a frame and read the result from the
 * material, image or transform. Several controllers apply a value only when it differs from the
 * last one applied, so the first frame and repeated values get their own checks. Later tests build
 * the same components from JSON records, which also covers registration and field parsing.
 */
#include "actors/FxBehaviours.h"

#include <gtest/gtest.h>

#include "actors/FollowFxActor.h"
#include "app/GameInstance.h"
#include "platform/engine/Animator.h"
#include "platform/engine/Asset.h"
#include "platform/engine/Camera.h"
#include "platform/engine/FrameDriver.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Shader.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"
#include "platform/engine/UIImage.h"
#include "support/FxWorld.h"
#include "support/MathExpect.h"

namespace {

using namespace Engine;
using Platform::Color;
using Platform::Quaternion;
using Platform::Vector2;
using Platform::Vector3;

// A scene object with a renderer whose material has the given colour properties; frames run
// through the engine's own loop so the components get their callbacks.
class Behaviours : public ::testing::Test {
protected:
    // The frame driver is shared by the whole process, so it is reset on both sides of a test to
    // keep one test's objects from running in another's frames.
    void SetUp() override { Platform::FrameDriver::ResetForTest(); }
    void TearDown() override { Platform::FrameDriver::ResetForTest(); }
    // The two flags decide which colour properties the material has, since the controllers look
    // for them by name. The result is read back from the renderer, because that is the material
    // the components work on. A second call in one test points pObject and pRenderer at a new
    // object and leaves the old one in the scene.
    Platform::Material* Make(bool bTint, bool bColor, Color c = Color(0.2f, 0.4f, 0.6f, 1.f)) {
        pObject = Platform::SceneObject::Create("fx");
        auto pMat = std::make_shared<Platform::Material>("m", Platform::Shader::Fallback());
        if (bTint) pMat->SetColor("_TintColor", c);
        if (bColor) pMat->SetColor("_Color", c);
        pRenderer = pObject->AddComponent<Platform::Renderer>(pMat);
        return pRenderer->material();
    }
    void Frame(float dt = 0.1f) { Platform::FrameDriver::Frame(dt); }
    Platform::SceneObject* pObject = nullptr;
    Platform::Renderer* pRenderer = nullptr;
};

TEST_F(Behaviours, UVAnimationAdvanceWrapsItsOffset) {
    Platform::Material* pMat = Make(true, false);
    auto* pUV = pObject->AddComponent<UVAnimationAdvance>();
    // Fields are set after the component is added but before the first frame, in time for Start to
    // read them.
    pUV->uvDefaultOffset = Vector2(0.9f, 0);
    pUV->uvOffsetSpeed = Vector2(0.5f, 0);
    Frame(0.f);  // Start: the defaults are placed
    EXPECT_TRUE(TestSupport::Vec2Near(pMat->mainTextureOffset(), Vector2(0.9f, 0)));
    // 0.9 plus 0.3 s at 0.5 per second is 1.05, which wraps to 0.05. The zero-length frame before
    // this one let Start run without moving the offset.
    Frame(0.3f);
    EXPECT_TRUE(TestSupport::Vec2Near(pMat->mainTextureOffset(), Vector2(0.05f, 0), 1e-5f)) << "1.05 is above 1";
}

TEST_F(Behaviours, UVAnimationAdvanceWithoutSpeedWritesOnlyOnce) {
    Platform::Material* pMat = Make(true, false);
    pObject->AddComponent<UVAnimationAdvance>();
    Frame();
    // The count is taken after the first frame, which may place the defaults. From then on a speed
    // of zero must cause no further writes.
    const int nWrites = pMat->MainTextureOffsetWrites();
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(pMat->MainTextureOffsetWrites(), nWrites);
}

TEST_F(Behaviours, AlphaCurveStartingAtZeroIsAppliedOnTheFirstFrame) {
    Platform::Material* pMat = Make(true, false);
    auto* pAlpha = pObject->AddComponent<AlphaAnimationController>();
    // Zero is a real curve value, so it must not be mistaken for "nothing to apply yet"; otherwise
    // the effect would show at full alpha for a frame.
    pAlpha->NowAlphaValue = 0;
    Frame();
    EXPECT_EQ(pMat->GetColor("_TintColor").a, 0.f) << "no full-alpha flash before the curve moves";
    pAlpha->NowAlphaValue = 0.5f;
    Frame();
    EXPECT_EQ(pMat->GetColor("_TintColor").a, 0.5f);
    EXPECT_FLOAT_EQ(pMat->GetColor("_TintColor").r, 0.2f) << "the colour keeps its red, green and blue";
    // The alpha is set to 1 behind the controller's back while the curve stays at 0.5. If the
    // controller wrote every frame, it would be pulled back to 0.5.
    pMat->SetColor("_TintColor", Color(0.2f, 0.4f, 0.6f, 1.f));
    Frame();
    EXPECT_EQ(pMat->GetColor("_TintColor").a, 1.f) << "an unchanged curve value is not applied again";
}

TEST_F(Behaviours, InterfaceAlphaCurveSetsTheImageAlpha) {
    pObject = Platform::SceneObject::Create("ui fx");
    auto* pImage = pObject->AddComponent<Platform::UIImage>();
    pImage->color = Color(0.2f, 0.4f, 0.6f, 1.f);
    auto* pAlpha = pObject->AddComponent<UIAlphaAnimationController>();
    struct Step { const char* szName; float fCurve; float fAlphaBefore; float fAlphaAfter; };
    // The steps depend on their order, because each curve value is compared with the one applied
    // before. In the last step the curve stays at 0.75 while the image is set to 0.25 by hand, and
    // the 0.25 must survive.
    const Step kSteps[] = {
        {"a curve starting at 0 hides at once", 0.f, 1.f, 0.f},
        {"a new value is applied", 0.75f, 0.f, 0.75f},
        {"an unchanged value is not applied again", 0.75f, 0.25f, 0.25f},
    };
    for (const Step& s : kSteps) {
        SCOPED_TRACE(s.szName);
        pImage->color.a = s.fAlphaBefore;
        pAlpha->NowAlphaValue = s.fCurve;
        Frame();
        EXPECT_EQ(pImage->color.a, s.fAlphaAfter);
        EXPECT_FLOAT_EQ(pImage->color.g, 0.4f) << "red, green and blue stay";
    }
    // The image removed first: the curve goes on with nothing to touch.
    std::weak_ptr<Platform::Component> wpImage = pImage->Weak();
    // The weak pointer shows that the image is really gone after the frame, so the frames that
    // follow run the controller without it.
    Platform::SceneObject::Destroy(pImage);
    Frame();
    EXPECT_TRUE(wpImage.expired());
    // A changed value is needed here: an unchanged one would be skipped and would not show how the
    // controller copes with the missing image.
    pAlpha->NowAlphaValue = 0.5f;
    Frame();

    // No image at all: nothing to set, nothing else touched.
    Platform::Material* pMat = Make(true, false);
    // The object has a tintable material but no image. Its alpha must stay at 1, which shows that
    // the interface controller does not turn to the material instead.
    pObject->AddComponent<UIAlphaAnimationController>()->NowAlphaValue = 0.3f;
    Frame();
    EXPECT_EQ(pMat->GetColor("_TintColor").a, 1.f);
}

TEST_F(Behaviours, ColourPropertyFallsBackToColorAndOtherwiseIsLeftAlone) {
    Platform::Material* pMat = Make(false, true);
    auto* pColor = pObject->AddComponent<ColorAnimationController>();
    // The creation colour is already known when the component is added, before a frame has run. It
    // is what the object returns to when it is switched on again below.
    EXPECT_EQ(pColor->InitColor(), Color(0.2f, 0.4f, 0.6f, 1.f));
    pColor->NowColorValue = Color(1, 0, 0, 1);
    Frame();
    EXPECT_EQ(pMat->GetColor("_Color"), Color(1, 0, 0, 1));
    // No frame runs between the switch and the check, so the colour has to be restored by the
    // activation itself and not by the next update.
    pObject->SetActive(false);
    pObject->SetActive(true);  // a pooled effect coming back
    EXPECT_EQ(pMat->GetColor("_Color"), Color(0.2f, 0.4f, 0.6f, 1.f)) << "starts again from its creation colour";

    // Setting a colour on a material adds the property, as the helper above relies on. A
    // controller writing without looking first would therefore leave a "_Color" or "_TintColor"
    // that this material did not have.
    Platform::Material* pBare = Make(false, false);
    pObject->AddComponent<AlphaAnimationController>()->NowAlphaValue = 0.3f;
    Frame();
    EXPECT_FALSE(pBare->HasProperty("_Color"));
    EXPECT_FALSE(pBare->HasProperty("_TintColor"));
}

TEST_F(Behaviours, UVControllerPlacesTheTextureWhereTheCurvesSay) {
    Platform::Material* pMat = Make(true, false);
    auto* pUV = pObject->AddComponent<UVAnimationController>();
    pUV->NowU_Value = 0;
    pUV->NowV_Value = 0;
    Frame();
    // Writes are counted because an offset of (0, 0) alone could not tell an applied zero from an
    // untouched material.
    EXPECT_EQ(pMat->MainTextureOffsetWrites(), 1) << "a curve at 0 still applies once";
    pUV->NowV_Value = 0.25f;
    Frame();
    EXPECT_TRUE(TestSupport::Vec2Near(pMat->mainTextureOffset(), Vector2(0, 0.25f)));
}

TEST_F(Behaviours, BillboardTurnsTowardsTheCamera) {
    Platform::SceneObject* pCamObject = Platform::SceneObject::Create("cam");
    // The billboard is given no camera; it has to find the one tagged as main.
    pCamObject->AddComponent<Platform::Camera>()->SetMainCameraTag(true);
    pCamObject->transform()->SetPosition(Vector3(0, 10, -10));
    Make(true, false);
    auto* pBoard = pObject->AddComponent<Billboard>();
    pBoard->type = Billboard::BILLBOARD_HORIZONTAL;
    // The camera is 10 up and 10 back from the object at the origin. The horizontal board ignores
    // the height and takes only the heading, here 180 degrees, with the -90 laying it flat.
    Frame();
    EXPECT_TRUE(TestSupport::SameRotation(pObject->transform()->rotation(), Quaternion::Euler(-90, 180, 0)))
        << "flat, turned only about the vertical axis";
    pBoard->type = Billboard::BILLBOARD_VERTICAL;
    // The rotation of the first part is cleared so that "kept" has a known value. The object then
    // sits 0.01 from the camera, where the direction to it is too short to turn by.
    pObject->transform()->SetRotation(Quaternion::identity);
    pObject->transform()->SetPosition(Vector3(0, 10, -10.01f));
    Frame();
    EXPECT_TRUE(TestSupport::SameRotation(pObject->transform()->rotation(), Quaternion::identity)) << "too close: kept";
}

// A model made from its record by the program's registration, placed in the scene.
Platform::SceneObject* FromRecord(const std::string& strJson) {
    // Registration comes before parsing so that the type names in the record can be matched to the
    // program's components. It runs on each call, twice in the test below, so it must bear
    // repeating.
    Engine::GameInstance::RegisterComponents();
    std::string strError;
    auto pPrefab = Platform::PrefabAsset::FromJson("model", strJson, strError);
    EXPECT_NE(pPrefab, nullptr) << strError;
    // A record that fails to parse is reported above and gives null, so callers assert on the
    // result before using it.
    return pPrefab ? Platform::SceneObject::Instantiate(*pPrefab->root()) : nullptr;
}

TEST_F(Behaviours, EffectRecordsCarryTheirEditorFieldsAndCurves) {
    // A beam scrolling at its speed, and a glow whose transparency a clip's curve drives; the
    // wrongly typed field keeps its default.
    Platform::SceneObject* pBeam = FromRecord(R"({"components": [
        {"type": "Renderer", "materials": [{"name": "beam", "colors": {"_TintColor": [1, 1, 1, 1]}}]},
        {"type": "UVAnimation", "xspeed": -2, "yspeed": "fast"}]})");
    Platform::SceneObject* pGlow = FromRecord(R"({"components": [
        {"type": "Renderer", "materials": [{"name": "glow", "colors": {"_Color": [0.5, 0.5, 0.5, 1]}}]},
        {"type": "Billboard", "billboardType": 1},
        {"type": "AlphaAnimationController"},
        {"type": "Animation", "clips": [{"name": "fade", "length": 1, "curves": [
            {"component": "AlphaAnimationController", "field": "NowAlphaValue", "keys": [[0, 1], [1, 0]]}]}]}]})");
    ASSERT_NE(pBeam, nullptr);
    ASSERT_NE(pGlow, nullptr);
    auto* pUV = pBeam->GetComponent<UVAnimation>();
    ASSERT_NE(pUV, nullptr);
    // The text "fast" is not a number, so the field stays at 0 while the rest of the record still
    // loads.
    EXPECT_EQ(pUV->yspeed, 0.f);
    auto* pBillboard = pGlow->GetComponent<Billboard>();
    ASSERT_NE(pBillboard, nullptr);
    EXPECT_EQ(pBillboard->type, Billboard::BILLBOARD_HORIZONTAL);
    Platform::Material* pBeamMat = pBeam->GetComponent<Platform::Renderer>()->material();
    Platform::Material* pGlowMat = pGlow->GetComponent<Platform::Renderer>()->material();
    Frame(0.25f);
    // A quarter of a second at a speed of -2 moves the texture by -0.5; the zero yspeed leaves the
    // other axis still.
    EXPECT_TRUE(TestSupport::Vec2Near(pBeamMat->mainTextureOffset(), Vector2(-0.5f, 0), 1e-5f));
    // The clip writes after or before the controller reads; either way the curve reaches the
    // material's "_Color" (it has no "_TintColor") within a frame.
    Frame(0.25f);
    // Half a second into a fade from 1 to 0 the alpha is 0.5. If the controller reads before the
    // clip writes, it is one frame behind and shows 0.75, which the tolerance of 0.26 just admits.
    EXPECT_NEAR(pGlowMat->GetColor("_Color").a, 0.5f, 0.26f);
    EXPECT_LT(pGlowMat->GetColor("_Color").a, 1.f) << "the curve moved the alpha";
    EXPECT_FLOAT_EQ(pGlowMat->GetColor("_Color").r, 0.5f);
    // This brings the total to 1.5 s, past the clip's 1 s even with a frame of lag, so the last
    // key's 0 can be checked exactly.
    for (int i = 0; i < 4; ++i) Frame(0.25f);
    EXPECT_EQ(pGlowMat->GetColor("_Color").a, 0.f) << "the clip ended at its last key";
}

// Entering a state spawns an effect actor, so these tests need the fixture with a world and an
// effect table, not the bare one above.
class StateBehaviour : public ActorTest::FxWorld {};

TEST_F(StateBehaviour, AModelRecordsCastStateSpawnsItsEffectWhenTheAnimatorEntersIt) {
    auto row = Fx(900, 0, "effect/swing", 0, 500);
    row.Bone = "weapon";
    PutEffects({row});
    Platform::SceneObject* pModel = FromRecord(R"({"components": [{"type": "Animator", "states": [
        {"name": "Idle"},
        {"name": "Cast", "trigger": "Skill01", "length": 0.5, "behaviours": [{"type": "AnimatorStateBehaviour", "SkillEffectID": 900}]}]}],
        "children": [{"name": "weapon", "position": [1, 2, 3]}]})");
    ASSERT_NE(pModel, nullptr);
    auto* pAnimator = pModel->GetComponent<Platform::Animator>();
    ASSERT_NE(pAnimator, nullptr);
    // Setting the trigger only requests the change. The follower list is checked before and after
    // the next frame to pin the spawn to the moment the state is entered.
    pAnimator->SetTrigger("Skill01");
    EXPECT_TRUE(Ticking<FollowFxActor>().empty()) << "the state is entered by the animator's evaluation, not by the trigger";
    Platform::FrameDriver::Frame(0.1f);
    auto lst = Ticking<FollowFxActor>();
    ASSERT_EQ(lst.size(), 1u);
    EXPECT_TRUE(TestSupport::Vec3Near(lst[0]->Position(), Vector3(1, 2, 3))) << "at the row's bone";
    // After this frame 0.2 s have passed, less than the 0.5 s of both the state and the effect, so
    // one follower means no second spawn and not an old one replaced.
    Platform::FrameDriver::Frame(0.1f);
    EXPECT_EQ(Ticking<FollowFxActor>().size(), 1u) << "staying in the state spawns nothing more";
}

TEST_F(StateBehaviour, EnteringTheStateSpawnsAFollowerOnTheBone) {
    // Through the world's factory, type 3 gives a link effect; here the result must still be a
    // follower.
    auto row = Fx(900, 3, "effect/swing", 0, 500);  // Type is not dispatched here
    row.Bone = "weapon";
    PutEffects({row, Fx(901, 0, "effect/plain", 0, 0)});
    Platform::SceneObject* pModel = Platform::SceneObject::Create("model");
    pModel->AddComponent<Platform::Animator>();
    Platform::SceneObject* pWeapon = Platform::SceneObject::Create("weapon", pModel->transform());
    pWeapon->transform()->SetPosition(Vector3(1, 2, 3));
    AnimatorStateBehaviour behaviour;
    behaviour.SkillEffectID = 900;
    // The callback is called directly, without the animator evaluating anything, so this covers
    // the spawn apart from the state machine.
    behaviour.OnStateEnter(pModel->GetComponent<Platform::Animator>());
    auto lst = Ticking<FollowFxActor>();
    ASSERT_EQ(lst.size(), 1u);
    EXPECT_TRUE(TestSupport::Vec3Near(lst[0]->Position(), Vector3(1, 2, 3)));
    EXPECT_TRUE(lst[0]->HasEndTimer());
    EXPECT_EQ(AnimatorStateBehaviour::PlaySkillEffect(pModel, 555), nullptr) << "no row";
    // Row 901 names no bone, so the effect is created but has no reason to tick.
    FollowFxActor* pStill = AnimatorStateBehaviour::PlaySkillEffect(pModel, 901);
    ASSERT_NE(pStill, nullptr);
    EXPECT_EQ(pStill->tickFunction.TickType, TickType::Tick_None) << "nothing to follow";
}

}  // namespace
