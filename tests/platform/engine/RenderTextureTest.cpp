/*
 * Checks what rendering and clearing leave behind for a test to read. A camera's Render adds a
 * record to a global log with its target and the objects it saw, while GL::Clear is counted on
 * whichever render texture is active. Both the log and the active target are static, so the
 * fixture resets them together with the scene. The last test covers integer material properties
 * and the clips of the legacy animation component.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Animation.h"
#include "platform/engine/Camera.h"
#include "platform/engine/FrameDriver.h"
#include "platform/engine/RenderTexture.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Shader.h"
#include "platform/engine/Transform.h"

namespace {

using namespace Platform;

class RenderTextureTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    // Runs before and after each test: a target left active would otherwise go on receiving the
    // clears of later tests, and old log records would upset their counts.
    static void Reset() {
        FrameDriver::ResetForTest();
        CameraRenderLog::Clear();
        RenderTexture::SetActive(nullptr);
    }
};

TEST_F(RenderTextureTest, RenderSeesActiveObjectsOnMaskedLayersOnly) {
    Camera* pCamera = SceneObject::Create("cam")->AddComponent<Camera>();
    pCamera->SetEnabled(false);  // a camera kept off still draws when asked
    // One bit per layer: 1 << 10 lets layer 10 through and leaves out layer 11, whose bit is 1 <<
    // 11.
    pCamera->cullingMask = 1 << 10;
    auto pTarget = std::make_shared<RenderTexture>(64, 32, 24);
    pCamera->targetTexture = pTarget;

    struct Obj { const char* szName; int nLayer; bool bActive; const char* szParent; bool bSeen; };
    // A parent must stand above its children in this table, since the loop looks it up with at(),
    // which throws when the name has not been made yet.
    const Obj kObjects[] = {
        {"shown", 10, true, nullptr, true},
        {"shownChild", 10, true, "shown", true},
        {"otherLayer", 11, true, nullptr, false},
        {"underOtherLayer", 10, true, "otherLayer", true},  // layers are not inherited
        {"inactive", 10, false, nullptr, false},
        {"underInactive", 10, true, "inactive", false},  // inactive in the hierarchy
    };
    std::map<std::string, SceneObject*> mapMade;
    for (const Obj& o : kObjects) {
        Transform* pParent = o.szParent ? mapMade.at(o.szParent)->transform() : nullptr;
        SceneObject* p = SceneObject::Create(o.szName, pParent);
        mapMade[o.szName] = p;
        p->SetLayer(o.nLayer);
        // Objects start active, so only the inactive rows need a call. The child's own flag stays
        // true under an inactive parent.
        if (!o.bActive) p->SetActive(false);
    }
    pCamera->Render();
    ASSERT_EQ(CameraRenderLog::Records().size(), 1u);
    const CameraRenderRecord& record = CameraRenderLog::Records()[0];
    EXPECT_EQ(record.pCamera, pCamera);
    EXPECT_EQ(record.pTarget, pTarget.get());
    EXPECT_EQ(pTarget->renderCount(), 1);
    std::vector<std::string> lstSeen;
    // The comparison includes order. Table order is here also the depth-first order of the tree:
    // shown, shownChild, underOtherLayer.
    for (const Obj& o : kObjects)
        if (o.bSeen) lstSeen.push_back(o.szName);
    EXPECT_EQ(record.lstVisibleNames, lstSeen);
    ASSERT_EQ(record.lstVisible.size(), lstSeen.size());
    // The record holds its objects weakly, so an entry has to be locked before use.
    EXPECT_EQ(record.lstVisible[0].lock().get(), mapMade.at("shown"));
}

TEST_F(RenderTextureTest, ClearGoesToTheActiveTargetAndTheLogKeepsTheLatest) {
    RenderTexture a(8, 8, 24), b(8, 8, 0);
    GL::Clear(true, true, Color(1, 0, 0, 1));  // the screen: recorded nowhere
    RenderTexture::SetActive(&a);
    GL::Clear(true, true, Color(0, 0, 0, 1));
    RenderTexture::SetActive(&b);
    // A clear with both flags off still counts as a clear of b, but leaves its last colour at the
    // default.
    GL::Clear(false, false, Color(1, 1, 1, 1));
    // Only the second clear reached a: the first came before it was active and the third went to
    // b.
    EXPECT_EQ(a.clearCount(), 1);
    EXPECT_EQ(a.lastClearColor(), Color(0, 0, 0, 1));
    EXPECT_TRUE(a.lastClearDepth());
    EXPECT_EQ(b.clearCount(), 1);
    EXPECT_EQ(b.lastClearColor(), Color());  // no colour clear asked
    // Destroy ends the texture's use but not the C++ object, which is a local here and can still
    // be asked about its state.
    RenderTexture::Destroy(&b);
    EXPECT_EQ(RenderTexture::active(), nullptr);  // a destroyed texture is no target
    EXPECT_TRUE(b.IsDestroyed());
    EXPECT_FALSE(b.IsCreated());

    Camera* pCamera = SceneObject::Create("cam")->AddComponent<Camera>();
    // Three renders more than the log holds: the list stops at its limit while the total goes on
    // counting.
    for (size_t i = 0; i < CameraRenderLog::kMaxRecords + 3; ++i) pCamera->Render();
    EXPECT_EQ(CameraRenderLog::Records().size(), CameraRenderLog::kMaxRecords);
    EXPECT_EQ(CameraRenderLog::TotalRenders(), static_cast<int>(CameraRenderLog::kMaxRecords + 3));
}

TEST_F(RenderTextureTest, IntegersOfAMaterialAndLegacyClips) {
    Material m("m", Shader::Fallback());
    m.SetInt("_Stencil", 20);
    // A float holds whole numbers exactly up to 2^24, so 20 comes back unchanged from either
    // getter.
    EXPECT_EQ(m.GetInt("_Stencil"), 20);
    EXPECT_EQ(m.GetFloat("_Stencil"), 20.f);  // integers are floats underneath

    Animation* pAnimation = SceneObject::Create("a")->AddComponent<Animation>();
    pAnimation->AddClip("open");
    // An unknown clip is refused without starting anything, and it does not enter the played list
    // checked below.
    EXPECT_FALSE(pAnimation->Play("close"));
    EXPECT_FALSE(pAnimation->isPlaying());
    EXPECT_TRUE(pAnimation->Play("open"));
    EXPECT_EQ(pAnimation->playingClip(), "open");
    EXPECT_EQ(pAnimation->playedClips(), std::vector<std::string>{"open"});
}

}  // namespace
