/*
 * Pumps a complete launch until the lobby world stands, then disturbs the running game and pumps
 * again. One disturbance is a re-login, which must tear the game down within the call and launch
 * it anew; the other is a game mode that throws from its tick, which must cost neither the frame
 * count nor the next frame. The launch is spread over frames, so nothing about the world can be
 * checked before the pump has succeeded.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "app/EngineLauncher.h"
#include "app/EngineLauncherRes.h"
#include "app/GameInstance.h"
#include "platform/engine/Application.h"
#include "platform/engine/AssetBundle.h"
#include "platform/engine/BundleWriter.h"
#include "platform/engine/FrameDriver.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/lua/LuaState.h"
#include "platform/uikit/UIPackage.h"
#include "support/LaunchEnv.h"
#include "support/LogCapture.h"
#include "support/LuaUI.h"
#include "support/TempDir.h"
#include "ui/SDKInterface.h"
#include "ui/UIInterface.h"
#include "util/ClassRegistry.h"
#include "world/GameModeBase.h"
#include "world/World.h"

namespace {

using Engine::EngineLauncher;
using Engine::EngineLauncherRes;
using Engine::GameInstance;

// A mode whose tick fails, as a handler with a fault would.
class ThrowingMode : public Engine::GameModeBase {
public:
    void Tick(float) override { throw std::runtime_error("mode tick broke"); }
};

// A device whose launch runs to the lobby world: a package with its copy list, scripts and texts.
class LaunchFixture : public ::testing::Test {
protected:
    bool UntilLobby() { return env.PumpUntil([this] { return env.InLobby(); }); }
    TestSupport::LaunchEnv env;
};

TEST_F(LaunchFixture, ReLoginRestartsTheLaunchWithTheScriptsLoginFlags) {
    env.CreateLauncher();
    ASSERT_TRUE(UntilLobby());
    // The package exists only to be missed later: the ASSERT on AddPackage proves it was
    // registered, so a null lookup after the re-login means it was removed.
    Platform::BundleWriter writer("bag_relogin");
    writer.Add("package", Platform::AssetType::UIPackage, std::string(R"({"name": "Bag", "components": []})"));
    ASSERT_NE(Platform::UI::UIPackage::AddPackage(Platform::AssetBundle::LoadFromMemory(writer.Build())), nullptr);
    // Both arguments have to survive the teardown and come back in the URL of the next lobby
    // world, true as autoLogin and 3 as tipCode.
    Morvane::UI::UIInterface::ReLoginGame(true, 3);
    EXPECT_EQ(GameInstance::Instance().GetWorld(), nullptr) << "the clean-up runs within the call";
    EXPECT_EQ(Platform::UI::UIPackage::GetByName("Bag"), nullptr) << "every interface package goes with the interface";
    // The old world is already null here, so this waits for the second launch and cannot be
    // satisfied by the first lobby.
    ASSERT_TRUE(UntilLobby());
    Engine::World* pWorld = GameInstance::Instance().GetWorld();
    ASSERT_NE(pWorld, nullptr);
    EXPECT_EQ(pWorld->GetContext().worldType, Engine::WorldType::Lobby);
    EXPECT_TRUE(pWorld->GetContext().URL.autoLogin);
    EXPECT_EQ(pWorld->GetContext().URL.tipCode, 3);
}

TEST_F(LaunchFixture, AFrameThatThrowsIsLoggedAndTheNextFrameRuns) {
    Engine::ClassRegistry<Engine::GameModeBase>::Register<ThrowingMode>("ThrowingMode");
    env.CreateLauncher();
    ASSERT_TRUE(UntilLobby());
    GameInstance::Instance().SwitchGameMode("ThrowingMode");
    TestSupport::LogCapture log;
    const int64_t nBefore = Platform::Time::frameCount();
    env.Frames(2);
    EXPECT_TRUE(log.Contains("EngineLauncher.Update: mode tick broke"));
    EXPECT_EQ(Platform::Time::frameCount(), nBefore + 2);
    // The registration is static and would outlast the fixture, so the name is taken out again.
    Engine::ClassRegistry<Engine::GameModeBase>::Unregister("ThrowingMode");
}

}  // namespace
