/*
 * Drives the launch from the version text to a running lobby world, and back through restart,
 * destruction of the launcher's host object and quit. The plain tests hand strings straight to the
 * launch resources, while the fixture tests create a launcher and pump frames until the lobby
 * stands. The launcher, the launch resources and the game instance are singletons, so a test that
 * wants to know whether one exists asks for that first, as plain access may create it. The
 * scripts' activity is read back as text notes gathered by the launch environment.
 */
#include "app/EngineLauncher.h"

#include <gtest/gtest.h>

#include <string>

#include "app/EngineLauncherRes.h"
#include "app/GameInstance.h"
#include "platform/engine/Application.h"
#include "platform/engine/FrameDriver.h"
#include "platform/engine/SceneObject.h"
#include "platform/sdk/AndroidActivity.h"
#include "platform/sdk/PackedParam.h"
#include "resources/VersionManager.h"
#include "support/LaunchEnv.h"
#include "ui/SDKInterface.h"
#include "ui/UIClient.h"
#include "world/World.h"

namespace {

using Engine::EngineLauncher;
using Engine::EngineLauncherRes;
using Engine::GameInstance;

// The rows fix the parsing rules: lines end at LF, CR is dropped, the key must match exactly, and
// the value stops at a second '='. A number may have blanks around it but must fill the rest of
// the value, so " 7" gives 7 while "12a" and "1 2" give 0.
TEST(VersionText, Table) {
    // An nRes of 0 stands both for a missing line and for a number that cannot be read; the
    // parser's result does not tell them apart.
    struct Case { const char* strName; const char* strText; const char* strApp; int nRes; };
    // A number one past the largest int gives 0 instead of wrapping round. The smallest int is
    // written as a subtraction because 2147483648 by itself does not fit in 32 bits.
    const Case kCases[] = {
        {"CRLF lines", "AppVersion=1.2.3\r\nResVesion=15\r\n", "1.2.3", 15},
        {"empty value", "AppVersion=", "", 0},
        {"second '=' ends the value", "AppVersion=1.0=beta", "1.0", 0},
        {"later line wins", "ResVesion=1\nResVesion=2\nAppVersion=a\nAppVersion=b", "b", 2},
        {"leading blank in the key", " AppVersion=1.0\n ResVesion=3", "", 0},
        {"key case matters", "appversion=1.0\nresvesion=3", "", 0},
        {"letters give 0", "ResVesion=abc", "", 0},
        {"blank then digits", "ResVesion= 7", "", 7},
        {"trailing blank", "ResVesion=7 \t", "", 7},
        {"signs", "ResVesion=-5", "", -5},
        {"plus sign", "ResVesion=+8", "", 8},
        {"digits then letters", "ResVesion=12a", "", 0},
        {"inner blank", "ResVesion=1 2", "", 0},
        {"too large for 32 bits", "ResVesion=2147483648", "", 0},
        {"largest", "ResVesion=2147483647", "", 2147483647},
        {"smallest", "ResVesion=-2147483648", "", -2147483647 - 1},
        {"sign alone", "ResVesion=-", "", 0},
        {"line without '='", "AppVersion\nResVesion=4", "", 4},
        {"empty text", "", "", 0},
        {"a lone CR inside a line is dropped", "AppVersion=1.\r0", "1.0", 0},
        {"other keys ignored", "Name=x\nAppVersion=2.0", "2.0", 0},
    };
    for (const Case& c : kCases) {
        // Adds the row's name to a failure, which would otherwise show only the compared values.
        SCOPED_TRACE(c.strName);
        const Engine::AppVersionInfo info = EngineLauncherRes::ParseVersionText(c.strText);
        EXPECT_EQ(info.strAppVersion, c.strApp);
        EXPECT_EQ(info.nAppResVersion, c.nRes);
    }
}

// A null optional stands for an absent asset and must not wipe what an earlier load stored. Only
// Dispose brings the values back to empty.
TEST(VersionText, NoAssetKeepsTheValues) {
    EngineLauncherRes& res = EngineLauncherRes::Instance();
    res.LoadAppVersion(std::string("AppVersion=3.1\nResVesion=9"));
    res.LoadAppVersion(std::nullopt);
    EXPECT_EQ(res.AppVersion(), "3.1");
    EXPECT_EQ(res.AppResVersion(), 9);
    res.Dispose();
    // Asked for anew and not through res, because Dispose ended that instance. This access brings
    // one back, hence the second Dispose.
    EXPECT_EQ(EngineLauncherRes::Instance().AppVersion(), "");
    EngineLauncherRes::Instance().Dispose();
}

// The resource layer reads the version through what the launch resources install while they live.
TEST(VersionText, TheResourceLayerReadsItWhileTheLaunchResourcesLive) {
    EngineLauncherRes& res = EngineLauncherRes::Instance();
    res.LoadAppVersion(std::string("AppVersion=3.2\nResVesion=11"));
    ASSERT_EQ(Engine::ILauncherVersion::Installed(), &res);
    EXPECT_EQ(Engine::VersionManager::Instance().GetAppVersion(), "3.2");
    // Disposing must also withdraw the installed pointer; otherwise the version manager would go
    // on reading through an object that is gone.
    res.Dispose();
    EXPECT_EQ(Engine::ILauncherVersion::Installed(), nullptr);
    EXPECT_EQ(Engine::VersionManager::Instance().GetAppVersion(), "") << "no launch resources, no version";
}

// The environment is a member, so it is built before each test body and torn down after it. A test
// can still change the SDK profile before it calls Create.
class LauncherFixture : public ::testing::Test {
protected:
    // Passing std::nullopt launches without a version asset; the default gives version 1.0.0 and
    // resource version 4.
    EngineLauncher* Create(std::optional<std::string> asset = std::string("AppVersion=1.0.0\nResVesion=4\n")) {
        return env.CreateLauncher(std::move(asset));
    }
    static Engine::World* LobbyWorld() {
        // Instance() would create a game instance, so its existence is checked first. A null
        // result also covers a world of another type.
        if (!GameInstance::HasInstance()) return nullptr;
        Engine::World* pWorld = GameInstance::Instance().GetWorld();
        return pWorld && pWorld->GetContext().worldType == Engine::WorldType::Lobby ? pWorld : nullptr;
    }
    // A launch is spread over frames, so a test has to pump here before it looks at the lobby
    // world.
    bool UntilLobby() { return env.PumpUntil([this] { return env.InLobby(); }); }
    TestSupport::LaunchEnv env;
};

TEST_F(LauncherFixture, CreationReadsTheVersionAndLaunchesToTheLobby) {
    // The launch begins inside Create: the checks up to UntilLobby hold as soon as it returns.
    EngineLauncher* pLauncher = Create();
    EXPECT_EQ(EngineLauncher::Instance(), pLauncher);
    EXPECT_EQ(Engine::ILauncher::Installed(), pLauncher) << "what the interface restarts through";
    EXPECT_TRUE(pLauncher->gameObject()->IsPersistent());
    EXPECT_EQ(EngineLauncherRes::Instance().AppVersion(), "1.0.0");
    EXPECT_EQ(EngineLauncherRes::Instance().AppResVersion(), 4);
    EXPECT_TRUE(GameInstance::HasInstance()) << "the first launch creates the game instance";
    EXPECT_TRUE(EngineLauncherRes::Instance().IsLaunching());
    EXPECT_EQ(Platform::Application::targetFrameRate(), 60) << "device settings on the first launch";
    EXPECT_EQ(Platform::Application::asyncUploadTimeSlice(), 12) << "high loading mode while launching";
    ASSERT_TRUE(UntilLobby());
    EXPECT_EQ(Platform::Application::asyncUploadTimeSlice(), 4);
    Engine::World* pWorld = LobbyWorld();
    ASSERT_NE(pWorld, nullptr);
    EXPECT_EQ(Engine::World::Instance(), pWorld);
    // The last two values are the defaults a launch uses without a restart request: automatic
    // login on, tip code 0.
    EXPECT_EQ(pWorld->GetContext().URL, (Engine::FURL{"", 0, "LobbyGameMode", 0, true, 0}));
    EXPECT_FALSE(EngineLauncherRes::Instance().IsLaunching());
}

TEST_F(LauncherFixture, WaitsForTheExpansionFile) {
    // Has to come before Create, which already asks for the expansion file while starting up. With
    // the answer false, even the game instance is left to the first frame.
    env.SetSdkProfile(R"({"methods": {"CheckAndroidOBBFull": {"args": [], "returns": "bool", "result": false}}})");
    Create();
    EXPECT_FALSE(GameInstance::HasInstance());
    EXPECT_FALSE(EngineLauncherRes::Instance().IsLaunching());
    env.Frames(1);
    EXPECT_TRUE(GameInstance::HasInstance()) << "the first frame creates the game instance";
    env.Frames(3);
    EXPECT_EQ(GameInstance::Instance().GetWorld(), nullptr) << "no launch without the expansion file";
    SDKInterface::Instance().DownloadOBBResult("0100010");  // result 0: not done
    // A reply that cannot be read has to count as no success, so the launch keeps waiting.
    SDKInterface::Instance().DownloadOBBResult("garbage");
    env.Frames(2);
    EXPECT_FALSE(EngineLauncherRes::Instance().IsLaunching());
    // The activity's own reply, delivered on a later frame.
    ASSERT_TRUE(Platform::AndroidActivity::Instance().Post("DownloadOBBResult", {"1"}));
    EXPECT_TRUE(UntilLobby());
}

// Done actions given while a launch runs join it and run once, after the first one, when it
// ends; the chain itself is not started again.
TEST_F(LauncherFixture, SecondStartUpWhileLaunchingJoinsTheRunningLaunch) {
    EngineLauncher* pLauncher = Create();
    ASSERT_TRUE(EngineLauncherRes::Instance().IsLaunching());
    int nFirst = 0;
    int nSecond = 0;
    bool bLobbyFirst = false;
    // The action captures locals by reference, so the test must pump until it has run before those
    // locals go away.
    EngineLauncherRes::Instance().StartUp(pLauncher, false, [&] {
        ++nSecond;
        bLobbyFirst = GameInstance::Instance().GetWorld() != nullptr;
    });
    // A baseline, since only the difference tells whether the scripts were started once or twice.
    const int nLuaStarts = TestSupport::LaunchEnv::NoteCount("start");
    SDKInterface::Instance().DownloadOBBResult("0100011");  // a duplicate expansion reply
    ASSERT_TRUE(UntilLobby());
    // Further frames give a second chain, or a second run of the action, the time to show up in
    // the counts.
    env.Frames(3);
    EXPECT_EQ(nSecond, 1);
    EXPECT_TRUE(bLobbyFirst) << "the launcher's own StartWorld was given first and runs first";
    EXPECT_EQ(TestSupport::LaunchEnv::NoteCount("start"), nLuaStarts + 1) << "one chain: the scripts start once";
    // Once the launch is over a new one runs.
    EngineLauncherRes::Instance().StartUp(pLauncher, true, [&] { ++nFirst; });
    EXPECT_TRUE(env.PumpUntil([&] { return nFirst > 0; }));
    env.Frames(3);
    EXPECT_EQ(nFirst, 1);
}

TEST_F(LauncherFixture, RestartCarriesTheLoginFlagsOnce) {
    EngineLauncher* pLauncher = Create();
    ASSERT_TRUE(UntilLobby());
    // Signs a user in first, so that the restart has a login to clear.
    SDKInterface::Instance().LoginResult(*Platform::PackedParam::Pack({"1", "100001", "session", "0"}));
    ASSERT_TRUE(SDKInterface::Instance().CheckUserLogin());
    // Asks for no automatic login and tip code 3, values that differ from the defaults and can be
    // recognised in the next lobby's URL.
    pLauncher->ReStartUp(false, 3);
    EXPECT_EQ(GameInstance::Instance().GetWorld(), nullptr) << "the clean-up runs within the call";
    EXPECT_EQ(TestSupport::LaunchEnv::NoteCount("cmd CmdDestroyAll"), 1);
    EXPECT_FALSE(SDKInterface::Instance().CheckUserLogin()) << "the restart clears the sign-in";
    EXPECT_TRUE(GameInstance::HasInstance());
    EXPECT_FALSE(EngineLauncherRes::Instance().IsLaunching());
    env.Frames(1);
    EXPECT_TRUE(EngineLauncherRes::Instance().IsLaunching()) << "one frame later the launch runs again";
    ASSERT_TRUE(UntilLobby());
    Engine::World* pWorld = LobbyWorld();
    ASSERT_NE(pWorld, nullptr);
    EXPECT_FALSE(pWorld->GetContext().URL.autoLogin);
    EXPECT_EQ(pWorld->GetContext().URL.tipCode, 3);
    // The launch has moved the flags into the URL and put the launcher's own back to true and 0,
    // so they cannot leak into a later launch.
    EXPECT_TRUE(pLauncher->AutoLogin());
    EXPECT_EQ(pLauncher->TipCode(), 0);
    EXPECT_EQ(TestSupport::LaunchEnv::NoteCount("start"), 2) << "the scripts started again";
    // The next launch without a restart request uses the defaults.
    GameInstance::Instance().Cleanup();
    // Starts a launch without going through ReStartUp. The clean-up before it removed the old
    // lobby, so UntilLobby can only be satisfied by a new one.
    pLauncher->DownloadOBBDone();
    ASSERT_TRUE(UntilLobby());
    pWorld = LobbyWorld();
    ASSERT_NE(pWorld, nullptr);
    EXPECT_TRUE(pWorld->GetContext().URL.autoLogin);
    EXPECT_EQ(pWorld->GetContext().URL.tipCode, 0);
}

TEST_F(LauncherFixture, LaunchWhoseHostDiesDoesNothingLater) {
    EngineLauncher* pLauncher = Create();
    Platform::SceneObject::DestroyImmediate(pLauncher->gameObject());
    EXPECT_EQ(EngineLauncher::Instance(), nullptr);
    // Leftover launch steps get thirty frames to act; a world appearing now would mean one ran for
    // a launcher that no longer exists.
    env.Frames(30);
    EXPECT_EQ(GameInstance::Instance().GetWorld(), nullptr);
}

TEST_F(LauncherFixture, RestartWhoseHostDiesStopsAfterTheCleanup) {
    EngineLauncher* pLauncher = Create();
    ASSERT_TRUE(UntilLobby());
    // The clean-up is done within this call but the new launch waits for the next frame.
    // Destroying the host in between must cancel only that second half.
    pLauncher->ReStartUp(false, 3);
    Platform::SceneObject::DestroyImmediate(pLauncher->gameObject());
    env.Frames(30);
    EXPECT_EQ(GameInstance::Instance().GetWorld(), nullptr);
    EXPECT_FALSE(EngineLauncherRes::Instance().IsLaunching());
}

TEST_F(LauncherFixture, QuitDisposesEverything) {
    Create();
    ASSERT_TRUE(UntilLobby());
    Platform::FrameDriver::Quit();
    EXPECT_EQ(Platform::Application::sleepTimeout(), -2) << "screen sleep handed back to the system";
    // HasInstance is used because Instance() would build a new one and hide the result.
    EXPECT_FALSE(GameInstance::HasInstance());
    EXPECT_EQ(Engine::World::Instance(), nullptr);
    EXPECT_EQ(EngineLauncher::Instance(), nullptr);
    EXPECT_FALSE(EngineLauncherRes::HasInstance());
}

TEST_F(LauncherFixture, PauseAndResumeReachTheInterface) {
    Create();
    Platform::FrameDriver::Pause(true);  // before the scripts run: nothing to tell
    ASSERT_TRUE(UntilLobby());
    Platform::FrameDriver::Pause(true);
    Platform::FrameDriver::Pause(false);
    std::vector<std::string> pauses;
    // The notes also hold other script events, so only those beginning with "pause " are compared.
    // The early pause left none, which is why two entries are expected and not three.
    for (const std::string& s : TestSupport::LaunchEnv::Notes())
        if (s.rfind("pause ", 0) == 0) pauses.push_back(s);
    EXPECT_EQ(pauses, (std::vector<std::string>{"pause true", "pause false"}));
}

TEST_F(LauncherFixture, ApplicationQuitAsksTheEngine) {
    EXPECT_FALSE(Platform::Application::IsQuitRequested());
    // No launcher is created here: the interface passes the request to the engine by itself, and
    // the test reads only the flag.
    SDKInterface::Instance().QuitGame();
    EXPECT_TRUE(Platform::Application::IsQuitRequested());
}

}  // namespace
