/*
 * Starts the Lua side of the client from script bundles written to a temporary package and checks
 * when the scripts run, how a failed start is reported and how teardown and restart behave. The
 * fixture writes the bundles and their manifest, starts the UI root and pumps frames until a
 * callback has counted up. Scripts report through Test.Note into one global list, so most checks
 * compare that list's content and order. The root, the facade and the export list outlive a single
 * test, so TearDown clears them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/EngineLauncher.h"
#include "app/EngineLauncherRes.h"
#include "app/GameInstance.h"
#include "platform/engine/BundleWriter.h"
#include "platform/engine/SceneObject.h"
#include "platform/lua/LuaState.h"
#include "support/LogCapture.h"
#include "support/ResourceEnv.h"
#include "ui/LuaAssetBundleLoader.h"
#include "ui/LuaExports.h"
#include "ui/LuaLoader.h"
#include "ui/LuaManager.h"
#include "ui/UIClient.h"
#include "ui/UIController.h"

namespace {

using Morvane::UI::LuaManager;
using Morvane::UI::UIController;
namespace Lua = Platform::Lua;

// Scripts note what happened through Test.Note(text); the notes outlive the Lua state.
std::vector<std::string> g_notes;

// The Main.lua of the tests that need a working start. Init, Start, the global OnApplicationQuit
// and UIManager.Command each leave a note, so a full run reads "init", "start 3", "cmd ..." and
// "quit", where 3 is the number the host passes to Main.Start.
const char* kMain = R"(
Main = {}
function Main.Init() Test.Note("init") end
function Main.Start(n) Test.Note("start " .. n) end
function OnApplicationQuit() Test.Note("quit") end
UIManager = { Command = function(cmd) Test.Note("cmd " .. cmd) end }
return Main
)";

class LuaHostTest : public ::testing::Test {
protected:
    // The exporter has to be registered before the host starts, because Main.lua may call
    // Test.Note from its first line. The notes are cleared first, since the list is global and
    // still holds those of the previous test.
    void SetUp() override {
        g_notes.clear();
        Morvane::UI::LuaExports::Add("test notes", [](Lua::LuaState& state) {
            state.RegisterFunction("Test.Note", [](Lua::LuaArgs& a) {
                g_notes.push_back(a.String(1));
                return Lua::LuaValues{};
            });
        });
    }
    // The root goes down first, while its scripts can still run OnApplicationQuit and call
    // Test.Note. Removing the exporter keeps it out of the states that later tests open.
    void TearDown() override {
        UIController::DestroyRoot();
        Morvane::UI::UIClient::Instance().Dispose();
        Morvane::UI::LuaExports::Remove("test notes");
    }

    // The script manifest listing these bundles, and each bundle with its scripts (module path ->
    // source). A bundle given no scripts is listed but not written: it is missing.
    void WriteScripts(const std::vector<std::pair<std::string, std::map<std::string, std::string>>>& bundles) {
        std::map<std::string, std::vector<std::string>> deps;
        for (const auto& [strName, scripts] : bundles) {
            deps[strName] = {};
            // The name is already in the manifest map at this point, so skipping the write gives a
            // bundle that is listed but has no file.
            if (scripts.empty()) continue;
            Platform::BundleWriter w(strName);
            for (const auto& [strPath, strSource] : scripts) w.AddText(strPath, strSource);
            m_env.WritePackageBundle(Morvane::UI::LuaAssetBundleLoader::BundleFolder() + strName, w);
        }
        Platform::BundleWriter manifest("lua64");
        manifest.AddManifest(deps);
        m_env.WritePackageBundle(Morvane::UI::LuaAssetBundleLoader::ManifestName(), manifest);
    }

    // Starts the host; returns the failure reason through m_strFail.
    UIController* Start(std::function<int(const std::string&)> fnLatency = nullptr) {
        // The latency hook is set between Create and StartUp, because the loads begin with StartUp
        // and would otherwise not see it. The two callbacks count their calls, so a test can tell
        // a single ending from a repeated one.
        UIController* pRoot = UIController::Create();
        auto* pLoader = pRoot->LuaClient()->gameObject()->GetComponent<Morvane::UI::LuaAssetBundleLoader>();
        pLoader->fnLatencyFramesForTest = std::move(fnLatency);
        pRoot->StartUp([this] { ++m_nDone; }, [this](const std::string& s) {
            ++m_nFailed;
            m_strFail = s;
        });
        return pRoot;
    }

    // Checks the condition before each frame and once more at the end, so a condition that turns
    // true in the very last frame still counts. It may be called again after it has held, so it
    // must have no side effects.
    bool PumpUntil(const std::function<bool()>& cond, int nMaxFrames = 600) {
        for (int i = 0; i < nMaxFrames && !cond(); ++i) m_env.Frames(1);
        return cond();
    }
    int Count(const std::string& strNote) const {
        return static_cast<int>(std::count(g_notes.begin(), g_notes.end(), strNote));
    }

    TestSupport::ResourceEnv m_env;
    int m_nDone = 0;
    int m_nFailed = 0;
    std::string m_strFail;
};

TEST_F(LuaHostTest, LaunchesOnceAfterTheLastBundleInAnyCompletionOrder) {
    // Main.lua requires ui.A and ui.B, stored as ui/A.lua and ui/B.lua in two other bundles.
    // Running it before both are loaded would fail the require and end in the failure callback.
    WriteScripts({{"lua_a.bundle", {{"ui/A.lua", "return 'a'"}}},
                  {"lua_b.bundle", {{"ui/B.lua", "return 'b'"}}},
                  {"lua_main.bundle", {{"Main.lua", std::string("require 'ui.A'; require 'ui.B'\n") + kMain}}}});
    // Completions in the order 3, 1, 2.
    const std::map<std::string, int> latency = {{"lua_main.bundle", 1}, {"lua_a.bundle", 3}, {"lua_b.bundle", 5}};
    UIController* pRoot = Start([&](const std::string& s) { return latency.at(s); });
    // With latencies of 1, 3 and 5 frames, the main and A bundles are in after four frames and B
    // is not.
    m_env.Frames(4);
    EXPECT_EQ(Count("init"), 0) << "two of three bundles are in: no launch yet";
    ASSERT_TRUE(PumpUntil([&] { return m_nDone > 0 || m_nFailed > 0; })) << m_strFail;
    // Ten more frames give a second launch the time to show up in the counts and notes checked
    // below.
    m_env.Frames(10);
    EXPECT_EQ(m_nDone, 1);
    EXPECT_EQ(m_nFailed, 0) << m_strFail;
    EXPECT_EQ(g_notes, (std::vector<std::string>{"init", "start 3"}));
    EXPECT_TRUE(Morvane::UI::UIClient::Instance().IsInitialized());
    EXPECT_EQ(pRoot->LuaClient(), LuaManager::main());
    EXPECT_EQ(Morvane::UI::LuaAssetBundleLoader::ManifestName(), "android/lua64/lua64");
}

TEST_F(LuaHostTest, TeardownCallsOnApplicationQuitAndAfterARestartMainIsTheNewManager) {
    WriteScripts({{"lua_main.bundle", {{"Main.lua", kMain}}}});
    Start();
    ASSERT_TRUE(PumpUntil([&] { return m_nDone > 0; }));
    // The facade hands the command to UIManager.Command in the scripts, which notes it. It has to
    // be sent while the root lives; the same call after DestroyRoot leaves no note.
    Morvane::UI::UIClient::Instance().SendCommand("CmdDestroyAll", {});
    UIController::DestroyRoot();
    EXPECT_EQ(g_notes.back(), "quit");
    EXPECT_EQ(Count("cmd CmdDestroyAll"), 1);
    EXPECT_FALSE(Morvane::UI::UIClient::Instance().IsInitialized()) << "the facade ends with the root";
    EXPECT_EQ(LuaManager::main(), nullptr);
    Morvane::UI::UIClient::Instance().SendCommand("CmdAfter", {});  // reaches nothing, fails nothing

    UIController* pRoot = Start();
    // m_nDone is not reset between the two starts, so the second launch is complete when it passes
    // 1. The command sent in between must not turn up in the new scripts either: it was dropped,
    // not queued.
    ASSERT_TRUE(PumpUntil([&] { return m_nDone > 1; }));
    EXPECT_EQ(LuaManager::main(), pRoot->LuaClient());
    EXPECT_EQ(Count("init"), 2);
    EXPECT_EQ(Count("cmd CmdAfter"), 0);
}

TEST_F(LuaHostTest, StartUpWithoutCallbackStartsTheFacade) {
    WriteScripts({{"lua_main.bundle", {{"Main.lua", kMain}}}});
    UIController* pRoot = UIController::Create();
    // With a null callback there is no counter to wait for, so the test watches the facade itself
    // become initialized.
    pRoot->StartUp(nullptr);
    ASSERT_TRUE(PumpUntil([] { return Morvane::UI::UIClient::Instance().IsInitialized(); }));
    EXPECT_EQ(Count("start 3"), 1);
}

// Each way the scripts can fail to start ends the launch through the failure callback with the
// reason, and never runs the launcher's continuation.
TEST_F(LuaHostTest, StartFailuresEndTheLaunchWithTheirReason) {
    struct Case {
        const char* szName;
        std::vector<std::pair<std::string, std::map<std::string, std::string>>> bundles;
        bool bManifest;
        const char* szReason;  // part of the failure reason
        const char* szLog;     // part of an error line
    };
    const Case kCases[] = {
        {"no manifest", {}, false, "manifest bundle unreadable", "Load Manifest bundle fail: android/lua64/lua64"},
        {"zero bundles launch at once, without Main", {}, true, "require \"Main\" failed", "Lua interface start-up failed"},
        {"a listed bundle is missing",
         {{"lua_main.bundle", {{"Main.lua", kMain}}}, {"lua_gone.bundle", {}}},
         true, "script bundle unreadable: lua_gone.bundle", "Load bundle fail: lua_gone.bundle"},
        {"error in Main", {{"lua_main.bundle", {{"Main.lua", "error('main broke')"}}}}, true, "main broke", "main broke"},
        {"error in Main.Init",
         {{"lua_main.bundle", {{"Main.lua", "Main = {Init = function() error('init broke') end}"}}}}, true, "init broke",
         "init broke"},
        {"error in Main.Start",
         {{"lua_main.bundle", {{"Main.lua", "Main = {Init = function() end, Start = function() error('start broke') end}"}}}},
         true, "Main.Start failed", "start broke"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        TestSupport::LogCapture log;
        m_nDone = m_nFailed = 0;
        m_strFail.clear();
        UIController::DestroyRoot();
        // Takes away the bundles of the previous case, after its root is gone. Without this, a
        // case could load a manifest or script left by the one before it.
        std::filesystem::remove_all(m_env.PackagePath() + "/assets/android");
        if (c.bManifest) WriteScripts(c.bundles);
        Start();
        EXPECT_TRUE(PumpUntil([&] { return m_nFailed > 0; }, 30));
        // The extra frames would reveal a second failure call or a late success after the first
        // failure.
        m_env.Frames(5);
        EXPECT_EQ(m_nFailed, 1);
        EXPECT_EQ(m_nDone, 0);
        EXPECT_NE(m_strFail.find(c.szReason), std::string::npos) << m_strFail;
        EXPECT_TRUE(log.Contains(c.szLog)) << c.szLog;
    }
}

// A missing Main.Init is logged and the launch goes on to Main.Start, unlike an Init that exists
// and throws, which ends the launch.
TEST_F(LuaHostTest, MissingMainInitIsOnlyLogged) {
    WriteScripts({{"lua_main.bundle", {{"Main.lua", "Main = {Start = function(n) Test.Note('start ' .. n) end}"}}}});
    TestSupport::LogCapture log;
    Start();
    ASSERT_TRUE(PumpUntil([&] { return m_nDone > 0 || m_nFailed > 0; }));
    EXPECT_EQ(m_nDone, 1);
    EXPECT_TRUE(log.Contains("lua function not exist: Main.Init"));
    EXPECT_EQ(Count("start 3"), 1);
}

// The shared-array bind is there for the scripts from their first line on; it takes no accessor
// but one the client made (scripts cannot make one).
TEST_F(LuaHostTest, TheLaunchGivesTheScriptsThePinFunction) {
    // The nil accessor returns without an error, so pcall gives true and nil; a plain table as
    // accessor raises one, so pcall gives false.
    WriteScripts({{"lua_main.bundle", {{"Main.lua", R"(
Test.Note("loaded " .. type(lua_safe_pin_bind))
Main = {}
function Main.Init()
  local t = {1, 2, 3}
  local ok, err = pcall(lua_safe_pin_bind, t, nil)
  Test.Note("nil accessor " .. tostring(ok) .. " " .. tostring(err))
  ok = pcall(lua_safe_pin_bind, t, {})
  Test.Note("other object " .. tostring(ok))
end
return Main
)"}}}});
    Start();
    ASSERT_TRUE(PumpUntil([&] { return m_nDone > 0 || m_nFailed > 0; }));
    EXPECT_EQ(m_nDone, 1) << m_strFail;
    EXPECT_EQ(g_notes, (std::vector<std::string>{"loaded function", "nil accessor true nil", "other object false"}));
}

// The launch's Lua interface step, through the entry object: the scripts start before the lobby
// world, and a re-login restart tears them down (OnApplicationQuit) and starts fresh ones.
TEST_F(LuaHostTest, TheLaunchStartsTheScriptsAndARestartStartsThemAgain) {
    WriteScripts({{"lua_main.bundle", {{"Main.lua", kMain}}}});
    Engine::GameInstance::ResetForTest();
    if (Engine::EngineLauncherRes::HasInstance()) Engine::EngineLauncherRes::Instance().Dispose();
    m_env.WritePackage("DecompressFile.ver", "");  // the first-run copy has nothing to bring
    auto* pLauncher = Platform::SceneObject::Create("EngineLauncher")->AddComponent<Engine::EngineLauncher>(
        std::string("AppVersion=1.0.4\nResVesion=7\n"));
    auto InLobby = [] {
        return Engine::GameInstance::HasInstance() && Engine::GameInstance::Instance().GetWorld() &&
               !Engine::EngineLauncherRes::Instance().IsLaunching();
    };
    ASSERT_TRUE(PumpUntil(InLobby));
    EXPECT_EQ(g_notes, (std::vector<std::string>{"init", "start 3", "cmd CmdStartLogin"})) << "scripts first, then the lobby world";
    pLauncher->ReStartUp(false, 3);
    // The old lobby may still satisfy InLobby right after the restart call, so the wait also asks
    // for the second "start 3".
    ASSERT_TRUE(PumpUntil([&] { return Count("start 3") == 2 && InLobby(); }));
    EXPECT_EQ(Count("quit"), 1) << "the first scripts ended before the second started";
    const auto itQuit = std::find(g_notes.begin(), g_notes.end(), "quit");
    // Guards the step back to the note before "quit". The step forward is covered by the wait
    // above, since the second scripts have already added their notes.
    ASSERT_NE(itQuit, g_notes.begin());
    EXPECT_EQ(*(itQuit - 1), "cmd CmdDestroyAll") << "the interface is told before its scripts end";
    EXPECT_EQ(*(itQuit + 1), "init");
    EXPECT_FALSE(Engine::EngineLauncherRes::Instance().LaunchFailed());
    Platform::SceneObject::DestroyImmediate(pLauncher->gameObject());
    Engine::GameInstance::ResetForTest();
    Engine::EngineLauncherRes::Instance().Dispose();
}

TEST(LuaLoader, BundleNamesDropTheirExtension) {
    struct Case { const char* szIn; const char* szOut; };
    // The extension starts at the last dot of the file name: "lua.ui.bundle" loses one part, and
    // the dot in the folder of "dir.x/name" does not count.
    const Case kCases[] = {{"lua_ui.bundle", "lua_ui"}, {"lua.ui.bundle", "lua.ui"}, {"plain", "plain"}, {"dir.x/name", "dir.x/name"}};
    for (const Case& c : kCases) EXPECT_EQ(Morvane::UI::LuaLoader::BundleNameOf(c.szIn), c.szOut) << c.szIn;
}

}  // namespace
