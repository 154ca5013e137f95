// The frame's quick answers of the pawn's material driver and the effects' behaviours: a mode
// asked for again, a tick with no hit effect running, a billboard whose view did not change, a
// fade written in place, a tick counted by its type's own counter. Each must leave things as the
// full way would, and a change after skipped frames must be applied.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "actors/FxBehaviours.h"
#include "actors/PawnRenderComponent.h"
#include "core/RunReport.h"
#include "platform/engine/Camera.h"
#include "platform/engine/FrameDriver.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Shader.h"
#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"
#include "support/MathExpect.h"

namespace {

using Engine::PawnRenderComponent;
using Engine::RenderType;
using Platform::Color;
using Platform::Material;
using Platform::Quaternion;
using Platform::Renderer;
using Platform::Vector3;

bool Near(const Color& a, const Color& b, float fEps = 1e-4f) {
    return std::fabs(a.r - b.r) <= fEps && std::fabs(a.g - b.g) <= fEps && std::fabs(a.b - b.b) <= fEps && std::fabs(a.a - b.a) <= fEps;
}

class FrameSkips : public ::testing::Test {
protected:
    void SetUp() override { Platform::FrameDriver::ResetForTest(); }
    void TearDown() override { Platform::FrameDriver::ResetForTest(); }
    Renderer* MakeRenderer(const char* szName, const Color& tint) {
        auto pShared = std::make_shared<Material>(szName, Platform::Shader::Fallback());
        pShared->SetColor("_TintColor", tint);
        return Platform::SceneObject::Create(szName)->AddComponent<Renderer>(pShared);
    }
};

// What each mode leaves on the material, as the first call of it sets it.
struct ModeLook { int nQueue; Color color; float fSrc, fDst, fZ; };
ModeLook LookOf(RenderType eType) {
    switch (eType) {
        case RenderType::TRANSPARENT: return {3000, {0.5f, 0.5f, 0.5f, 0.5f}, 5, 10, 0};
        case RenderType::HIDE: return {3000, {0, 0, 0, 0}, 5, 10, 0};
        default: return {2000, {1, 1, 1, 1}, 1, 0, 1};
    }
}
::testing::AssertionResult Looks(Material* pMat, RenderType eType) {
    const ModeLook look = LookOf(eType);
    if (pMat->renderQueue() == look.nQueue && Near(pMat->GetColor("_Color"), look.color) && pMat->GetFloat("_SrcBlend") == look.fSrc &&
        pMat->GetFloat("_DstBlend") == look.fDst && pMat->GetFloat("_ZWrite") == look.fZ)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "queue " << pMat->renderQueue() << " colour " << pMat->GetColor("_Color").ToString();
}

// Modes asked for frame after frame, repeated and switched back and forth: the material always
// shows the last mode asked for, including the default one asked for again after another.
TEST_F(FrameSkips, RenderTypesSetBackAndForthEndOnTheLastOne) {
    using R = RenderType;
    const std::vector<std::vector<R>> kSequences = {
        {R::NORMAL, R::NORMAL, R::TRANSPARENT, R::TRANSPARENT, R::NORMAL},
        {R::TRANSPARENT, R::NORMAL, R::TRANSPARENT, R::HIDE, R::HIDE, R::HIDE},
        {R::HIDE, R::NORMAL, R::NORMAL, R::HIDE, R::TRANSPARENT, R::NORMAL, R::NORMAL},
        {R::NORMAL},
    };
    for (size_t n = 0; n < kSequences.size(); ++n) {
        SCOPED_TRACE(n);
        Renderer* pRenderer = MakeRenderer("pawn", Color(0.1f, 0.2f, 0.3f, 1));
        PawnRenderComponent comp(pRenderer);
        for (R eType : kSequences[n]) {
            comp.SetRenderType(eType);
            comp.Tick(0.02f);
        }
        EXPECT_EQ(comp.GetRenderType(), kSequences[n].back());
        // A sequence that never left the default leaves the material as it came.
        const bool bOnlyNormal = std::all_of(kSequences[n].begin(), kSequences[n].end(), [](R e) { return e == R::NORMAL; });
        if (bOnlyNormal) EXPECT_FALSE(pRenderer->material()->HasProperty("_Color"));
        else EXPECT_TRUE(Looks(pRenderer->material(), kSequences[n].back()));
    }
}

// A new model while a mode is held: the new material takes the mode at the next call, though
// the mode asked for is the one the driver already had.
TEST_F(FrameSkips, AHeldModeIsAppliedToANewModelsMaterial) {
    Renderer* pOld = MakeRenderer("old", Color(0.1f, 0.2f, 0.3f, 1));
    PawnRenderComponent comp(pOld);
    comp.SetRenderType(RenderType::TRANSPARENT);
    for (int i = 0; i < 3; ++i) comp.SetRenderType(RenderType::TRANSPARENT);
    ASSERT_TRUE(Looks(pOld->material(), RenderType::TRANSPARENT));
    Renderer* pNew = MakeRenderer("new", Color(0.1f, 0.2f, 0.3f, 1));
    comp.SetRenderer(pNew);
    comp.SetRenderType(RenderType::TRANSPARENT);
    EXPECT_TRUE(Looks(pNew->material(), RenderType::TRANSPARENT));
    // The model's renderer destroyed: the mode is kept, nothing is touched, and no call reads it.
    Platform::SceneObject::DestroyImmediate(pNew->gameObject());
    comp.SetRenderType(RenderType::HIDE);
    comp.SetRenderType(RenderType::HIDE);
    comp.Tick(0.02f);
    EXPECT_EQ(comp.GetRenderType(), RenderType::HIDE);
}

// Ticks with no hit effect running change nothing; a flash, a wave and a red started after many
// such ticks run to their ends, and another flash after those runs again.
TEST_F(FrameSkips, HitEffectsStartedAfterIdleTicksRunToTheirEnds) {
    const Color kTint(0.1f, 0.2f, 0.3f, 0.8f);
    Renderer* pRenderer = MakeRenderer("pawn", kTint);
    PawnRenderComponent comp(pRenderer);
    Material* pMat = comp.Mat();
    ASSERT_NE(pMat, nullptr);
    for (int i = 0; i < 10; ++i) comp.Tick(0.02f);
    EXPECT_TRUE(Near(pMat->GetColor("_TintColor"), kTint));
    EXPECT_FALSE(pMat->HasProperty("_Scale"));

    comp.TriggerHitSequence();
    comp.Tick(0.075f);
    EXPECT_TRUE(Near(pMat->GetColor("_TintColor"), Color(0.775f, 0.775f, 0.775f, 1))) << "the flash's first blend";
    for (int i = 0; i < 4; ++i) comp.Tick(0.075f);
    EXPECT_LT(comp.HitTime(), 0.f);
    EXPECT_TRUE(Near(pMat->GetColor("_TintColor"), kTint)) << "the flash ended on the initial tint";
    for (int i = 0; i < 5; ++i) comp.Tick(0.02f);

    comp.TriggerShakeEffect(Vector3(1, 0, 0));
    EXPECT_TRUE(pMat->IsKeywordEnabled("WAVE"));
    comp.Tick(0.25f);
    EXPECT_NEAR(pMat->GetFloat("_Scale"), 0.075f, 1e-5f);
    comp.Tick(0.3f);
    EXPECT_FALSE(comp.IsShaking());
    EXPECT_FALSE(pMat->IsKeywordEnabled("WAVE"));

    comp.TriggerHitRed(0.3f);
    EXPECT_TRUE(Near(pMat->GetColor("_TintColor"), Color(0.6f, 0, 0, 0.8f)));
    for (int i = 0; i < 4; ++i) {
        Platform::Time::AdvanceFrame(0.1f);
        comp.Tick(0.1f);
    }
    EXPECT_EQ(comp.RedTotal(), 0.f);
    EXPECT_TRUE(Near(pMat->GetColor("_TintColor"), kTint)) << "the red faded back";

    comp.TriggerHitSequence();
    comp.Tick(0.075f);
    EXPECT_TRUE(Near(pMat->GetColor("_TintColor"), Color(0.775f, 0.775f, 0.775f, 1))) << "a second flash after idle ticks";
}

// The billboard facing a camera that stands still: its object's parent turns, the camera then
// moves, the kind changes; each frame the object faces as a fresh look would make it.
TEST_F(FrameSkips, ABillboardFollowsEveryChangeAfterStillFrames) {
    Platform::SceneObject* pCam = Platform::SceneObject::Create("cam");
    pCam->AddComponent<Platform::Camera>()->SetMainCameraTag(true);
    pCam->transform()->SetPosition(Vector3(0, 10, -10));
    Platform::SceneObject* pParent = Platform::SceneObject::Create("parent");
    Platform::SceneObject* pBoardObject = Platform::SceneObject::Create("board", pParent->transform());
    auto* pBoard = pBoardObject->AddComponent<Engine::Billboard>();
    pBoard->type = Engine::Billboard::BILLBOARD_VERTICAL;
    auto Expected = [&](int nType) {
        const Vector3 e = Quaternion::LookRotation(pCam->transform()->position() - pBoardObject->transform()->position()).eulerAngles();
        if (nType == Engine::Billboard::BILLBOARD_VERTICAL) return Quaternion::Euler(0, e.y, 0);
        if (nType == Engine::Billboard::BILLBOARD_HORIZONTAL) return Quaternion::Euler(-90.f, e.y, 0);
        return Quaternion::Euler(e.x, e.y, e.z);
    };
    for (int i = 0; i < 3; ++i) Platform::FrameDriver::Frame(0.02f);
    EXPECT_TRUE(TestSupport::SameRotation(pBoardObject->transform()->rotation(), Expected(pBoard->type)));

    pParent->transform()->SetRotation(Quaternion::Euler(0, 70, 0));  // the view from the object is the same
    Platform::FrameDriver::Frame(0.02f);
    EXPECT_TRUE(TestSupport::SameRotation(pBoardObject->transform()->rotation(), Expected(pBoard->type)))
        << "the world turn is kept under a turned parent";

    pCam->transform()->SetPosition(Vector3(8, 3, 2));
    Platform::FrameDriver::Frame(0.02f);
    EXPECT_TRUE(TestSupport::SameRotation(pBoardObject->transform()->rotation(), Expected(pBoard->type))) << "the camera moved";

    for (int nType : {Engine::Billboard::BILLBOARD_NORM, Engine::Billboard::BILLBOARD_HORIZONTAL, Engine::Billboard::BILLBOARD_VERTICAL}) {
        SCOPED_TRACE(nType);
        pBoard->type = nType;
        Platform::FrameDriver::Frame(0.02f);
        EXPECT_TRUE(TestSupport::SameRotation(pBoardObject->transform()->rotation(), Expected(nType)));
    }
    pBoardObject->transform()->SetLocalPosition(Vector3(-4, 0, 6));
    Platform::FrameDriver::Frame(0.02f);
    EXPECT_TRUE(TestSupport::SameRotation(pBoardObject->transform()->rotation(), Expected(pBoard->type))) << "the object moved";
}

// A fade writes the alpha of the colour the material has, in place; a material that has only
// "_Color" takes it there, and one that gains "_TintColor" later is faded there from then on.
TEST_F(FrameSkips, AFadeReachesTheColourPropertyTheMaterialHasNow) {
    auto pShared = std::make_shared<Material>("fx", Platform::Shader::Fallback());
    pShared->SetColor("_Color", Color(0.2f, 0.4f, 0.6f, 1));
    Platform::SceneObject* pObject = Platform::SceneObject::Create("fx");
    Renderer* pRenderer = pObject->AddComponent<Renderer>(pShared);
    auto* pAlpha = pObject->AddComponent<Engine::AlphaAnimationController>();
    Material* pMat = pRenderer->material();
    pAlpha->NowAlphaValue = 0.25f;
    Platform::FrameDriver::Frame(0.02f);
    EXPECT_TRUE(Near(pMat->GetColor("_Color"), Color(0.2f, 0.4f, 0.6f, 0.25f)));
    EXPECT_FALSE(pMat->HasProperty("_TintColor")) << "no tint made up";
    Platform::FrameDriver::Frame(0.02f);  // the same value: nothing to write
    pMat->SetColor("_TintColor", Color(1, 0.5f, 0, 1));
    pAlpha->NowAlphaValue = 0.75f;
    Platform::FrameDriver::Frame(0.02f);
    EXPECT_TRUE(Near(pMat->GetColor("_TintColor"), Color(1, 0.5f, 0, 0.75f)));
    EXPECT_TRUE(Near(pMat->GetColor("_Color"), Color(0.2f, 0.4f, 0.6f, 0.25f))) << "the tint is preferred once there";
    // "_TintColor" set as a float (a malformed asset): the colour is made, as it always was.
    auto pOdd = std::make_shared<Material>("odd", Platform::Shader::Fallback());
    pOdd->SetFloat("_TintColor", 1.f);
    Platform::SceneObject* pOddObject = Platform::SceneObject::Create("odd");
    Renderer* pOddRenderer = pOddObject->AddComponent<Renderer>(pOdd);
    pOddObject->AddComponent<Engine::AlphaAnimationController>()->NowAlphaValue = 0.5f;
    Platform::FrameDriver::Frame(0.02f);
    EXPECT_TRUE(Near(pOddRenderer->material()->GetColor("_TintColor"), Color(0, 0, 0, 0.5f)));
}

// Each behaviour's tick is counted under its type and in the total, also after the report was
// reset (the counters find their slots again).
TEST_F(FrameSkips, TicksAreCountedByTypeAndInTheTotal) {
    Engine::RunReport& report = Engine::RunReport::Instance();
    report.Reset();
    Platform::SceneObject* pObject = Platform::SceneObject::Create("fx");
    pObject->AddComponent<Renderer>(std::make_shared<Material>("fx", Platform::Shader::Fallback()));
    pObject->AddComponent<Engine::AlphaAnimationController>();
    pObject->AddComponent<Engine::UVAnimationController>();
    pObject->AddComponent<Engine::Billboard>();
    for (int i = 0; i < 3; ++i) Platform::FrameDriver::Frame(0.02f);
    EXPECT_EQ(report.Counted("effect component ticked AlphaAnimationController"), 3);
    EXPECT_EQ(report.Counted("effect component ticked UVAnimationController"), 3);
    EXPECT_EQ(report.Counted("effect component ticked Billboard"), 3);
    EXPECT_EQ(report.Counted("effect component ticked"), 9);
    report.Reset();
    Platform::FrameDriver::Frame(0.02f);
    EXPECT_EQ(report.Counted("effect component ticked Billboard"), 1);
    EXPECT_EQ(report.Counted("effect component ticked"), 3);
    report.Reset();
}

}  // namespace
