/*
 * Drives the launch chain from start to lobby and checks which tip line, window and step each
 * situation gives. Most tests set up the launch environment (configuration, package files,
 * language), create the launcher, then pump frames until a window or the lobby appears. From there
 * they dispatch launch events or click buttons and read the result back from the interface, the
 * recorded activity calls, the log and the script notes. The set-up must precede the launcher's
 * creation, because the chain reads it as it runs. The last group drives the launch interface
 * directly, with no launcher behind it.
 */
#include "app/EngineLauncherRes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/EngineLauncher.h"
#include "app/EngineLauncherResUI.h"
#include "core/EventDefine.h"
#include "core/EventDispatcher.h"
#include "app/GameInstance.h"
#include "config/ConfigCSString.h"
#include "config/ConfigCameraEffect.h"
#include "config/ConfigDataGroup.h"
#include "config/ConfigUtils.h"
#include "core/LocalDataManager.h"
#include "platform/engine/Application.h"
#include "platform/engine/BundleWriter.h"
#include "platform/sdk/AndroidActivity.h"
#include "platform/uikit/GObject.h"
#include "platform/uikit/StringSource.h"
#include "platform/uikit/Timers.h"
#include "support/LaunchEnv.h"
#include "support/LogCapture.h"
#include "ui/SDKInterface.h"
#include "ui/UIInterface.h"

namespace {

using Engine::EngineLauncherRes;
using Engine::EventDefine;
using Step = Engine::EngineLauncherRes::LaunchStep;

// Sends an event with no arguments. The handlers run inside this call, so the tests check windows
// and tips right after it without pumping a frame.
void Dispatch(int nEvent) { Engine::EventDispatcher::GameWorld().DispatchEvent(nEvent); }

// A running total of the calls recorded so far. Tests that care about one action take the count
// before it and compare afterwards.
int Calls(const char* szMethod) { return static_cast<int>(Platform::AndroidActivity::Instance().CallsTo(szMethod).size()); }

// Each test gets its own environment through the env member. A test that calls neither helper
// launches with the environment's default configuration.
class LaunchChain : public ::testing::Test {
protected:
    // A device with a platform SDK whose configuration is strConfig.
    // 9999 (no platform SDK) skips the update check, which would otherwise go to the network.
    void WithConfig(const std::string& strConfig, int nPlatform = SDKInterface::PLATFORM_CODE_TARVIK) {
        env.SetSdkConfig(strConfig, nPlatform);
    }
    // The store window parks the chain in the update step: the application is below the minimum.
    void ParkInUpdateStep(const std::string& strExtraLoginBox = "") {
        // The extra text is spliced in after the last LoginBox value, so it must begin with a
        // comma, as in , "maintenanceAwardNum": "20". showLoginPop is "0" so that no login notice
        // opens first and takes the place of the store window.
        WithConfig(R"({"LoginBox": {"showLoginPop": "0", "forceVersion": "9.0.0")" + strExtraLoginBox +
                   R"(}, "Update": {"googleUrl": "https://store.example/morvane"},
                       "Messages": {"content": {"forceUpdate": "get the new app", "update": "new resources"}}})");
        env.CreateLauncher();
        // A failed ASSERT here leaves this helper but not the test that called it; the test body
        // carries on and reports its own failures too.
        ASSERT_TRUE(env.PumpUntil([&] { return env.WindowButtons() > 0; }));
        ASSERT_EQ(EngineLauncherRes::Instance().Step(), Step::UpdateRes);
    }
    // Returns the outcome instead of asserting it, so that a caller can wrap it in ASSERT_TRUE and
    // stop its own body when the lobby is not reached.
    bool UntilLobby() { return env.PumpUntil([&] { return env.InLobby(); }); }
    TestSupport::LaunchEnv env;
};

TEST_F(LaunchChain, PlainLaunchShowsTipOneThenFourAndNoWindow) {
    env.CreateLauncher();
    std::vector<std::string> tips;
    bool bWindow = false;
    // The condition doubles as a probe: it samples the tip line and the windows each time it is
    // evaluated, so something shown and replaced before the lobby is still recorded.
    ASSERT_TRUE(env.PumpUntil([&] {
        const std::string s = env.TipLine();
        // Empty lines are skipped and a repeat of the last tip is dropped, so the list holds
        // changes: K1, K1, K4 is stored as K1, K4.
        if (!s.empty() && (tips.empty() || tips.back() != s)) tips.push_back(s);
        // Once set, the flag stays set. The interface pointer is tested first because it is null
        // by the time the lobby is reached.
        bWindow = bWindow || env.WindowButtons() > 0 || (env.UI() && env.UI()->IsMaintainWindowShown());
        return env.InLobby();
    }));
    EXPECT_EQ(tips, (std::vector<std::string>{"K1", "K4"}));
    EXPECT_FALSE(bWindow);
    EXPECT_EQ(env.UI(), nullptr) << "the launch interface goes before the lobby world";
    // Scripts, their texts, then the lobby world.
    EXPECT_EQ(TestSupport::LaunchEnv::Notes(), (std::vector<std::string>{"init", "start", "lang en", "cmd CmdStartLogin"}));
}

// The preview stage's render pass is one of the toolkit's timers: once the launch has set the
// toolkit up, the program's frames tick them.
TEST_F(LaunchChain, TheToolkitsTimersTickWithTheFrames) {
    env.CreateLauncher();
    ASSERT_TRUE(UntilLobby());
    int nTicks = 0;
    // The address of this local is the timer's key; its value plays no part. Adding and removing
    // must use the same address.
    const int nOwner = 0;
    Platform::UI::Timers::inst().AddUpdate(&nOwner, [&] { ++nTicks; });
    // EXPECT rather than ASSERT, so that the removal below runs even on failure. Otherwise the
    // timer would keep a callback that refers to locals of a finished test.
    EXPECT_TRUE(env.PumpUntil([&] { return nTicks >= 2; })) << "the toolkit's timers never ran";
    Platform::UI::Timers::inst().Remove(&nOwner);
}

TEST_F(LaunchChain, StoreWindowOpensTheStoreAndStays) {
    ParkInUpdateStep();
    EXPECT_EQ(env.WindowTitle(), "K101");
    EXPECT_EQ(env.WindowContent(), "get the new app");
    EXPECT_EQ(env.WindowButtons(), 1);
    EXPECT_TRUE(env.WindowHasClose());
    EXPECT_EQ(env.TipLine(), "");
    // Two clicks, because one would not show whether the window still answers after its action has
    // run.
    env.ClickOk();
    env.ClickOk();
    const auto calls = Platform::AndroidActivity::Instance().CallsTo("JumpToAppStore");
    ASSERT_EQ(calls.size(), 2u) << "the window stays and its button works again";
    EXPECT_EQ(*calls[0].args[0].String(), "https://store.example/morvane");
    EXPECT_EQ(env.WindowButtons(), 1);
    EXPECT_FALSE(Platform::Application::IsQuitRequested());
    // For this window the close button means quit, unlike the login notice, where closing counts
    // as confirming.
    env.ClickClose();
    EXPECT_TRUE(Platform::Application::IsQuitRequested());
}

TEST_F(LaunchChain, UpdateEventsShowTheirWindowsAndTips) {
    ParkInUpdateStep();
    auto& d = Engine::EventDispatcher::GameWorld();

    // The second argument is the download size in bytes. 3145728 is 3 * 1048576, which the window
    // shows as "K106 3" under the configured update message.
    d.DispatchEvent(EventDefine::STR_NEW_VERSION_CHECK_UPDATE, 1008, 3145728);
    EXPECT_EQ(env.WindowTitle(), "K101");
    EXPECT_EQ(env.WindowContent(), "new resources\nK106 3");
    EXPECT_EQ(env.WindowButtons(), 2);
    EXPECT_FALSE(env.WindowHasClose());
    EXPECT_FALSE(env.LoadingShown());

    // Done and total are passed as 64-bit values. 52428800 is half of 104857600, hence "K6 50".
    d.DispatchEvent(EventDefine::STR_NEW_VERSION_POINT_DOWN_SYNC, int64_t{52428800}, int64_t{104857600});
    EXPECT_EQ(env.TipLine(), "K6 50");
    Dispatch(EventDefine::STR_NEW_VERSION_COMPRESS_SYNC);
    EXPECT_EQ(env.TipLine(), "K7");

    {
        // The capture lives in its own block, so this check sees the lines of this one event and
        // the next block starts with an empty log.
        TestSupport::LogCapture log;
        d.DispatchEvent(EventDefine::STR_NEW_VERSION_COMPRESS_FAIL, -3);
        EXPECT_TRUE(log.Contains("EngineLauncherRes: Compress Resource Fail By Code -3"));
    }
    // The failure code goes both to the log and to the tip line, while the window shows the
    // general retry text K105.
    EXPECT_EQ(env.TipLine(), "K8 -3");
    EXPECT_EQ(env.WindowContent(), "K105");
    EXPECT_EQ(env.WindowButtons(), 2);

    {
        TestSupport::LogCapture log;
        Dispatch(EventDefine::STR_NEW_VERSION_CHECK_FAIL);
        EXPECT_TRUE(log.Contains("EngineLauncherRes: Update Resource Fail"));
    }
    EXPECT_EQ(env.WindowTitle(), "K101");
    EXPECT_EQ(env.WindowContent(), "K105");
    // OK checks again: the application is still too old, so the store window comes back.
    env.ClickOk();
    // No frame is pumped after the click: the renewed check and the window it opens both happen
    // inside the click itself.
    EXPECT_EQ(env.WindowContent(), "get the new app");
    EXPECT_EQ(EngineLauncherRes::Instance().Step(), Step::UpdateRes);

    // Quit in the retry window quits.
    Dispatch(EventDefine::STR_NEW_VERSION_CHECK_FAIL);
    // The failure had to be dispatched again first, since OK had replaced the retry window with
    // the store window, which has a single button.
    env.ClickCancel();
    EXPECT_TRUE(Platform::Application::IsQuitRequested());
}

TEST_F(LaunchChain, OfferOfNothingIsAFailedCheck) {
    ParkInUpdateStep();
    // A size of zero bytes is handled like a failed check and gives the two-button retry window.
    Engine::EventDispatcher::GameWorld().DispatchEvent(EventDefine::STR_NEW_VERSION_CHECK_UPDATE, 1008, 0);
    EXPECT_EQ(env.WindowContent(), "K105") << "the retry window, not a wait for ever";
    EXPECT_EQ(env.WindowButtons(), 2);
}

TEST_F(LaunchChain, DownloadWindowWithAward) {
    ParkInUpdateStep(R"(, "maintenanceAwardNum": "20")");
    Engine::EventDispatcher::GameWorld().DispatchEvent(EventDefine::STR_NEW_VERSION_CHECK_UPDATE, 1008, 3145728);
    // The award adds a blank line and its own text after the size. Without maintenanceAwardNum the
    // message ends at "K106 3", as in the test of the update events.
    EXPECT_EQ(env.WindowContent(), "new resources\nK106 3\n\nK112 20");
    // Quit refuses the download.
    env.ClickCancel();
    EXPECT_TRUE(Platform::Application::IsQuitRequested());
    // Shows that this is the download window and not the store window the test was parked in.
    EXPECT_EQ(Calls("JumpToAppStore"), 0);
}

TEST(LaunchChainPercent, DownloadPercentages) {
    struct Case { int64_t nDone, nAll; int nPercent; };
    // The result stays within 0 to 100: 200 of 100 gives 100 and -5 of 100 gives 0. With a total
    // of zero, something done counts as 100 and nothing done as 0, so there is no division by
    // zero. 1048576 of 8388608 is 12.5, where rounding halves up would give 13.
    const Case kCases[] = {{52428800, 104857600, 50}, {1, 0, 100}, {0, 0, 0},        {104857600, 104857600, 100},
                           {200, 100, 100},           {-5, 100, 0}, {1048576, 8388608, 12} /* 12.5: halves to even */};
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.nDone) + " of " + std::to_string(c.nAll));
        EXPECT_EQ(EngineLauncherRes::DownloadPercent(c.nDone, c.nAll), c.nPercent);
    }
}

TEST_F(LaunchChain, EventsOfAnotherStepAndAfterTheEndAreIgnored) {
    // GetPlatform calls stand in for runs of the check: if a stray event started it again, this
    // count would rise.
    ParkInUpdateStep();
    // A stray 101 in the update step must not run the notices and the check again.
    const int nChecks = Calls("GetPlatform");
    Dispatch(EventDefine::STR_SDK_LOGIN_INIT_SDK_COMPLETE);
    Dispatch(EventDefine::STR_SDK_LOGIN_INIT_SDK_FAIL);
    EXPECT_EQ(EngineLauncherRes::Instance().Step(), Step::UpdateRes);
    EXPECT_EQ(env.WindowContent(), "get the new app");
    EXPECT_EQ(Calls("GetPlatform"), nChecks);

    // 304 moves the chain on; then it ends in the lobby.
    Dispatch(EventDefine::STR_NEW_VERSION_CHECK_NONE);
    ASSERT_TRUE(UntilLobby());
    // The scripts must have started once in spite of the stray events. The same count is checked
    // again after the second round below.
    EXPECT_EQ(TestSupport::LaunchEnv::NoteCount("start"), 1);

    // After the end no launch event re-runs a step.
    TestSupport::LogCapture log;
    auto& d = Engine::EventDispatcher::GameWorld();
    // These go by number and carry no arguments. The three events that do carry some are
    // dispatched one by one below.
    for (int nEvent : {101, 102, 304, 305, 307, 308, 311}) Dispatch(nEvent);
    d.DispatchEvent(EventDefine::STR_NEW_VERSION_CHECK_UPDATE, 1008, 100);
    d.DispatchEvent(EventDefine::STR_NEW_VERSION_POINT_DOWN_SYNC, int64_t{1}, int64_t{2});
    d.DispatchEvent(EventDefine::STR_NEW_VERSION_COMPRESS_FAIL, -1);
    // Gives a step that was merely scheduled by one of the events the frames it would need to show
    // itself. The log was opened after the lobby was reached, so the launch's own step lines are
    // not in it.
    env.Frames(30);
    EXPECT_FALSE(log.Contains("launch step"));
    EXPECT_EQ(TestSupport::LaunchEnv::NoteCount("start"), 1);
    EXPECT_EQ(TestSupport::LaunchEnv::NoteCount("lang en"), 1);
    EXPECT_FALSE(EngineLauncherRes::Instance().IsLaunching());
    EXPECT_TRUE(env.InLobby());
}

TEST_F(LaunchChain, LoginNoticeComesBeforeMaintenanceAndRefreshReloadsTheConfiguration) {
    // Both the notice and the maintenance are in force, over a period wide enough that the
    // device's clock does not matter. This makes their order visible.
    WithConfig(R"({"LoginBox": {"showLoginPop": "1", "startTime": "2000-01-01 00:00:00", "endTime": "2099-01-01 00:00:00",
                                "facebookUrl": "https://fans.example/morvane"},
                   "Update": {"isMaintain": {"state": "1", "startAt": "2000-01-01 00:00:00", "endAt": "2099-01-01 00:00:00"}},
                   "Messages": {"content": {"login": "hello players", "maintain": "down for a while"}}})");
    env.CreateLauncher();
    ASSERT_TRUE(env.PumpUntil([&] { return env.WindowButtons() > 0; }));
    EXPECT_EQ(env.WindowTitle(), "K111");
    EXPECT_EQ(env.WindowContent(), "hello players");
    EXPECT_EQ(env.WindowButtons(), 1);
    EXPECT_TRUE(env.WindowHasClose());
    // The two windows come one after the other: maintenance waits until the notice has been
    // confirmed.
    EXPECT_FALSE(env.UI()->IsMaintainWindowShown());
    EXPECT_FALSE(env.LoadingShown());

    env.ClickOk();
    EXPECT_EQ(env.WindowButtons(), 0) << "the notice hides after its button";
    ASSERT_TRUE(env.UI()->IsMaintainWindowShown());
    auto pMaintain = env.UI()->View()->GetChild<Platform::UI::GComponent>("maintainWindow");
    EXPECT_EQ(pMaintain->GetChild<Platform::UI::GTextField>("title")->text(), "K108");
    // A missing text node yields an empty string, so the comparison fails instead of a null
    // pointer being followed.
    EXPECT_EQ(pMaintain->GetChildByPath("content.content") ? std::dynamic_pointer_cast<Platform::UI::GTextField>(
                                                                  pMaintain->GetChildByPath("content.content"))->text()
                                                            : "",
              "down for a while");
    EXPECT_EQ(pMaintain->GetChild<Platform::UI::GButton>("btnOk")->title(), "K110");
    EXPECT_EQ(pMaintain->GetChild<Platform::UI::GButton>("btnFacebook")->title(), "K113");

    // Refresh reloads the configuration; maintenance is still on, so its window stays the answer
    // and the confirmed notice is not asked again.
    const int nLoads = Calls("SDKLoadConfig");
    pMaintain->GetChild("btnOk")->InvokeClick();
    EXPECT_EQ(Calls("SDKLoadConfig"), nLoads + 1);
    // The frames leave time for a second notice to appear if the refresh had forgotten the
    // confirmation.
    env.Frames(20);
    EXPECT_EQ(env.WindowButtons(), 0);
    EXPECT_EQ(EngineLauncherRes::Instance().Step(), Step::CheckWindows);
    pMaintain->GetChild("btnClose")->InvokeClick();
    EXPECT_TRUE(Platform::Application::IsQuitRequested());
}

TEST_F(LaunchChain, RestartShowsTheLoginNoticeAgain) {
    // No start or end time is given and the notice still shows, so absent dates set no limit. No
    // version event is dispatched in this test, so the platform code differs from the helper's
    // default to let the chain reach the lobby unaided.
    WithConfig(R"({"LoginBox": {"showLoginPop": "1"}, "Messages": {"content": {"login": "hello players"}}})",
               SDKInterface::PLATFORM_CODE_GENERAL);
    Engine::EngineLauncher* pLauncher = env.CreateLauncher();
    ASSERT_TRUE(env.PumpUntil([&] { return env.WindowButtons() > 0; }));
    env.ClickClose();  // the close button confirms as well
    ASSERT_TRUE(UntilLobby());
    // The same launcher runs the chain again. A confirmation holds for one launch, in contrast to
    // the refresh in the maintenance test, which keeps it.
    pLauncher->ReStartUp(true, 0);
    ASSERT_TRUE(env.PumpUntil([&] { return env.WindowButtons() > 0; })) << "the notice is in force: asked again";
    EXPECT_EQ(env.WindowTitle(), "K111");
    env.ClickOk();
    EXPECT_TRUE(UntilLobby());
}

TEST_F(LaunchChain, FailedUnpackOffersARetry) {
    // The list names a directory and a file that has not been written to the package, which makes
    // the unpack step fail.
    env.Resources().WritePackage("DecompressFile.ver", "dir,mapmask\nfile,mapmask/gone.mask\n");
    TestSupport::LogCapture log;
    env.CreateLauncher();
    ASSERT_TRUE(env.PumpUntil([&] { return env.WindowButtons() > 0; }));
    EXPECT_TRUE(log.Contains("EngineLauncherRes: Decompress File Fail"));
    EXPECT_EQ(env.TipLine(), "K3");
    EXPECT_EQ(env.WindowContent(), "K3");
    EXPECT_EQ(env.WindowButtons(), 2);
    // The chain stays in the failed step, so OK repeats the unpacking rather than starting the
    // launch over.
    EXPECT_EQ(EngineLauncherRes::Instance().Step(), Step::Decompress);
    // The missing file arrives (a store repair, say): the retry goes on to the lobby.
    env.Resources().WritePackage("mapmask/gone.mask", "mask");
    env.ClickOk();
    ASSERT_TRUE(UntilLobby());
    // Reading the file back from the update directory proves that the retry unpacked it and did
    // not merely skip the step.
    EXPECT_EQ(env.Resources().ReadUpdate("mapmask/gone.mask"), "mask");
}

TEST(LaunchChainLanguage, InterfaceTextsOfTheChosenLanguage) {
    struct Case { const char* szLanguage; bool bBundle; };
    const Case kCases[] = {{"zh-Hans", false}, {"en", true}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szLanguage);
        // A fresh environment for each language, so that nothing loaded for the first case can
        // satisfy the second.
        TestSupport::LaunchEnv local;
        local.SetSdkProfile("{}");
        // The English bundle and the manifest naming it are written in both cases. The absence of
        // a text source for zh-Hans is therefore due to the language and not to a missing file.
        Platform::BundleWriter lang("uilang/en.ui");
        lang.AddText("en", R"(<resources language="en"><string name="btnOk">OK</string></resources>)");
        local.Resources().WritePackageBundle("android/ui/uilang/en.ui", lang);
        Platform::BundleWriter manifest("ui");
        manifest.AddManifest({{"uilang/en.ui", {}}});
        local.Resources().WritePackageBundle("android/ui/ui", manifest);
        Engine::GameInstance::Instance().SetLanguage(c.szLanguage);
        local.CreateLauncher();
        ASSERT_TRUE(local.PumpUntil([&] { return local.InLobby(); }));
        const Platform::UI::StringSource* pSource = Platform::UI::StringSource::Current();
        if (!c.bBundle) {
            EXPECT_EQ(pSource, nullptr);
        } else {
            ASSERT_NE(pSource, nullptr);
            EXPECT_EQ(pSource->language(), "en");
            EXPECT_EQ(pSource->GetOr("btnOk", ""), "OK");
        }
        EXPECT_EQ(TestSupport::LaunchEnv::NoteCount(std::string("lang ") + c.szLanguage), 1);
    }
}

// The scripts change the language, then sign in again: the restart drops every table and the
// curves made from them, so that texts come in the new language and updated files are read.
TEST(LaunchChainLanguage, ARestartReadsTheTablesAgainInTheLanguageChosenMeanwhile) {
    TestSupport::LaunchEnv env;
    Engine::ConfigDataGroupBase::SetLanguageSource(nullptr);  // the loader asks the game instance
    Config::ConfigCSString texts;
    // The rows cover the keys the launch texts use, with V in place of the default table's K. "V1"
    // instead of "K1" thus tells which table a text came from.
    for (int nKey : {1, 2, 3, 4, 5, 6, 7, 8, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113}) {
        Config::ConfigCSStringUnit row;
        row.Id = nKey;
        row.Text = std::string("V").append(std::to_string(nKey));
        texts.Data().Set(nKey, row);
    }
    env.Texts().Put("Configs/vi/ConfigCSString.bin", texts.ToBytes());
    // Each call overwrites the same table file, which stands for an update arriving while the
    // program runs.
    auto PutCurve = [&](const char* szData) {
        Config::ConfigCameraEffect curves;
        Config::ConfigCameraEffectUnit row;
        row.Id = 10000002;
        row.Data = szData;
        curves.Data().Set(row.Id, row);
        env.Texts().Put("Configs/ConfigCameraEffect.bin", curves.ToBytes());
    };
    // Reads the first point's field of view, the second number of the data: "200,35" gives 35. A
    // missing or empty curve gives -1, which matches neither expected value.
    auto CurveDegrees = [] {
        auto pCurve = Engine::ConfigUtils::GetFieldOfViewList(10000002);
        return pCurve && !pCurve->empty() ? pCurve->front().fFieldOfView : -1.f;
    };
    PutCurve("200,35");
    Engine::GameInstance::Instance().SetLanguage("zh-Hans");
    env.CreateLauncher();
    ASSERT_TRUE(env.PumpUntil([&] { return env.InLobby(); }));
    EXPECT_EQ(Engine::ConfigUtils::GetCSStringByKey(1), "K1");
    EXPECT_FLOAT_EQ(CurveDegrees(), 35.f);

    PutCurve("200,50");  // an updated table file
    Morvane::UI::UIInterface::SyncLanguage("vi");
    EXPECT_EQ(Engine::ConfigUtils::GetCSStringByKey(1), "K1") << "loaded tables keep their language until the restart";
    // The file already says 50, but the curve made from the earlier table is still in use.
    EXPECT_FLOAT_EQ(CurveDegrees(), 35.f);
    Morvane::UI::UIInterface::ReLoginGame(true, 0);
    ASSERT_TRUE(env.PumpUntil([&] { return env.InLobby(); }));
    EXPECT_EQ(Engine::ConfigUtils::GetCSStringByKey(1), "V1");
    // A single read shows that the language change alone did not load the table and that the
    // restart did not load it twice.
    EXPECT_EQ(env.Texts().Reads("Configs/vi/ConfigCSString.bin"), 1);
    EXPECT_FLOAT_EQ(CurveDegrees(), 50.f);
}

// -- the launch interface itself -----------------------------------------------------------------

class LaunchUI : public ::testing::Test {
protected:
    void SetUp() override {
        pUI = Engine::EngineLauncherResUI::Init();
        ASSERT_NE(pUI, nullptr);
    }
    // Runs before env is destroyed, so the interface goes while its environment still exists. It
    // also runs when SetUp has failed, hence the null check.
    void TearDown() override {
        if (pUI) pUI->Dispose();
    }
    TestSupport::LaunchEnv env;
    Engine::EngineLauncherResUI* pUI = nullptr;
};

TEST_F(LaunchUI, ActionThatHidesRunsOnceCloseRunsItsCallbackOnce) {
    int nOk = 0, nClose = 0;
    // The last argument chooses whether the window hides after its action. With true, the second
    // OK click finds nothing to run and nOk stays 1.
    pUI->ShowSingleTipWindows("t", "c", "ok", true, [&] { ++nOk; }, [&] { ++nClose; }, true);
    pUI->OnClickTipOk();
    pUI->OnClickTipOk();
    EXPECT_EQ(nOk, 1);
    EXPECT_FALSE(pUI->IsTipWindowShown());

    pUI->ShowSingleTipWindows("t", "c", "ok", true, [&] { ++nOk; }, [&] { ++nClose; }, true);
    pUI->OnClickTipClose();
    EXPECT_FALSE(pUI->IsTipWindowShown());
    pUI->ShowSingleTipWindows("t", "c", "ok", true, nullptr, nullptr, true);  // shown again, nothing stored
    pUI->OnClickTipClose();
    EXPECT_EQ(nClose, 1) << "a second close only hides";

    int nCancel = 0;
    // With false the window stays and keeps its callback, so two clicks count twice.
    pUI->ShowDoubleTipWindows("t", "c", "ok", "no", false, [&] { ++nOk; }, [&] { ++nCancel; }, nullptr, false);
    pUI->OnClickTipCancel();
    pUI->OnClickTipCancel();
    EXPECT_EQ(nCancel, 2) << "without hide-after-action the button works again";
    EXPECT_TRUE(pUI->IsTipWindowShown());
}

TEST_F(LaunchUI, MessageIsCentredInItsContainer) {
    auto pBox = pUI->View()->GetChildByPath("tipWindow.content");
    auto pText = pUI->View()->GetChildByPath("tipWindow.content.content");
    ASSERT_TRUE(pBox && pText);
    // Sizes are set before showing, because the text is placed while the window is being shown.
    // The 60 high text in the 180 high box lands at (180 - 60) / 2 = 60.
    pBox->SetSize(500, 180);
    pText->SetSize(500, 60);
    pUI->ShowSingleTipWindows("t", "short", "ok", false, nullptr, nullptr, true);
    EXPECT_FLOAT_EQ(pText->y(), 60.f);
    // Centring would give (180 - 400) / 2 = -110 and cut off the beginning, so a text taller than
    // its box starts at 0.
    pText->SetSize(500, 400);
    pUI->ShowSingleTipWindows("t", "tall", "ok", false, nullptr, nullptr, true);
    EXPECT_FLOAT_EQ(pText->y(), 0.f);
}

TEST(LaunchUIRemain, CountdownText) {
    const int64_t s = SDKInterface::TICKS_PER_SECOND;
    const int64_t nNow = 1000 * SDKInterface::TICKS_PER_DAY;
    // The span is 26 h 3 min 4 s. The full day is dropped and the hours wrap, which leaves
    // 02:03:04. An end equal to now or already past gives zeros, not a negative time.
    EXPECT_EQ(Engine::EngineLauncherResUI::FormatRemain(nNow + ((26 * 60 + 3) * 60 + 4) * s, nNow), "02:03:04");
    EXPECT_EQ(Engine::EngineLauncherResUI::FormatRemain(nNow, nNow), "00:00:00");
    EXPECT_EQ(Engine::EngineLauncherResUI::FormatRemain(nNow - s, nNow), "00:00:00");
}

// Shown again with an end that does not parse: the countdown of the earlier showing stops, so
// it neither refreshes the time nor asks for the configuration again.
TEST_F(LaunchUI, AnUnparsedEndStopsTheEarlierCountdown) {
    auto pTime = std::dynamic_pointer_cast<Platform::UI::GTextField>(pUI->View()->GetChildByPath("maintainWindow.time"));
    ASSERT_NE(pTime, nullptr);
    pUI->ShowMaintainWindows("m", "", "2099-01-01 00:00:00");
    // Makes sure there is a running countdown to stop; without it the check after the second
    // showing would prove nothing.
    ASSERT_TRUE(pUI->IsMaintainCountdownRunning());
    pUI->ShowMaintainWindows("m", "", "not a time");
    EXPECT_FALSE(pUI->IsMaintainCountdownRunning());
    EXPECT_EQ(pTime->text(), "K109 00:00:00");
    const int nLoads = Calls("SDKLoadConfig");
    // Enough frames for a countdown left running to refresh the text or reload the configuration.
    env.Frames(120);
    EXPECT_EQ(Calls("SDKLoadConfig"), nLoads);
    EXPECT_EQ(pTime->text(), "K109 00:00:00");
}

TEST_F(LaunchUI, MaintenanceOverRefreshesOnTheNextCheck) {
    auto pTime = std::dynamic_pointer_cast<Platform::UI::GTextField>(pUI->View()->GetChildByPath("maintainWindow.time"));
    ASSERT_NE(pTime, nullptr);
    // An end that does not parse: no countdown, and no refresh ever.
    pUI->ShowMaintainWindows("m", "", "not a time");
    EXPECT_EQ(pTime->text(), "K109 00:00:00");
    const int nLoads = Calls("SDKLoadConfig");
    env.Frames(120);
    EXPECT_EQ(Calls("SDKLoadConfig"), nLoads);
    // An end already past: the next 1-second check refreshes, once.
    pUI->ShowMaintainWindows("m", "", "2001-01-01 00:00:00");
    EXPECT_EQ(pTime->text(), "K109 00:00:00");
    // The refresh comes from the timer and not from the showing itself, so frames must be pumped
    // for it. The further frames below then show that it is not repeated.
    EXPECT_TRUE(env.PumpUntil([&] { return Calls("SDKLoadConfig") > nLoads; }));
    env.Frames(120);
    EXPECT_EQ(Calls("SDKLoadConfig"), nLoads + 1);
}

}  // namespace
