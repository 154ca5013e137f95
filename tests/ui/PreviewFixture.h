#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/engine/FrameDriver.h"
#include "platform/engine/RenderTexture.h"
#include "platform/engine/Resources.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/uikit/GObject.h"
#include "platform/uikit/GRoot.h"
#include "platform/uikit/Timers.h"
#include "support/LogCapture.h"
#include "ui/UIRenderTexture.h"

namespace PreviewTest {

// A clean scene, toolkit and render-texture stage around each test of the previews.
class StageFixture : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }

    static void Reset() {
        if (Morvane::UI::UIRenderTexture::HasInstance()) Morvane::UI::UIRenderTexture::Instance().Dispose();
        Platform::FrameDriver::ResetForTest();
        Platform::Resources::Clear();
        Platform::UI::GRoot::inst().ResetForTest();
        Platform::UI::Stage::inst().ResetForTest();
        Platform::UI::Timers::inst().Clear();
        Platform::CameraRenderLog::Clear();
        Platform::RenderTexture::SetActive(nullptr);
    }

    static std::shared_ptr<Platform::UI::GGraph> Holder(float fWidth = 200.f, float fHeight = 300.f, const std::string& strName = "holder") {
        auto p = std::make_shared<Platform::UI::GGraph>(strName);
        p->SetSize(fWidth, fHeight);
        return p;
    }
    // One tick of the toolkit's per-frame timers, where the stage's pass runs.
    static void TickUI() { Platform::UI::Timers::inst().Tick(1.f / 60.f); }
    static Morvane::UI::UIRenderTexture& Stage() { return Morvane::UI::UIRenderTexture::Instance(); }

    TestSupport::LogCapture log;  // the headless stage warns that it has no built-in template
};

}  // namespace PreviewTest
