#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/LuaUI.h"
#include "app/EngineLauncherRes.h"
#include "core/EventDispatcher.h"
#include "app/GameInstance.h"
#include "core/LocalDataManager.h"
#include "platform/engine/Application.h"
#include "platform/engine/FrameDriver.h"
#include "platform/engine/Time.h"
#include "platform/sdk/AndroidActivity.h"
#include "platform/sdk/AttributionSdk.h"
#include "platform/sdk/PackedParam.h"
#include "resources/VersionManager.h"
#include "support/TempDir.h"
#include "ui/SDKInterface.h"
#include "ui/UIClient.h"

namespace SDKTest {

// A fresh device for the SDK bridge: clean scene and clocks, the default desktop activity, an
// Android runtime, the interface stand-in's record emptied, a settings folder of its own.
// Event 101 is recorded with the game time it came at.
class SDKFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Platform::FrameDriver::ResetForTest();
        Engine::GameInstance::ResetForTest();
        if (Engine::VersionManager::HasInstance()) Engine::VersionManager::Instance().Dispose();
        SDKInterface::ResetForTest();
        SDKInterface::SetSettings(SDKSettings{});
        Platform::Application::ResetForTest();
        Platform::Application::SetPersistentDataPath(dir.Str());
        Platform::Application::SetDataPath(dir.Str() + "/package");
        Morvane::Test::LuaUI::Instance().ResetForTest();
        Engine::EngineLauncherRes::Instance().LoadAppVersion(std::string("AppVersion=1.0.4\nResVesion=1000\n"));
        Engine::EventDispatcher::GameWorld().Regist(
            101, Engine::Act<>::Keyed(this, 101, [this] { lstReady.push_back(Platform::Time::time()); }));
    }
    void TearDown() override {
        Engine::EventDispatcher::GameWorld().UnRegist(101, Engine::Act<>::Keyed(this, 101, [] {}));
        Engine::GameInstance::ResetForTest();
        if (Engine::VersionManager::HasInstance()) Engine::VersionManager::Instance().Dispose();
        Platform::FrameDriver::ResetForTest();
        SDKInterface::ResetForTest();
        SDKInterface::SetSettings(SDKSettings{});
        Morvane::Test::LuaUI::Instance().ResetForTest();
        if (Engine::EngineLauncherRes::HasInstance()) Engine::EngineLauncherRes::Instance().Dispose();
        Platform::Application::ResetForTest();
    }

    static SDKInterface& SDK() { return SDKInterface::Instance(); }
    static Platform::AndroidActivity& Activity() { return Platform::AndroidActivity::Instance(); }
    static void Profile(const std::string& strJson) { ASSERT_TRUE(Activity().LoadProfile(strJson)); }
    static std::string Packed(const std::vector<std::string>& items) { return *Platform::PackedParam::Pack(items); }

    // Frames of 1/60 s until the condition holds or the game time passes the deadline.
    static bool PumpUntil(const std::function<bool()>& done, float fGameSeconds = 10.0f) {
        const float fEnd = Platform::Time::time() + fGameSeconds;
        while (!done()) {
            if (Platform::Time::time() > fEnd) return false;
            Platform::FrameDriver::Frame(1.0f / 60.0f);
        }
        return true;
    }

    // Frames of 1/60 s until the condition holds, bounded by real time: for answers that come
    // from another process on its own clock.
    static bool PumpUntilReal(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            Platform::FrameDriver::Frame(1.0f / 60.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // The notifications of one command, in order.
    static std::vector<Morvane::Test::LuaCall> Commands(const std::string& strCmd) {
        return Morvane::Test::LuaUI::Instance().CommandsNamed(strCmd);
    }

    TestSupport::TempDir dir;
    std::vector<float> lstReady;  // game time of each event 101
};

}  // namespace SDKTest
