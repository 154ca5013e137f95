/*
 * Puts a PawnRenderComponent on a real Renderer and reads the outcome back from the material. The
 * fixture builds a material with a known _TintColor, hands it to a renderer and leaves each test
 * to create its own component. From there a trigger or a mode change goes in, time is fed through
 * the tick methods, and the colours, floats, keywords and queue are compared with fixed numbers.
 * Modes write _Color and the blend values, the two hit effects write _TintColor, and the wave
 * writes _Scale and _Dir. Later tests swap, dispose or destroy the renderer under a live
 * component.
 */
#include "actors/PawnRenderComponent.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/engine/FrameDriver.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Shader.h"
#include "platform/engine/Time.h"

namespace {

using Engine::PawnRenderComponent;
using Engine::RenderType;
using Platform::Color;
using Platform::Material;
using Platform::Renderer;

::testing::AssertionResult ColorNear(const Color& a, const Color& b, float fEps = 1e-4f) {
    if (std::fabs(a.r - b.r) <= fEps && std::fabs(a.g - b.g) <= fEps && std::fabs(a.b - b.b) <= fEps &&
        std::fabs(a.a - b.a) <= fEps)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a.ToString() << " vs " << b.ToString();
}

// Four different channels, so a swapped channel shows up, and an alpha below 1, so a lost alpha
// does too.
const Color kInitTint(0.1f, 0.2f, 0.3f, 0.8f);

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The frame driver is reset through a static call, before and after each test, so that one
        // test's objects and clock do not carry over into the next.
        Platform::FrameDriver::ResetForTest();
        pShared = std::make_shared<Material>("char", Platform::Shader::Fallback());
        pShared->SetColor("_TintColor", kInitTint);
        pObject = Platform::SceneObject::Create("hero");
        pRenderer = pObject->AddComponent<Renderer>(pShared);
    }
    void TearDown() override { Platform::FrameDriver::ResetForTest(); }
    // Reads the renderer's own material, not pShared: the component writes to that instance, so
    // pShared would still show the initial tint.
    Color Tint() { return pRenderer->material()->GetColor("_TintColor"); }

    std::shared_ptr<Material> pShared;
    Platform::SceneObject* pObject = nullptr;
    Renderer* pRenderer = nullptr;
};

TEST_F(RenderTest, RenderModesSetQueueColourBlendAndDepth) {
    struct Case { RenderType eType; int nQueue; Color color; float fSrc, fDst, fZ; };
    // NORMAL has to come after another mode. On a fresh component a first NORMAL writes nothing,
    // as the next test shows, so as the first row it would find no _Color to compare.
    const Case kCases[] = {
        {RenderType::TRANSPARENT, 3000, {0.5f, 0.5f, 0.5f, 0.5f}, 5, 10, 0},
        {RenderType::HIDE, 3000, {0, 0, 0, 0}, 5, 10, 0},
        {RenderType::NORMAL, 2000, {1, 1, 1, 1}, 1, 0, 1},
    };
    PawnRenderComponent comp(pRenderer);
    for (const Case& c : kCases) {
        SCOPED_TRACE(static_cast<int>(c.eType));
        comp.SetRenderType(c.eType);
        Material* pMat = pRenderer->material();
        EXPECT_EQ(pMat->renderQueue(), c.nQueue);
        EXPECT_TRUE(ColorNear(pMat->GetColor("_Color"), c.color));
        EXPECT_EQ(pMat->GetFloat("_SrcBlend"), c.fSrc);
        EXPECT_EQ(pMat->GetFloat("_DstBlend"), c.fDst);
        EXPECT_EQ(pMat->GetFloat("_ZWrite"), c.fZ);
    }
    // _Color was never set on pShared, so finding it here would mean a mode had been written to
    // the material that other renderers share.
    EXPECT_FALSE(pShared->HasProperty("_Color")) << "the shared material is never touched";
}

TEST_F(RenderTest, SameRenderTypeTwiceChangesTheMaterialOnce) {
    PawnRenderComponent comp(pRenderer);
    comp.SetRenderType(RenderType::TRANSPARENT);
    pRenderer->material()->SetRenderQueue(1234);  // a marker the second call must leave alone
    comp.SetRenderType(RenderType::TRANSPARENT);
    // Had the second call written the mode again, the queue would be back at 3000.
    EXPECT_EQ(pRenderer->material()->renderQueue(), 1234);
    // The renderer's own material is taken with the renderer; a first call for the mode it
    // already has keeps that very instance and writes nothing to it.
    auto pOther = Platform::SceneObject::Create("other")->AddComponent<Renderer>(pShared);
    PawnRenderComponent first(pOther);
    EXPECT_NE(pOther->sharedMaterial(), pShared) << "the renderer draws its own instance from the start";
    // Taken before the call, so the checks below can tell the same instance from an equal copy.
    Material* pTaken = pOther->material();
    first.SetRenderType(RenderType::NORMAL);
    EXPECT_EQ(pOther->material(), pTaken);
    EXPECT_EQ(first.Mat(), pTaken);
    EXPECT_FALSE(pTaken->HasProperty("_Color"));
    // Without a material the type is still recorded.
    auto pBare = Platform::SceneObject::Create("bare")->AddComponent<Renderer>();
    // This renderer was added without a material, so the call has nowhere to write and only the
    // recorded type can change.
    PawnRenderComponent bare(pBare);
    bare.SetRenderType(RenderType::HIDE);
    EXPECT_EQ(bare.GetRenderType(), RenderType::HIDE);
}

TEST_F(RenderTest, HitFlashBlendsKeysAndRestoresTheInitialTint) {
    PawnRenderComponent comp(pRenderer);
    comp.TriggerHitSequence();
    // Each tick adds to the flash's own time, so the three ticks below stand at 0.075, 0.175 and
    // 0.25.
    comp.TickByHitSequence(0.075f);
    EXPECT_TRUE(ColorNear(Tint(), Color(0.775f, 0.775f, 0.775f, 1)));
    comp.TickByHitSequence(0.1f);  // 0.175: between keys 3 and 4
    EXPECT_TRUE(ColorNear(Tint(), Color(0.8f, 0.2f, 0.2f, 1)));
    comp.TickByHitSequence(0.075f);  // 0.25: past the last key
    EXPECT_TRUE(ColorNear(Tint(), kInitTint));
    // A negative hit time means that no flash is running, which is why the tick after this one
    // leaves the tint alone.
    EXPECT_LT(comp.HitTime(), 0.f);
    comp.TickByHitSequence(0.1f);
    EXPECT_TRUE(ColorNear(Tint(), kInitTint)) << "no flash runs";
}

// The red tint runs on the unscaled clock: held 0.1 s, then a fade to the initial tint.
TEST_F(RenderTest, RedTintTimeline) {
    PawnRenderComponent comp(pRenderer);
    comp.TriggerHitRed(0.5f);
    // No tick has run yet, so the trigger itself writes the colour. Only the alpha, 0.8, comes
    // from the initial tint.
    EXPECT_TRUE(ColorNear(Tint(), Color(0.6f, 0, 0, 0.8f))) << "red at once, with the current alpha";
    comp.TriggerHitRed(2.f);
    EXPECT_FLOAT_EQ(comp.RedTotal(), 0.5f) << "a second red while one runs is ignored";
    // Advances add up to 0.05, 0.1, 0.3 and 0.5. The fade takes the 0.4 s after the hold, so at
    // 0.3 it is (0.3 - 0.1) / 0.4 = 0.5 done and the red channel is 0.6 + (0.1 - 0.6) * 0.5 =
    // 0.35.
    struct Step { float fAdvance; Color want; };
    const Step kSteps[] = {
        {0.05f, {0.6f, 0, 0, 0.8f}},                                // held
        {0.05f, {0.6f, 0, 0, 0.8f}},                                // 0.1: fade starts at red
        {0.2f, {0.35f, 0.1f, 0.15f, 0.8f}},                         // 0.3: halfway
        {0.2f, {0.1f, 0.2f, 0.3f, 0.8f}},                           // 0.5: done
    };
    for (const Step& s : kSteps) {
        // The clock goes first because the tint takes its progress from it; ticking before the
        // advance would show the previous step's colour.
        Platform::Time::AdvanceFrame(s.fAdvance);
        comp.Tick(s.fAdvance);
        EXPECT_TRUE(ColorNear(Tint(), s.want));
    }
    // A total of 0 stands for no red running, which lets the next trigger through.
    EXPECT_EQ(comp.RedTotal(), 0.f);
}

TEST_F(RenderTest, ShortRedJumpsToItsEndAndMissingTintStartsNone) {
    PawnRenderComponent comp(pRenderer);
    // Shorter than the 0.1 s hold, so no time is left for a fade: once 0.06 s have passed the
    // initial tint must be back in one step.
    comp.TriggerHitRed(0.05f);
    Platform::Time::AdvanceFrame(0.06f);
    comp.Tick(0.06f);
    EXPECT_TRUE(ColorNear(Tint(), kInitTint));
    comp.TriggerHitRed(0.f);
    EXPECT_EQ(comp.RedTotal(), 0.f);

    auto pPlain = std::make_shared<Material>("plain", Platform::Shader::Fallback());
    auto* pRen = Platform::SceneObject::Create("plain")->AddComponent<Renderer>(pPlain);
    PawnRenderComponent plain(pRen);
    // This material has no _TintColor, so there is no tint to return to. The trigger must start
    // nothing and must not create the property either.
    plain.TriggerHitRed(1.f);
    EXPECT_EQ(plain.RedTotal(), 0.f);
    EXPECT_FALSE(pRen->material()->HasProperty("_TintColor"));
}

TEST_F(RenderTest, WaveFadesInHalfASecondAndRestartsAtFullStrength) {
    PawnRenderComponent comp(pRenderer);
    comp.TriggerShakeEffect(Platform::Vector3(1, 0, 0));
    Material* pMat = pRenderer->material();
    EXPECT_TRUE(pMat->IsKeywordEnabled("WAVE"));
    EXPECT_EQ(pMat->GetVector("_Dir"), Platform::Vector4(1, 0, 0, 0));
    // The scale falls in a straight line from 0.15 to 0 over 0.5 s: after 0.3 s it is 0.15 * (1 -
    // 0.6) = 0.06.
    comp.TickByHitShakeEffect(0.3f);
    EXPECT_NEAR(pMat->GetFloat("_Scale"), 0.06f, 1e-5f);
    comp.TriggerShakeEffect(Platform::Vector3(0, 0, 1));
    EXPECT_FLOAT_EQ(pMat->GetFloat("_Scale"), 0.15f);
    // Time counts from the second trigger: 0.49 s is still inside the half second and 0.51 s is
    // past it. Without the restart the wave would have ended 0.2 s after that trigger.
    comp.TickByHitShakeEffect(0.49f);
    EXPECT_TRUE(comp.IsShaking());
    comp.TickByHitShakeEffect(0.02f);
    EXPECT_FALSE(comp.IsShaking());
    EXPECT_FALSE(pMat->IsKeywordEnabled("WAVE"));
}

// A new renderer: the old material, its tint and the applied mode are forgotten.
TEST_F(RenderTest, NewRendererStartsFromItsOwnMaterial) {
    PawnRenderComponent comp(pRenderer);
    // Makes the component take hold of the first renderer's material, so there is an old one to
    // drop at the switch.
    comp.Mat();
    comp.SetRenderType(RenderType::HIDE);
    auto pOther = std::make_shared<Material>("char2", Platform::Shader::Fallback());
    pOther->SetColor("_TintColor", Color(0.5f, 0.5f, 0.5f, 1));
    auto* pNewRen = Platform::SceneObject::Create("hero2")->AddComponent<Renderer>(pOther);
    comp.SetRenderer(pNewRen);
    EXPECT_EQ(comp.Mat(), pNewRen->material());
    EXPECT_TRUE(ColorNear(comp.TintColorInit(), Color(0.5f, 0.5f, 0.5f, 1)));
    // The same mode as before the switch. If the component still counted HIDE as applied, it would
    // skip this call and the new model would stay visible.
    comp.SetRenderType(RenderType::HIDE);
    EXPECT_TRUE(ColorNear(pNewRen->material()->GetColor("_Color"), Color(0, 0, 0, 0))) << "the mode reaches the new model";
    comp.SetRenderer(pNewRen);  // the same renderer again keeps everything
    EXPECT_EQ(comp.GetRenderType(), RenderType::HIDE);
}

TEST_F(RenderTest, DisposeRestoresTheTintAndDestroyedModelsAreLeftAlone) {
    {
        PawnRenderComponent comp(pRenderer);
        comp.TriggerHitRed(1.f);
        // The clock has not moved, so the tint is still full red here and only Dispose can bring
        // the initial one back.
        comp.Dispose();
        EXPECT_TRUE(ColorNear(Tint(), kInitTint));
    }
    PawnRenderComponent comp(pRenderer);
    comp.TriggerHitSequence();
    // From here pObject and pRenderer dangle, so the test may go on only through the component and
    // must not call Tint().
    Platform::SceneObject::DestroyImmediate(pObject);
    EXPECT_EQ(comp.GetRenderer(), nullptr);
    comp.Tick(0.1f);  // must not touch the freed renderer or material
    comp.SetRenderType(RenderType::HIDE);
    comp.Dispose();
}

}  // namespace
