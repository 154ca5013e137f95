#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ILauncher.h"
#include "util/TSingleton.h"

#include "platform/engine/Routine.h"
#include "platform/uikit/StringSource.h"

namespace Platform { class Component; }

namespace Engine {

// What the package's version text asset says.
struct AppVersionInfo {
    std::string strAppVersion;   // "AppVersion" value; empty when absent
    int32_t nAppResVersion = 0;  // "ResVesion" value; 0 when absent or not a number
};

class EngineLauncherResUI;

// The launch: takes the client from a cold start (or a re-login restart) to the lobby world.
// After the preparation seven steps run, each started by the end of the one before: unpack the
// shipped resources, start the platform SDK (event 101), the login notice and maintenance
// window, the resource update (events 304-312), the model and sound manifests, the Lua
// interface, the interface texts; then AllStepDone and the done actions (the lobby world).
// The chain keeps the step it is in: an event that does not belong to that step, and every
// launch event once the steps are done, is ignored (a stray 304 must not re-run the manifests
// and the Lua start in the middle of a game). Main thread only.
class EngineLauncherRes : public Util::TSingleton<EngineLauncherRes>, public ILauncherVersion {
public:
    using DoneAction = std::function<void()>;
    using Action = std::function<void()>;

    enum class LaunchStep {
        Idle,          // no launch running (before the first, after the done step, after a failure)
        Decompress,    // 1: the first-run copy of the shipped resources
        InitSDK,       // 2: waits for event 101
        CheckWindows,  // 3: the login notice and the maintenance window
        UpdateRes,     // 4: waits for 304 or 307 (305, 306, 308, 309, 311, 312 show their windows)
        Manifests,     // 5
        LuaInterface,  // 6: waits for the scripts
        Languages,     // 7
    };

    void Init() override;
    void Dispose() override;

    // Preparation, then the steps. pHost (the entry object) runs the multi-frame steps; without
    // one the first-run copy never reports and the update check ends in its retry window.
    // A StartUp while a launch is still running adds its done action to the pending ones and
    // starts nothing (logged): a duplicate expansion-file reply must not start a second chain.
    void StartUp(Platform::Component* pHost, bool bReStartUp, DoneAction action);
    void CleanUp();           // before a restart: interface, world, resources, tables
    void InitUIBackstage();   // interface toolkit set-up and a fresh launch interface
    bool IsLaunching() const { return m_bLaunching; }
    LaunchStep Step() const { return m_bLaunching ? m_eStep : LaunchStep::Idle; }
    static const char* StepName(LaunchStep eStep);
    // The download window of an update offer is up and waits for the player's answer.
    bool IsOfferingDownload() const { return InStep(LaunchStep::UpdateRes) && m_bOfferingDownload; }
    // The update's failure window (after 308 or 312) is up and waits for retry or quit; what
    // failed, as one line for the player.
    bool IsShowingUpdateFailure() const { return InStep(LaunchStep::UpdateRes) && m_bShowingFailure; }
    const std::string& UpdateFailure() const { return m_strFailure; }
    // The first-run copy's failure window is up and waits for retry or quit; what it could not
    // copy, naming the file.
    bool IsShowingDecompressFailure() const { return InStep(LaunchStep::Decompress) && m_bShowingFailure; }
    const std::string& DecompressFailure() const { return m_strFailure; }
    // The login notice or the maintenance window of the SDK configuration is up, unanswered.
    bool IsShowingLoginNotice() const { return InStep(LaunchStep::CheckWindows) && m_bShowingLoginNotice; }
    bool IsShowingMaintenance() const { return InStep(LaunchStep::CheckWindows) && m_bShowingMaintenance; }
    // The player's answers: the notice's OK, the maintenance window's refresh (the configuration
    // is asked for again, and its answer decides what follows).
    void ConfirmLoginNotice();
    void RefreshMaintenance();

    // -- the steps --
    void StartStepByDecompressFile();   // 1
    void StartStepByInitSDK();          // 2
    void StartStepByCheckWindowsTip();  // 3
    void StartStepByUpdateRes();        // 4
    void OnUpdateResSuccess();          // 5, then 6
    // Step 6: the scripts start (UIController::LaunchStep) and then step 7 runs; a failure is
    // logged and retried (a fresh root) up to kLuaRetries times, 1 s apart, then the launch stops.
    void StartLuaInterface();
    void OnInitUILuaSuccess();          // 7, then the done step
    void OnLoadUILanguage();            // the language steps and the done step without the indicator
    void OnLoadUIXMLLanguage();
    void OnInitLuaLanguage();
    void AllStepDone();

    // -- launch event handlers (subscribed by Init) --
    void OnInitSDKComplete();                                     // 101
    void OnInitSDKFail();                                         // 102
    void OnNewVersionBigVersionUpdate();                          // 305
    void OnNewVersionCheckNone();                                 // 304
    void OnNewVersionCheckSuccess();                              // 307
    void OnNewVersionCheckFail();                                 // 308
    void OnNewVersionCheckUpdate(int nNewVersion, int nSize);     // 306
    void OnNewVersionPointDownSync(int64_t nDownSize, int64_t nAllSize);  // 309
    void OnNewVersionCompressSync();                              // 311
    void OnNewVersionCompressFail(int nErrorCode);                // 312

    // The download percentage of event 309: done / total in megabytes, clamped to 0..1, times
    // 100, rounded half to even; a total of 0 counts as one byte.
    static int DownloadPercent(int64_t nDownSize, int64_t nAllSize);
    // The content of the download window: the SDK's update text, the size line and, with an
    // award above 0, a blank line and the award line.
    static std::string DownloadWindowContent(const std::string& strUpdateContent, int nSize, int nAward);

    // -- the launch interface (forwarded; nothing without one) --
    EngineLauncherResUI* UI() const;
    void ShowSingleTipWindows(const std::string& strTitle, const std::string& strContent, const std::string& strBtnOK,
                              bool bHasClose, Action callbackOk, Action callbackClose, bool bTipWindowsHideAfterAction);
    void ShowDoubleTipWindows(const std::string& strTitle, const std::string& strContent, const std::string& strBtnOK,
                              const std::string& strBtnCancel, bool bHasClose, Action callbackOk, Action callbackCancel,
                              Action callbackClose, bool bTipWindowsHideAfterAction);
    void ShowMaintainWindows(const std::string& strContent, const std::string& strBeginTime, const std::string& strEndTime);
    void TipStepByKey(int nKey);
    void TipStepByFormatKey(int nKey, const std::string& strArg);
    void TipStep(const std::string& strText);
    void ShowUILoading();
    void HideUILoading();
    bool LaunchFailed() const { return m_bLaunchFailed; }  // the launch stopped on an error
    static constexpr int kLuaRetries = 3;

    // -- version text asset --
    // Parses the asset's text; no asset (nullopt) leaves both values as they are.
    void LoadAppVersion(const std::optional<std::string>& assetVersion);
    static AppVersionInfo ParseVersionText(std::string_view strText);
    const std::string& AppVersion() const override { return m_version.strAppVersion; }
    int32_t AppResVersion() const override { return m_version.nAppResVersion; }

private:
    friend class Util::TSingleton<EngineLauncherRes>;
    EngineLauncherRes() = default;

    void InitEnvironment(Platform::Component* pHost, bool bReStartUp, DoneAction action);
    void InitUI();
    void StartLoading();
    void OnAllStepDone();
    void SetStep(LaunchStep eStep);
    bool InStep(LaunchStep eStep) const { return m_bLaunching && m_eStep == eStep; }
    // The retry-or-quit window of a failed step (the first-run copy, the update): strFailure is
    // what failed, for the player; fnRetry runs the step's work again while that step is current.
    void ShowFailWindow(int nTipKey, std::string strFailure, void (*fnRetry)());
    void ShowUpdateFailWindow(std::string strFailure);
    void OnDecompressFail();

    std::weak_ptr<Platform::Component> m_wpHost;  // the entry object; may die before a step runs
    uint64_t m_nStepRoutine = 0;                  // routine of the step in flight on the host
    std::vector<DoneAction> m_lstActionDone;      // pending done actions, in the order added
    bool m_bLaunching = false;                    // StartUp ran and AllStepDone has not
    LaunchStep m_eStep = LaunchStep::Idle;        // meaningful only while m_bLaunching
    bool m_bOfferingDownload = false;             // the 306 window is up, unanswered
    bool m_bShowingFailure = false;               // the current step's failure window is up, unanswered
    std::string m_strFailure;                     // what the last failed copy or update (308/312) was about
    std::weak_ptr<Platform::Component> m_wpUI;    // the launch interface (an EngineLauncherResUI)
    Platform::UI::StringSource m_uiStrings;       // the interface texts installed by step 7
    bool m_bConfirmLoginBox = false;              // the login notice was confirmed in this launch
    bool m_bShowingLoginNotice = false;           // the login notice is up, unanswered
    bool m_bShowingMaintenance = false;           // the maintenance window is up, no refresh asked for
    AppVersionInfo m_version;
    int m_nLuaTries = 0;           // failed Lua interface starts in this launch
    bool m_bLaunchFailed = false;
    static Platform::Routine RetryLuaLater(std::weak_ptr<Platform::Component> wpHost);
    void OnLuaInterfaceFail(const std::string& strReason);
};

}  // namespace Engine
