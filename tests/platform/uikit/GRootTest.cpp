/*
 * Tests the two singletons at the top of the interface: GRoot, which turns a screen size into a
 * scale and a root size in design units, and Stage, which passes sounds to a hook and resizes to
 * listeners. A resize on the stage reaches GRoot first and the listeners after it, so a listener
 * can read the new scale. Hooks and listeners are callbacks that may be replaced, may remove
 * themselves while running, or may throw.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/uikit/GRoot.h"
#include "support/LogCapture.h"
#include "UikitFixture.h"

using namespace Platform::UI;
using UikitTest::UikitFixture;

namespace {

struct GRootTest : UikitFixture {};

TEST_F(GRootTest, ContentScaleFitsTheDesignIntoTheScreen) {
    GRoot& root = GRoot::inst();
    root.SetContentScaleFactor(1280, 720);
    // The scale is the smaller of the two ratios, and the root is the screen divided by it. For
    // 1920 by 1440 the ratios are 1.5 and 2, so the scale is 1.5 and the root height 1440 / 1.5 =
    // 960.
    struct Case { int nW, nH; float fScale, fRootW, fRootH; };
    const Case kCases[] = {
        {1280, 720, 1.f, 1280.f, 720.f},
        {2560, 1440, 2.f, 1280.f, 720.f},
        {1920, 1440, 1.5f, 1280.f, 960.f},   // taller screen: the root grows in height
        {2880, 1080, 1.5f, 1920.f, 720.f},   // wider screen: the root grows in width
        {640, 360, 0.5f, 1280.f, 720.f},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.nW) + "x" + std::to_string(c.nH));
        root.SetScreenSize(c.nW, c.nH);
        EXPECT_FLOAT_EQ(root.contentScaleFactor(), c.fScale);
        EXPECT_FLOAT_EQ(root.width(), c.fRootW);
        EXPECT_FLOAT_EQ(root.height(), c.fRootH);
    }
    root.SetScreenSize(0, 0);  // minimised: keeps the last layout
    // 0.5 is left from the 640 by 360 case, the last one in the table.
    EXPECT_FLOAT_EQ(root.contentScaleFactor(), 0.5f);

    TestSupport::LogCapture log;
    root.SetContentScaleFactor(0, 720);
    EXPECT_EQ(root.designWidth(), 1280);
    EXPECT_TRUE(log.Contains("design resolution"));
}

TEST_F(GRootTest, PlaySoundPassesTheIdToTheHook) {
    Stage& stage = Stage::inst();
    stage.PlaySound(7);  // no hook yet: recorded only
    std::vector<int> lstHeard;
    stage.SetPlaySoundHook([&](int nId) { lstHeard.push_back(nId); });
    EXPECT_TRUE(stage.hasPlaySoundHook());
    stage.PlaySound(1001);
    stage.PlaySound(1002);
    EXPECT_EQ(lstHeard, (std::vector<int>{1001, 1002}));
    EXPECT_EQ(stage.playedSounds(), (std::vector<int>{7, 1001, 1002}));


    // A hook that takes itself out while it runs (the sound player shutting down).
    int nSelfRemoving = 0;
    stage.SetPlaySoundHook([&](int) { ++nSelfRemoving; stage.SetPlaySoundHook(nullptr); });
    stage.PlaySound(3);
    // Sound 3 ran the hook, which cleared itself, so sound 4 finds none and the count stays at 1.
    stage.PlaySound(4);
    EXPECT_EQ(nSelfRemoving, 1);

    stage.SetPlaySoundHook([](int) { throw std::runtime_error("no source"); });
    TestSupport::LogCapture log;
    stage.PlaySound(5);
    EXPECT_TRUE(log.Contains("UI play sound 5 failed: no source", Platform::ILogSink::Error));
    stage.SetPlaySoundHook(nullptr);
    EXPECT_FALSE(stage.hasPlaySoundHook());
    stage.PlaySound(6);
    EXPECT_EQ(lstHeard.size(), 2u);
}

TEST_F(GRootTest, ResizeUpdatesTheRootThenTellsEachOwnerOnce) {
    Stage& stage = Stage::inst();
    // The addresses of these variables identify the listeners; their values are not used.
    int nOwnerA = 0, nOwnerB = 0;
    std::vector<float> lstSeenScale;
    int nB = 0;
    stage.AddResizeListener(&nOwnerA, [&] { lstSeenScale.push_back(GRoot::inst().contentScaleFactor()); });
    stage.AddResizeListener(&nOwnerB, [&] { ++nB; });
    stage.AddResizeListener(&nOwnerB, [&] { nB += 10; });  // replaces the first of B
    stage.SetSize(2560, 1440);
    EXPECT_EQ(lstSeenScale, std::vector<float>{2.f});
    // Had both of B's listeners stayed, this would be 11.
    EXPECT_EQ(nB, 10);
    stage.RemoveResizeListener(&nOwnerA);
    stage.SetSize(1280, 720);
    EXPECT_EQ(lstSeenScale.size(), 1u);
    EXPECT_EQ(nB, 20);
}

}  // namespace
