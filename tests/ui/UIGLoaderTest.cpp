/*
 * Tests the control's side of image loading: what state and texture it ends up with when an image
 * arrives, fails or comes too late. Some tests let the texture loader answer, others call
 * OnLoadSuccess or OnLoadFail directly to choose the answer and its moment. The fixture supplies
 * one 64 by 32 image and an initialised loader, which has to exist before a control sets its url.
 * Run report figures are compared as differences.
 */
#include "ui/UIGLoader.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/RunReport.h"
#include "platform/engine/Asset.h"
#include "platform/engine/Time.h"
#include "platform/uikit/DisplayObject.h"
#include "platform/uikit/UIPackage.h"
#include "ui/UIGLoaderManager.h"
#include "support/LogCapture.h"
#include "support/ResourceEnv.h"

using Morvane::UI::UIGLoader;
using State = Platform::UI::GLoader::State;

namespace {

class UIGLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.WritePackageBundle("android/res/icons/a.bin", Platform::BundleWriter("icons/a.bin").AddTexture("a", 64, 32));
        textures = std::make_shared<Engine::UIGLoaderManager>();
        textures->Init();
    }
    void TearDown() override {
        textures->Dispose();
        // The factory's extension is static and outlives the fixture, so it is removed here to
        // keep a registration from reaching later tests.
        Platform::UI::UIObjectFactory::SetLoaderExtension(nullptr);
    }
    TestSupport::ResourceEnv env;
    std::shared_ptr<Engine::UIGLoaderManager> textures;
};

TEST_F(UIGLoaderTest, RegisteredExtensionMakesEveryLoader) {
    UIGLoader::RegisterExtension();
    EXPECT_NE(std::dynamic_pointer_cast<UIGLoader>(Platform::UI::UIObjectFactory::NewLoader()), nullptr);
}

TEST_F(UIGLoaderTest, SyncLoadShowsTheImageBeforeSetUrlReturns) {
    auto p = std::make_shared<UIGLoader>();
    p->syncLoad = true;
    p->fixMode = true;
    p->SetUrl("icons/a.png");
    EXPECT_EQ(p->state(), State::Loaded);
    ASSERT_TRUE(p->texture());
    EXPECT_EQ(p->texture()->width(), 64);
    EXPECT_FALSE(p->autoSize());  // the control never asks for sizing
    EXPECT_EQ(p->texture()->nativeTexture()->filterMode(), Platform::FilterMode::Point);

    // A second reference keeps the toolkit texture alive after the control lets go, so its
    // disposed flag can still be read.
    auto pShown = p->texture();
    p->SetUrl("");  // lets the image go: the toolkit texture is disposed
    EXPECT_TRUE(pShown->isDisposed());
}

TEST_F(UIGLoaderTest, AnswersFailAndNullTextureTakeTheFailurePathOnlyOneLogs) {
    TestSupport::LogCapture log;
    auto p = std::make_shared<UIGLoader>();
    p->SetUrl("icons/a.png");  // queued
    ASSERT_EQ(p->state(), State::Loading);
    // Answers by hand in the loader's place while the request is still queued. A null texture
    // means the file was read but held no image, so the control fails without a log line.
    p->OnLoadSuccess(nullptr);
    EXPECT_EQ(p->state(), State::Failed);
    EXPECT_FALSE(log.Contains("LoadTexture Fail"));

    auto q = std::make_shared<UIGLoader>();
    q->SetUrl("icons/b.png");
    q->OnLoadFail();
    EXPECT_EQ(q->state(), State::Failed);
    EXPECT_TRUE(log.Contains("LoadTexture Fail: icons/b.png"));
}

TEST_F(UIGLoaderTest, AnswerAfterDisposeIsDropped) {
    auto p = std::make_shared<UIGLoader>();
    p->SetUrl("icons/a.png");
    p->Dispose();
    // A real texture is passed so that ignoring it is what leaves the control empty; a null one
    // would show no texture either way.
    p->OnLoadSuccess(std::make_shared<Platform::Texture2D>("a", 8, 8));
    EXPECT_EQ(p->texture(), nullptr);
    EXPECT_EQ(p->state(), State::Empty);
}

// The run's figure counts images a control waited for and shows: not a failed answer, not one
// that came after the url was cleared or the control disposed.
TEST_F(UIGLoaderTest, RunReportCountsOnlyImagesTheControlShows) {
    // fnBefore runs between the request and the answer, and nCounted is the rise expected in the
    // figure, 0 or 1.
    struct Case { const char* szName; void (*fnBefore)(UIGLoader&); bool bTexture; int nCounted; };
    const Case kCases[] = {
        {"waited for and shown", [](UIGLoader&) {}, true, 1},
        {"no texture", [](UIGLoader&) {}, false, 0},
        {"url cleared meanwhile", [](UIGLoader& l) { l.SetUrl(""); }, true, 0},
        {"disposed meanwhile", [](UIGLoader& l) { l.Dispose(); }, true, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        auto p = std::make_shared<UIGLoader>();
        p->SetUrl("icons/a.png");  // queued
        c.fnBefore(*p);
        // The report is a singleton whose count carries over from earlier cases and tests, so only
        // the difference across the answer means anything.
        const int nBefore = Engine::RunReport::Instance().Counted("loader image loaded");
        p->OnLoadSuccess(c.bTexture ? std::make_shared<Platform::Texture2D>("a", 8, 8) : nullptr);
        EXPECT_EQ(Engine::RunReport::Instance().Counted("loader image loaded") - nBefore, c.nCounted);
    }
    // The queued request, served by the texture loader's own step, counts as well.
    auto p = std::make_shared<UIGLoader>();
    p->SetUrl("icons/a.png");
    const int nBefore = Engine::RunReport::Instance().Counted("loader image loaded");
    // Each round is one check followed by one frame. Requests left by the cases above may still be
    // queued ahead, so more than one round may be needed; the cap of 60 turns a load that never
    // lands into a failed test instead of a hang.
    for (int i = 0; i < 60 && p->state() == State::Loading; ++i) {
        Platform::Time::AdvanceRealtime(Engine::UIGLoaderManager::DEFAULT_LOAD_TIME + 0.001);
        textures->Tick(0);
        env.Frames(1);
    }
    EXPECT_EQ(p->state(), State::Loaded);
    EXPECT_EQ(Engine::RunReport::Instance().Counted("loader image loaded") - nBefore, 1);
}

TEST_F(UIGLoaderTest, WithoutTheTextureLoaderTheLoadFails) {
    TestSupport::LogCapture log;
    // The initialised loader is released before its replacement is made, so the control finds no
    // instance and fails inside SetUrl. TearDown then disposes a loader that never had Init, which
    // Dispose must allow.
    textures.reset();
    textures = std::make_shared<Engine::UIGLoaderManager>();  // never Init: no instance
    auto p = std::make_shared<UIGLoader>();
    p->SetUrl("icons/a.png");
    EXPECT_EQ(p->state(), State::Failed);
}

}  // namespace
