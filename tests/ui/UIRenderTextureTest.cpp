/*
 * Exercises the off-screen stage that draws 3D objects into textures shown by UI holders. AddModel
 * ties a holder to an object through a unit with its own render texture, and a timer-driven pass,
 * run here by TickUI, draws the units one after another with a single shared camera. Since the
 * camera sees one layer only, the pass moves units between a hidden and a render layer. The tests
 * follow a unit from binding through drawing to removal, reading the camera's render log to learn
 * what each texture received. StartUp comes first in each test, as it builds the camera and roots
 * the rest relies on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Asset.h"
#include "platform/engine/Camera.h"
#include "platform/engine/RenderTexture.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/uikit/DisplayObject.h"
#include "platform/uikit/GObject.h"
#include "platform/uikit/GRoot.h"
#include "platform/uikit/Timers.h"
#include "support/MathExpect.h"
#include "ui/PreviewFixture.h"
#include "ui/UIRenderTexture.h"
#include "ui/UIRenderTextureUnit.h"

using Morvane::UI::UIRenderTexture;
using Morvane::UI::UIRenderTextureUnit;
using Platform::SceneObject;
using Platform::Vector3;

namespace {

// The child made by Model lets the tests see that layer changes reach below the shown object, not
// just the object itself.
class UIRenderTextureTest : public PreviewTest::StageFixture {
protected:
    // A shown model: a root with one drawn child.
    static SceneObject* Model(const std::string& strName) {
        SceneObject* p = SceneObject::Create(strName);
        SceneObject::Create(strName + "_body", p->transform());
        return p;
    }
    // Names are compared whole, so looking for "heroA" doesn't match "heroA_body"; the tests ask
    // for both.
    static bool Saw(const Platform::CameraRenderRecord& record, const std::string& strName) {
        return std::find(record.lstVisibleNames.begin(), record.lstVisibleNames.end(), strName) != record.lstVisibleNames.end();
    }
};

// Checks the object and, by recursion, everything under it. On a null object the ASSERT returns
// from this call only, so the calling test carries on.
void ExpectLayerBelow(SceneObject* pObject, int nLayer) {
    ASSERT_NE(pObject, nullptr);
    EXPECT_EQ(pObject->layer(), nLayer) << pObject->name();
    for (int i = 0; i < pObject->transform()->childCount(); ++i)
        ExpectLayerBelow(pObject->transform()->GetChild(i)->gameObject(), nLayer);
}

TEST_F(UIRenderTextureTest, StartUpBuildsTheStageOnce) {
    // The size is set before StartUp because the roots' scale and the design size derive from it:
    // 2560 x 1440 at scale 2 gives a design size of 1280 x 720.
    Platform::UI::GRoot::inst().SetScreenSize(2560, 1440);  // content scale 2
    Stage().StartUp();
    SceneObject* pStage = Stage().StageObject();
    ASSERT_NE(pStage, nullptr);
    EXPECT_EQ(pStage->name(), "UIRenderTexture");
    EXPECT_TRUE(pStage->IsPersistent());
    Platform::Camera* pCamera = Stage().StageCamera();
    ASSERT_NE(pCamera, nullptr);
    EXPECT_TRUE(TestSupport::Vec3Near(pCamera->transform()->position(), Vector3(0, 1000, 0), 1e-4f));
    // 1024 is 1 << 10, a mask with a single bit, so the camera draws layer 10 and nothing else.
    EXPECT_EQ(pCamera->cullingMask, 1024);
    // The camera component stays disabled, so it doesn't render by itself each frame; the drawing
    // is done by the pass.
    EXPECT_FALSE(pCamera->enabled());

    struct Root { const char* szName; Platform::Transform* pRoot; Vector3 vLocal; };
    const Root kRoots[] = {{"ModelRoot", Stage().ModelRoot(), Vector3(0, -5, 100)},
                           {"EffectRoot", Stage().EffectRoot(), Vector3(0, 0, 10)}};
    for (const Root& r : kRoots) {
        SCOPED_TRACE(r.szName);
        ASSERT_NE(r.pRoot, nullptr);
        EXPECT_EQ(r.pRoot->name(), r.szName);
        EXPECT_EQ(r.pRoot->parent(), pCamera->transform());
        EXPECT_TRUE(TestSupport::Vec3Near(r.pRoot->localPosition(), r.vLocal, 1e-4f));
        // The roots are scaled by a hundredth of the content scale: 2 x 0.01 is 0.02 here, and 0.5
        // x 0.01 is 0.005 after the resize below.
        EXPECT_TRUE(TestSupport::Vec3Near(r.pRoot->localScale(), Vector3(0.02f, 0.02f, 0.02f), 1e-6f));
        EXPECT_EQ(r.pRoot->gameObject()->layer(), UIRenderTexture::HIDDEN_LAYER);
    }
    EXPECT_EQ(Stage().DesignResolution().x, 1280.f);
    EXPECT_EQ(Stage().DesignResolution().y, 720.f);

    // The live object count shows that a second StartUp leaves no extra objects behind, which
    // comparing the stage pointer alone wouldn't reveal.
    const size_t nLive = SceneObject::LiveCount();
    Stage().StartUp();
    EXPECT_EQ(Stage().StageObject(), pStage);
    EXPECT_EQ(SceneObject::LiveCount(), nLive);

    // The stage follows the screen: scale and design size are read again.
    Platform::UI::GRoot::inst().SetContentScaleFactor(1920, 1080);
    Platform::UI::Stage::inst().SetSize(960, 540);  // content scale 0.5
    EXPECT_TRUE(TestSupport::Vec3Near(Stage().ModelRoot()->localScale(), Vector3(0.005f, 0.005f, 0.005f), 1e-6f));
    EXPECT_TRUE(TestSupport::Vec3Near(Stage().EffectRoot()->localScale(), Vector3(0.005f, 0.005f, 0.005f), 1e-6f));
    // The design height is the screen height divided by the content scale: 540 / 0.5 is 1080.
    EXPECT_EQ(Stage().DesignResolution().y, 1080.f);
}

TEST_F(UIRenderTextureTest, StartUpUsesTheBuiltInTemplateAndItsCamera) {
    auto pTemplate = SceneObject::CreateTemplate("StageTemplate");
    // The camera sits on a child, so the stage has to search below the template's root to find it.
    SceneObject* pEye = SceneObject::Create("Eye", pTemplate->transform());
    pEye->AddComponent<Platform::Camera>()->fieldOfView = 30.f;
    // The template must be registered before StartUp, which looks it up by this path while
    // building the stage.
    Platform::Resources::Register("Manager/UIRenderTexture", std::make_shared<Platform::PrefabAsset>("UIRenderTexture", pTemplate));

    Stage().StartUp();
    Platform::Camera* pCamera = Stage().StageCamera();
    ASSERT_NE(pCamera, nullptr);
    EXPECT_EQ(pCamera->gameObject()->name(), "Eye");
    EXPECT_EQ(pCamera->fieldOfView, 30.f);  // the template's own projection stays
    EXPECT_EQ(Stage().StageObject()->name(), "UIRenderTexture");
    EXPECT_EQ(Stage().ModelRoot()->parent(), pCamera->transform());
    EXPECT_FALSE(log.Contains("no built-in"));
}

TEST_F(UIRenderTextureTest, TextureIsSizedToTheHolderAtLeastOnePixel) {
    Stage().StartUp();
    struct Case { float fW, fH; int nW, nH; };
    // Sizes are cut down to whole pixels and then raised to at least 1: 100.9 becomes 100, 50.2
    // becomes 50, and 0.6 becomes 0 and then 1.
    const Case kCases[] = {{0.6f, 200.f, 1, 200}, {100.9f, 50.2f, 100, 50}, {0.f, 0.f, 1, 1}, {1280.f, 720.f, 1280, 720}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.fW) + " x " + std::to_string(c.fH));
        auto pHolder = Holder(c.fW, c.fH);
        SceneObject* pModel = Model("m");
        Stage().AddModel(pHolder, pModel, true);
        // Units are looked up by the holder's raw pointer, although AddModel is given the shared
        // one.
        UIRenderTextureUnit* pUnit = Stage().GetModel(pHolder.get());
        ASSERT_NE(pUnit, nullptr);
        EXPECT_EQ(pUnit->width, c.nW);
        EXPECT_EQ(pUnit->height, c.nH);
        ASSERT_NE(pUnit->renderTexture, nullptr);
        const Platform::RenderTexture& rt = *pUnit->renderTexture;
        EXPECT_EQ(rt.width(), c.nW);
        EXPECT_EQ(rt.height(), c.nH);
        EXPECT_EQ(rt.depth(), 24);
        EXPECT_EQ(rt.format(), Platform::RenderTextureFormat::ARGB32);
        EXPECT_EQ(rt.antiAliasing, 1);
        EXPECT_EQ(rt.filterMode(), Platform::FilterMode::Bilinear);
        EXPECT_EQ(rt.anisoLevel, 0);
        EXPECT_FALSE(rt.useMipMap);
        // The unit's root takes the name of the shown object and scales it for the design height.
        SceneObject* pRoot = pUnit->Go();
        ASSERT_NE(pRoot, nullptr);
        EXPECT_EQ(pRoot->name(), "m");
        EXPECT_EQ(pRoot->transform()->parent(), Stage().ModelRoot());
        // The scale makes the object fill the design height whatever the texture's size: a 200
        // pixel high holder gives 720 / 200 = 3.6, and one of 720 gives 1.
        const float k = 720.f / static_cast<float>(c.nH);
        EXPECT_TRUE(TestSupport::Vec3Near(pRoot->transform()->localScale(), Vector3(k, k, k), 1e-4f));
        EXPECT_EQ(pModel->transform()->parent(), pRoot->transform());
        // The holder now shows the texture through an image.
        auto* pImage = dynamic_cast<Platform::UI::Image*>(pHolder->displayObject());
        ASSERT_NE(pImage, nullptr);
        ASSERT_NE(pImage->texture(), nullptr);
        // The image must wrap the unit's own texture, not a copy, or later renders wouldn't show
        // up in the holder.
        EXPECT_EQ(pImage->texture()->nativeTexture().get(), pUnit->renderTexture.get());
        Stage().RemoveModel(pHolder.get());
    }
}

TEST_F(UIRenderTextureTest, EachRenderSeesOnlyItsOwnUnit) {
    Stage().StartUp();
    auto pA = Holder(100, 100, "a");
    auto pB = Holder(100, 100, "b");
    SceneObject* pModelA = Model("heroA");
    SceneObject* pEffectB = Model("glowB");
    Stage().AddModel(pA, pModelA, true);
    // The last argument picks the parent: true puts the unit under the model root, false under the
    // effect root.
    Stage().AddModel(pB, pEffectB, false);
    EXPECT_EQ(Stage().GetModel(pB.get())->Go()->transform()->parent(), Stage().EffectRoot());

    Platform::RenderTexture screenTarget(10, 10, 0);
    // A foreign target is made active first, to show that the pass puts it back and doesn't clear
    // it on the way.
    Platform::RenderTexture::SetActive(&screenTarget);
    TickUI();
    EXPECT_EQ(Platform::RenderTexture::active(), &screenTarget);  // the previous target is back
    EXPECT_EQ(screenTarget.clearCount(), 0);

    const auto& lstRecords = Platform::CameraRenderLog::Records();
    ASSERT_EQ(lstRecords.size(), 2u);
    // From the last bound to the first.
    const std::pair<const Platform::CameraRenderRecord*, std::pair<UIRenderTextureUnit*, std::string>> kExpect[] = {
        {&lstRecords[0], {Stage().GetModel(pB.get()), "glowB"}}, {&lstRecords[1], {Stage().GetModel(pA.get()), "heroA"}}};
    for (const auto& [pRecord, unit] : kExpect) {
        SCOPED_TRACE(unit.second);
        EXPECT_EQ(pRecord->pCamera, Stage().StageCamera());
        EXPECT_EQ(pRecord->pTarget, unit.first->renderTexture.get());
        EXPECT_TRUE(Saw(*pRecord, unit.second));
        EXPECT_TRUE(Saw(*pRecord, unit.second + "_body"));
        const std::string strOther = unit.second == "heroA" ? "glowB" : "heroA";
        EXPECT_FALSE(Saw(*pRecord, strOther));
        EXPECT_FALSE(Saw(*pRecord, strOther + "_body"));
        EXPECT_EQ(pRecord->lstVisibleNames.size(), 3u);  // the unit's root, the object and its child
        // One clear per pass for each texture: without it the previous frame's picture and depth
        // would remain under the new one.
        EXPECT_EQ(unit.first->renderTexture->clearCount(), 1);
        EXPECT_EQ(unit.first->renderTexture->lastClearColor(), Platform::Color(0, 0, 0, 1));
        EXPECT_TRUE(unit.first->renderTexture->lastClearDepth());
    }
    // After the pass the last unit drawn (A) is on the render layer and the other is hidden.
    ExpectLayerBelow(Stage().GetModel(pA.get())->Go(), UIRenderTexture::RENDER_LAYER);
    ExpectLayerBelow(Stage().GetModel(pB.get())->Go(), UIRenderTexture::HIDDEN_LAYER);
}

// Two model previews (both under the model root): each texture shows its own model only, in
// every pass, although the other was on the render layer for its own draw just before.
TEST_F(UIRenderTextureTest, TwoModelPreviewsEachSeeOnlyTheirOwnModel) {
    Stage().StartUp();
    auto pA = Holder(100, 100, "a");
    auto pB = Holder(100, 100, "b");
    Stage().AddModel(pA, Model("heroA"), true);
    Stage().AddModel(pB, Model("heroB"), true);
    // The second pass is the harder one. Drawing runs from the last bound to the first, so pass 0
    // ends with A on the render layer; pass 1 starts with B, and A must be hidden before that
    // draw.
    for (int nPass = 0; nPass < 2; ++nPass) {
        SCOPED_TRACE(testing::Message() << "pass " << nPass);
        Platform::CameraRenderLog::Clear();
        TickUI();
        const auto& lstRecords = Platform::CameraRenderLog::Records();
        ASSERT_EQ(lstRecords.size(), 2u);
        for (const auto& record : lstRecords) {
            // Records are matched by their target texture, so this test doesn't depend on the
            // drawing order.
            const bool bA = record.pTarget == Stage().GetModel(pA.get())->renderTexture.get();
            const std::string strOwn = bA ? "heroA" : "heroB", strOther = bA ? "heroB" : "heroA";
            EXPECT_TRUE(Saw(record, strOwn));
            EXPECT_FALSE(Saw(record, strOther)) << strOwn << "'s texture draws " << strOther;
            EXPECT_FALSE(Saw(record, strOther + "_body"));
        }
    }
}

TEST_F(UIRenderTextureTest, RebindingAHolderLeavesOneUnitAndTheLastUnbindStopsThePass) {
    Stage().StartUp();
    Platform::UI::Timers& timers = Platform::UI::Timers::inst();
    auto pHolder = Holder();
    SceneObject* pFirst = Model("first");
    Stage().AddModel(pHolder, pFirst, true);
    EXPECT_TRUE(Stage().IsRenderPassOn());
    // The pass is a timer registered under the stage's address, so its presence in Timers shows
    // whether the pass is running.
    EXPECT_TRUE(timers.Exists(&Stage()));
    EXPECT_TRUE(Stage().StageCamera()->gameObject()->activeSelf());
    // This extra reference keeps the first texture readable after its unit is gone, so the test
    // can see that it was destroyed explicitly and not merely released.
    std::shared_ptr<Platform::RenderTexture> pFirstTexture = Stage().GetModel(pHolder.get())->renderTexture;
    const int nNativeChanges = pHolder->nativeObjectChanges();

    SceneObject* pSecond = Model("second");
    // Binding a holder that already has a unit replaces that unit, so the count stays at one.
    Stage().AddModel(pHolder, pSecond, true);
    EXPECT_EQ(Stage().UnitCount(), 1u);
    EXPECT_EQ(Stage().GetModel(pHolder.get())->Go()->name(), "second");
    // The first object is let go, not destroyed: it belongs to its preview.
    EXPECT_FALSE(pFirst->IsDestroyed());
    EXPECT_EQ(pFirst->transform()->parent(), nullptr);
    EXPECT_TRUE(pFirstTexture->IsDestroyed());
    EXPECT_FALSE(pFirstTexture->IsCreated());
    // The holder's image is reused for the new texture.
    EXPECT_EQ(pHolder->nativeObjectChanges(), nNativeChanges);

    Stage().RemoveModel(pHolder.get());
    EXPECT_EQ(Stage().UnitCount(), 0u);
    EXPECT_FALSE(Stage().IsRenderPassOn());
    EXPECT_FALSE(timers.Exists(&Stage()));
    EXPECT_FALSE(Stage().StageCamera()->gameObject()->activeSelf());
    auto* pImage = dynamic_cast<Platform::UI::Image*>(pHolder->displayObject());
    ASSERT_NE(pImage, nullptr);
    // The image stays on the holder after the unbind but must let go of its texture, which would
    // otherwise be a destroyed one.
    EXPECT_EQ(pImage->texture(), nullptr);
    Stage().RemoveModel(pHolder.get());  // not bound: nothing happens
    EXPECT_FALSE(Stage().IsRenderPassOn());

    // With the log emptied, a total of zero after the tick means that this tick rendered nothing.
    Platform::CameraRenderLog::Clear();
    TickUI();
    EXPECT_EQ(Platform::CameraRenderLog::TotalRenders(), 0);
}

TEST_F(UIRenderTextureTest, EffectImageGetsItsBlendFactorsOnce) {
    Stage().StartUp();
    auto pEffect = Holder(64, 64, "effect");
    auto pModel = Holder(64, 64, "model");
    Stage().AddModel(pEffect, Model("glow"), false);
    Stage().AddModel(pModel, Model("hero"), true);
    auto* pEffectImage = dynamic_cast<Platform::UI::Image*>(pEffect->displayObject());
    auto* pModelImage = dynamic_cast<Platform::UI::Image*>(pModel->displayObject());
    ASSERT_NE(pEffectImage, nullptr);
    ASSERT_NE(pModelImage, nullptr);
    // Binding alone leaves the factors at -1; they are set during the first pass.
    EXPECT_EQ(pEffectImage->blendSrc(), -1);

    TickUI();
    EXPECT_EQ(pEffectImage->blendSrc(), 1);
    EXPECT_EQ(pEffectImage->blendDst(), 10);
    // This flag records that the factors were applied, which is why the next pass doesn't set them
    // again.
    EXPECT_TRUE(Stage().GetModel(pEffect.get())->bEditMaterial);
    EXPECT_EQ(pModelImage->blendSrc(), -1);  // models keep the toolkit's blending
    EXPECT_FALSE(Stage().GetModel(pModel.get())->bEditMaterial);

    pEffectImage->SetBlendFactors(5, 10);  // someone else changes them: the stage leaves them
    TickUI();
    EXPECT_EQ(pEffectImage->blendSrc(), 5);
    // Two units drawn in each of two ticks make four renders.
    EXPECT_EQ(Platform::CameraRenderLog::TotalRenders(), 4);
}

TEST_F(UIRenderTextureTest, DisposedOrDroppedHoldersAreCleanedUpByThePass) {
    Stage().StartUp();
    auto pDisposed = Holder(50, 50, "disposed");
    auto pDropped = Holder(50, 50, "dropped");
    auto pKept = Holder(50, 50, "kept");
    SceneObject* pObjDisposed = Model("objDisposed");
    SceneObject* pObjDropped = Model("objDropped");
    Stage().AddModel(pDisposed, pObjDisposed, true);
    Stage().AddModel(pDropped, pObjDropped, true);
    Stage().AddModel(pKept, Model("objKept"), true);
    // The texture has to be fetched while the holder is still bound, since its unit is gone after
    // the pass.
    std::shared_ptr<Platform::RenderTexture> pTexture = Stage().GetModel(pDisposed.get())->renderTexture;

    pDisposed->Dispose();
    // A holder can go away in two ways: disposed while the test still points to it, or released
    // without Dispose. The pass has to recognise both.
    pDropped.reset();
    EXPECT_EQ(Stage().UnitCount(), 3u);  // nothing notices until the pass
    TickUI();
    EXPECT_EQ(Stage().UnitCount(), 1u);
    EXPECT_NE(Stage().GetModel(pKept.get()), nullptr);
    EXPECT_TRUE(pTexture->IsDestroyed());
    // The shown objects are detached from the stage but not destroyed, just as when a holder is
    // bound again.
    EXPECT_EQ(pObjDisposed->transform()->parent(), nullptr);
    EXPECT_EQ(pObjDropped->transform()->parent(), nullptr);
    // Units of vanished holders are removed without being drawn, so the only record is that of the
    // kept one.
    ASSERT_EQ(Platform::CameraRenderLog::Records().size(), 1u);
    EXPECT_TRUE(Saw(Platform::CameraRenderLog::Records()[0], "objKept"));

    pKept->Dispose();
    TickUI();
    // Losing the last unit inside the pass must end in the same state as removing it with
    // RemoveModel: no units and no timer.
    EXPECT_EQ(Stage().UnitCount(), 0u);
    EXPECT_FALSE(Stage().IsRenderPassOn());  // the pass switched itself off
    EXPECT_FALSE(Platform::UI::Timers::inst().Exists(&Stage()));
}

}  // namespace
