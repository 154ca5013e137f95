/*
 * Resolves package paths and reads files through Application, opens links, and runs real-time
 * frames through FrameDriver. The data path and the frame state are static, so the fixture sets a
 * known path and resets the driver before each test, then puts the old path back and resets again.
 * The path tests depend on that data path, the timing tests on the target frame rate and on the
 * clock values that Time shows after RunRealtime returns.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "platform/engine/Application.h"
#include "platform/engine/FrameDriver.h"
#include "platform/engine/Time.h"
#include "support/TempDir.h"

using Platform::Application;

namespace {

class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before it is overwritten, since TearDown hands it back to whatever runs next in
        // the process.
        m_strOldData = Application::dataPath();
        Application::SetDataPath("/pkg");
        Platform::FrameDriver::ResetForTest();
    }
    void TearDown() override {
        Application::SetDataPath(m_strOldData);
        Platform::FrameDriver::ResetForTest();
    }
    std::string m_strOldData;
};

// A jar URL and a path with "!" both lead below the data path's assets folder, while file URLs and
// plain paths keep their own path. Dot segments, a backslash, an empty name after assets/, another
// package or a web address give no path at all.
TEST_F(ApplicationTest, PackageFormsResolveInsideAssetsOnly) {
    struct Case { const char* szIn; std::optional<std::string> out; };
    const Case kCases[] = {
        {"jar:file:///pkg!/assets/android/model/a.bin", "/pkg/assets/android/model/a.bin"},
        {"/pkg!assets/android/model/a.bin", "/pkg/assets/android/model/a.bin"},
        {"file:///data/x.bin", "/data/x.bin"},
        {"/plain/path.bin", "/plain/path.bin"},
        {"jar:file:///pkg!/assets/../secret", std::nullopt},
        {"/pkg!assets/a/./b", std::nullopt},
        {"/pkg!assets/a\\b", std::nullopt},
        {"/pkg!assets/", std::nullopt},
        {"jar:file:///other!/assets/a", std::nullopt},  // another package
        {"http://127.0.0.1/a", std::nullopt},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szIn);
        EXPECT_EQ(Application::ResolvePackagePath(c.szIn), c.out);
    }
}

TEST_F(ApplicationTest, ReadPackageFileRefusesEscapes) {
    TestSupport::TempDir dir;
    Application::SetDataPath(dir.Str());
    dir.Write("assets/Configs/a.bin", "abc");
    // This file exists one level above assets, so the refusal of "../outside.txt" below cannot
    // come from a missing file.
    dir.Write("outside.txt", "no");
    const auto bytes = Application::ReadPackageFile("Configs/a.bin");
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "abc");
    EXPECT_FALSE(Application::ReadPackageFile("../outside.txt").has_value());
    EXPECT_FALSE(Application::ReadPackageFile("Configs/none.bin").has_value());
}

TEST_F(ApplicationTest, OpenURLTakesOnlyWebLinks) {
    EXPECT_TRUE(Application::OpenURL("https://store.example/app"));
    EXPECT_TRUE(Application::OpenURL("http://store.example/app"));
    EXPECT_TRUE(Application::OpenURL("HTTPS://store.example/app"));
    EXPECT_FALSE(Application::OpenURL("file:///etc/passwd"));
    EXPECT_FALSE(Application::OpenURL("intent://x"));
    EXPECT_FALSE(Application::OpenURL("; rm -rf /"));
    // Three links were taken, the upper-case scheme among them; the refused ones leave no entry.
    EXPECT_EQ(Application::OpenedURLs().size(), 3u);
}

TEST_F(ApplicationTest, RealtimeRunIsBoundedAndAdvancesFrames) {
    Application::SetTargetFrameRate(0);  // unpaced
    EXPECT_EQ(Platform::FrameDriver::RunRealtime(5), 5);
    EXPECT_EQ(Platform::Time::frameCount(), 5);
    EXPECT_GE(Platform::Time::unscaledTime(), 0.f);
    // The step is capped at a third of a second, so even a stalled machine keeps within this
    // bound.
    EXPECT_LE(Platform::Time::unscaledDeltaTime(), 1.f / 3.f);
    Application::Quit();
    EXPECT_EQ(Platform::FrameDriver::RunRealtime(0), 0);
}

// A caller running one frame per call, with its frames' work (here 40 ms of it) taking longer than
// the frame rate's period: each frame's time is the whole time since the last, not the pacing's
// sleep alone, or the game's clock would fall behind the real one by the work of every frame.
TEST_F(ApplicationTest, OneFramePerCallCountsTheWorkBetweenCalls) {
    using Clock = std::chrono::steady_clock;
    Application::SetTargetFrameRate(60);
    constexpr auto kWork = std::chrono::milliseconds(40);
    // Gives the following calls a previous frame to measure from; its own step is not checked.
    Platform::FrameDriver::RunRealtime(1);
    for (int i = 0; i < 3; ++i) {
        const auto until = Clock::now() + kWork;
        // Spins for 40 ms, longer than the 16.7 ms period at 60 frames per second, so pacing has
        // nothing left to wait for.
        while (Clock::now() < until) {
        }
        Platform::FrameDriver::RunRealtime(1);
        EXPECT_GE(Platform::Time::unscaledDeltaTime(), 0.04f) << "frame " << i;
        EXPECT_LE(Platform::Time::unscaledDeltaTime(), 1.f / 3.f);
    }
    // Three measured steps of at least 0.04 s add up to 0.12 s.
    EXPECT_GE(Platform::Time::unscaledTime(), 0.12f);
}

// Other tests here change the frame rate and request a quit, so in one process these defaults hold
// only if both are put back in between.
TEST_F(ApplicationTest, DeviceDefaultsAreTheAndroidBuild) {
    EXPECT_EQ(Application::platform(), Platform::RuntimePlatform::Android);
    EXPECT_EQ(Application::targetFrameRate(), 60);
    EXPECT_FALSE(Application::IsQuitRequested());
}

}  // namespace
