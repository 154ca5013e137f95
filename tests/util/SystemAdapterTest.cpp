/*
 * Follows the device settings through one run: start-up overwrites them, loading mode raises the
 * upload time slice and puts it back, and disposal restores the sleep timeout. The settings are
 * static state, so the test resets them at both ends, and its steps must stay in this order.
 */
#include "util/SystemAdapter.h"

#include <gtest/gtest.h>

#include "platform/engine/Application.h"

namespace {

using Platform::Application;
using Util::SystemAdapter;

TEST(SystemAdapter, AppliesAndRestoresDeviceSettings) {
    Application::ResetForTest();
    // 30, 1 and 1 differ from the expected 60, 4 and 32, so a setting left unwritten fails.
    Application::SetTargetFrameRate(30);
    Application::SetAsyncUploadTimeSlice(1);
    Application::SetAsyncUploadBufferSize(1);
    Application::SetSleepTimeout(SystemAdapter::SLEEP_SYSTEM_SETTING);

    SystemAdapter::InitSystemInfo();
    EXPECT_EQ(Application::targetFrameRate(), 60);
    EXPECT_EQ(Application::asyncUploadTimeSlice(), 4);
    EXPECT_EQ(Application::asyncUploadBufferSize(), 32);
    EXPECT_EQ(Application::sleepTimeout(), SystemAdapter::SLEEP_NEVER);

    SystemAdapter::EnableHighLoadingMode(true);
    EXPECT_EQ(Application::asyncUploadTimeSlice(), 12);
    SystemAdapter::EnableHighLoadingMode(false);
    EXPECT_EQ(Application::asyncUploadTimeSlice(), 4);
    EXPECT_EQ(Application::targetFrameRate(), 60) << "loading mode leaves the frame rate";

    SystemAdapter::DisposeSystemInfo();
    EXPECT_EQ(Application::sleepTimeout(), SystemAdapter::SLEEP_SYSTEM_SETTING);
    Application::ResetForTest();
}

}  // namespace
