/*
 * Runs the launch as a chain of seven steps, from unpacking shipped resources to loading the
 * interface texts, and then calls the collected done actions. StartUp prepares the surroundings
 * and enters step 1; later steps are entered directly, or from a callback, a game-world event or a
 * button of the launch windows. m_eStep is the state they share: handlers compare it through
 * InStep, so that a late reply cannot move a chain that has gone on. The event-driven steps need
 * the listeners that Init registers and Dispose removes. Unpacking and updating offer a retry in a
 * window, while the Lua interface retries on a timer.
 */
#include "app/EngineLauncherRes.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "app/EngineLauncher.h"
#include "app/EngineLauncherResUI.h"
#include "util/EngineLogger.h"
#include "core/EventDefine.h"
#include "core/RunReport.h"
#include "core/EventDispatcher.h"
#include "app/GameInstance.h"
#include "platform/engine/AssetBundle.h"
#include "platform/engine/Debug.h"
#include "platform/engine/Asset.h"
#include "platform/uikit/GRoot.h"
#include "platform/uikit/StageEngine.h"
#include "platform/engine/Component.h"
#include "platform/engine/SceneObject.h"
#include "platform/uikit/UIPackage.h"
#include "config/ConfigDataGroup.h"
#include "config/ConfigUtils.h"
#include "resources/ModelLoad.h"
#include "resources/ModelManager.h"
#include "resources/SoundManager.h"
#include "resources/VersionManager.h"
#include "ui/SDKInterface.h"
#include "util/SystemAdapter.h"
#include "util/Utils.h"
#include "ui/UIHelper.h"
#include "ui/UIClient.h"
#include "ui/UIController.h"
#include "ui/UIGLoader.h"

namespace Engine {


void EngineLauncherRes::StartLuaInterface() {
    ShowUILoading();
    if (Morvane::UI::UIController::Instance() && Morvane::UI::UIClient::Instance().IsInitialized()) {
        // A launch without a restart before it (a late expansion-file reply) finds the scripts
        // running: loading their bundles again would fail, and they need no second start.
        OnInitUILuaSuccess();
        return;
    }
    // Both actions reach this object through the singleton and ask HasInstance first, so a reply
    // that comes after the object is gone does nothing. Success also has to find the chain still
    // in step 6; the failure path makes that test inside OnLuaInterfaceFail.
    Morvane::UI::UIController::LaunchStep(
        [] {
            if (HasInstance() && Instance().InStep(LaunchStep::LuaInterface)) Instance().OnInitUILuaSuccess();
        },
        [](const std::string& strReason) {
            if (HasInstance()) Instance().OnLuaInterfaceFail(strReason);
        });
}

void EngineLauncherRes::OnLuaInterfaceFail(const std::string& strReason) {
    if (!InStep(LaunchStep::LuaInterface)) return;
    // Counts the failures of one launch: StartUp sets it to 0, and a retry, which goes through
    // StartLuaInterface, does not. If kLuaRetries were 2, failures 1 and 2 would schedule a retry
    // and failure 3 would end the launch.
    ++m_nLuaTries;
    auto pHost = m_wpHost.lock();
    if (m_nLuaTries <= kLuaRetries && pHost) {
        MLOG_ERROR_FMT("launch: the Lua interface did not start ({0}); retry {1} of {2}", strReason, m_nLuaTries, kLuaRetries);
        // Later, never from inside the failing host's own callback: the retry replaces that host.
        m_nStepRoutine = pHost->StartRoutine(RetryLuaLater(m_wpHost));
        // An id of 0 stands for no routine. Falling through then ends the launch instead of
        // leaving it to wait for a retry that will not come.
        if (m_nStepRoutine != 0) return;
    }
    MLOG_ERROR_FMT("launch failed: the Lua interface cannot start ({0})", strReason);
    // Giving up has to undo what StartUp and StartLoading set, because AllStepDone will not run.
    // With m_bLaunching left true, a later StartUp would only join this dead launch. The done
    // actions are dropped uncalled, and m_bLaunchFailed stays set until the next StartUp.
    m_bLaunching = false;
    m_eStep = LaunchStep::Idle;
    m_bLaunchFailed = true;
    m_lstActionDone.clear();
    Util::SystemAdapter::EnableHighLoadingMode(false);
}

// Nothing checked before the wait still holds after it, so the host is passed as a weak pointer
// and the singleton is fetched again afterwards. A launch that was ended in the meantime is not
// revived.
Platform::Routine EngineLauncherRes::RetryLuaLater(std::weak_ptr<Platform::Component> wpHost) {
    co_await Platform::WaitSeconds{1.0f};
    if (wpHost.expired() || !HasInstance()) co_return;
    EngineLauncherRes& self = Instance();
    // This routine is about to end, so its id is forgotten first; otherwise Dispose or CleanUp
    // would later stop a routine by a stale id.
    self.m_nStepRoutine = 0;
    if (!self.m_bLaunching) co_return;
    Morvane::UI::UIController::DestroyRoot();
    self.StartLuaInterface();
}

// Reads key=value lines, skips unknown keys and lets a later line for the same key win. Keys are
// compared untrimmed, so "AppVersion =1.2" is not recognised. Carriage returns are removed
// beforehand, which keeps them out of the values of a text with Windows line ends.
AppVersionInfo EngineLauncherRes::ParseVersionText(std::string_view strText) {
    AppVersionInfo info;
    std::string strClean;
    strClean.reserve(strText.size());
    for (char c : strText)
        if (c != '\r') strClean.push_back(c);
    std::string_view strAll = strClean;
    size_t nPos = 0;
    while (nPos <= strAll.size()) {
        size_t nLineEnd = strAll.find('\n', nPos);
        if (nLineEnd == std::string_view::npos) nLineEnd = strAll.size();
        std::string_view strLine = strAll.substr(nPos, nLineEnd - nPos);
        // For a last line without a newline nLineEnd is the size of the text, so nPos becomes size
        // + 1 and the loop ends. An empty text still gets one pass, over an empty line that is
        // skipped for want of an equals sign.
        nPos = nLineEnd + 1;
        const size_t nEq = strLine.find('=');
        if (nEq == std::string_view::npos) continue;  // fewer than two pieces
        std::string_view strKey = strLine.substr(0, nEq);
        std::string_view strRest = strLine.substr(nEq + 1);
        // The value stops at a second equals sign: "AppVersion=1.2=x" gives "1.2". Without one,
        // find returns npos and substr takes the whole rest.
        std::string_view strValue = strRest.substr(0, strRest.find('='));
        if (strKey == "AppVersion") {
            info.strAppVersion = std::string(strValue);
        } else if (strKey == "ResVesion") {
            info.nAppResVersion = Util::Utils::GetInt(strValue);
        }
    }
    return info;
}

// With no asset the present version is kept. With one, the whole record is replaced, so a key that
// the text lacks falls back to the default of AppVersionInfo rather than to its earlier value.
void EngineLauncherRes::LoadAppVersion(const std::optional<std::string>& assetVersion) {
    if (!assetVersion) return;
    m_version = ParseVersionText(*assetVersion);
}

// -- life cycle --------------------------------------------------------------------------------

namespace {

// The listeners' identity: this object and the event id.
template <class... A, class F>
Delegate<void(A...)> Listener(EngineLauncherRes* pSelf, int nEvent, F fn) {
    return Act<A...>::Keyed(pSelf, static_cast<uint64_t>(nEvent), std::move(fn));
}

}  // namespace

// The listeners capture this as a bare pointer and would dangle if they outlived the object. An
// event added here therefore needs its counterpart in Dispose, with the same id and argument
// types.
void EngineLauncherRes::Init() {
    ILauncherVersion::Install(this);
    EventDispatcher& d = EventDispatcher::GameWorld();
    d.Regist(EventDefine::STR_SDK_LOGIN_INIT_SDK_COMPLETE,
             Listener<>(this, EventDefine::STR_SDK_LOGIN_INIT_SDK_COMPLETE, [this] { OnInitSDKComplete(); }));
    d.Regist(EventDefine::STR_SDK_LOGIN_INIT_SDK_FAIL, Listener<>(this, EventDefine::STR_SDK_LOGIN_INIT_SDK_FAIL, [this] { OnInitSDKFail(); }));
    d.Regist(EventDefine::STR_NEW_VERSION_BIG_VERSION_UPDATE,
             Listener<>(this, EventDefine::STR_NEW_VERSION_BIG_VERSION_UPDATE, [this] { OnNewVersionBigVersionUpdate(); }));
    d.Regist(EventDefine::STR_NEW_VERSION_CHECK_NONE, Listener<>(this, EventDefine::STR_NEW_VERSION_CHECK_NONE, [this] { OnNewVersionCheckNone(); }));
    d.Regist(EventDefine::STR_NEW_VERSION_CHECK_SUCCESS,
             Listener<>(this, EventDefine::STR_NEW_VERSION_CHECK_SUCCESS, [this] { OnNewVersionCheckSuccess(); }));
    d.Regist(EventDefine::STR_NEW_VERSION_CHECK_FAIL, Listener<>(this, EventDefine::STR_NEW_VERSION_CHECK_FAIL, [this] { OnNewVersionCheckFail(); }));
    d.Regist(EventDefine::STR_NEW_VERSION_CHECK_UPDATE,
             Listener<int, int>(this, EventDefine::STR_NEW_VERSION_CHECK_UPDATE, [this](int a, int b) { OnNewVersionCheckUpdate(a, b); }));
    d.Regist(EventDefine::STR_NEW_VERSION_POINT_DOWN_SYNC,
             Listener<int64_t, int64_t>(this, EventDefine::STR_NEW_VERSION_POINT_DOWN_SYNC,
                                        [this](int64_t a, int64_t b) { OnNewVersionPointDownSync(a, b); }));
    d.Regist(EventDefine::STR_NEW_VERSION_COMPRESS_SYNC,
             Listener<>(this, EventDefine::STR_NEW_VERSION_COMPRESS_SYNC, [this] { OnNewVersionCompressSync(); }));
    d.Regist(EventDefine::STR_NEW_VERSION_COMPRESS_FAIL,
             Listener<int>(this, EventDefine::STR_NEW_VERSION_COMPRESS_FAIL, [this](int n) { OnNewVersionCompressFail(n); }));
}

// Removes listeners by key, which is made of this object and the event id, so the lambdas passed
// here can be empty. The three events that carry arguments stand outside the loop because their
// delegate types differ from the plain ones.
void EngineLauncherRes::Dispose() {
    EventDispatcher& d = EventDispatcher::GameWorld();
    for (int nEvent : {EventDefine::STR_SDK_LOGIN_INIT_SDK_COMPLETE, EventDefine::STR_SDK_LOGIN_INIT_SDK_FAIL,
                       EventDefine::STR_NEW_VERSION_BIG_VERSION_UPDATE, EventDefine::STR_NEW_VERSION_CHECK_NONE,
                       EventDefine::STR_NEW_VERSION_CHECK_SUCCESS, EventDefine::STR_NEW_VERSION_CHECK_FAIL,
                       EventDefine::STR_NEW_VERSION_COMPRESS_SYNC})
        d.UnRegist(nEvent, Listener<>(this, nEvent, [] {}));
    d.UnRegist(EventDefine::STR_NEW_VERSION_CHECK_UPDATE, Listener<int, int>(this, EventDefine::STR_NEW_VERSION_CHECK_UPDATE, [](int, int) {}));
    d.UnRegist(EventDefine::STR_NEW_VERSION_POINT_DOWN_SYNC,
               Listener<int64_t, int64_t>(this, EventDefine::STR_NEW_VERSION_POINT_DOWN_SYNC, [](int64_t, int64_t) {}));
    d.UnRegist(EventDefine::STR_NEW_VERSION_COMPRESS_FAIL, Listener<int>(this, EventDefine::STR_NEW_VERSION_COMPRESS_FAIL, [](int) {}));
    // The pending Lua retry runs on the host, so only the host can stop it. If the host is gone,
    // forgetting the id is all that is left to do.
    if (auto pHost = m_wpHost.lock(); pHost && m_nStepRoutine != 0) pHost->StopRoutine(m_nStepRoutine);
    m_nStepRoutine = 0;
    m_lstActionDone.clear();
    m_bLaunching = false;
    m_eStep = LaunchStep::Idle;
    if (EngineLauncherResUI* pUI = UI()) pUI->Dispose();
    // The current string source may point at the member m_uiStrings, so it is taken out before
    // that member goes. A source installed by someone else stays in place.
    if (Platform::UI::StringSource::Current() == &m_uiStrings) Platform::UI::StringSource::SetCurrent(nullptr);
    Util::SystemAdapter::DisposeSystemInfo();
    Util::TSingleton<EngineLauncherRes>::Dispose();
    if (ILauncherVersion::Installed() == this) ILauncherVersion::Install(nullptr);
}

const char* EngineLauncherRes::StepName(LaunchStep eStep) {
    switch (eStep) {
        case LaunchStep::Idle: return "idle";
        case LaunchStep::Decompress: return "1 unpack shipped resources";
        case LaunchStep::InitSDK: return "2 platform SDK";
        case LaunchStep::CheckWindows: return "3 login notice and maintenance";
        case LaunchStep::UpdateRes: return "4 resource update";
        case LaunchStep::Manifests: return "5 model and sound manifests";
        case LaunchStep::LuaInterface: return "6 Lua interface";
        case LaunchStep::Languages: return "7 interface texts";
    }
    return "?";
}

// The two window flags are cleared even when the step is already the current one, since a retry of
// the unpacking enters the same step again. Only the log line depends on a change.
void EngineLauncherRes::SetStep(LaunchStep eStep) {
    // Step 3 runs again after a confirmed notice or a refresh: one line per step entered. The
    // engine log, not MLOG_INFO: the steps show in every build, whatever its log levels.
    m_bOfferingDownload = false;
    m_bShowingFailure = false;
    if (eStep != m_eStep) Platform::Debug::Log(Util::Format("launch step {0}", StepName(eStep)));
    m_eStep = eStep;
}

// -- preparation ---------------------------------------------------------------------------------

void EngineLauncherRes::StartUp(Platform::Component* pHost, bool bReStartUp, DoneAction action) {
    if (m_bLaunching) {
        // Done actions accumulate, but the running chain is not started over: a second pass of
        // the steps would start the SDK and the Lua interface twice under the first pass.
        if (action) m_lstActionDone.push_back(std::move(action));
        MLOG_WARN("EngineLauncherRes: StartUp while a launch is running: its done action joins that launch");
        return;
    }
    m_bLaunching = true;
    // CleanUp ends a launch but leaves m_eStep as it was. Without this reset, a restart of a
    // launch that stood in step 1 would enter the same step again and log nothing.
    m_eStep = LaunchStep::Idle;
    m_bLaunchFailed = false;
    m_nLuaTries = 0;
    InitUIBackstage();
    VersionManager::Instance().InitAndCheckResVersion();
    InitEnvironment(pHost, bReStartUp, std::move(action));
    InitUI();
    StartLoading();
}

void EngineLauncherRes::InitUIBackstage() {
    Platform::UI::GRoot::inst().SetContentScaleFactor(1280, 720);
    // The toolkit's per-frame timers (the preview stage's render pass among them) tick from its
    // own engine object; without it they would be registered and never run.
    Platform::UI::StageEngine::StartUp();
    Morvane::UI::UIGLoader::RegisterExtension();
    Platform::UI::UIConfig::defaultFont = "Baker";
    // A restart comes through here twice, once from EngineLauncher::OnReStartUp and once from
    // StartUp, so an interface that is still there is kept. Only a weak pointer is stored, and
    // UI() tests it at each use.
    if (!UI()) {
        if (EngineLauncherResUI* pUI = EngineLauncherResUI::Init()) m_wpUI = pUI->Weak();
    }
    // Each launch may show the login notice anew. Within one launch the flag lasts, so that step 3
    // can run again without asking for the same confirmation twice.
    m_bConfirmLoginBox = false;
}

void EngineLauncherRes::InitEnvironment(Platform::Component* pHost, bool bReStartUp, DoneAction action) {
    // A null host leaves the weak pointer empty. The steps then hand a null host to
    // VersionManager, and a Lua failure ends the launch at once, because there is no component to
    // run the retry routine on.
    m_wpHost = pHost != nullptr ? pHost->Weak() : std::weak_ptr<Platform::Component>();
    if (action) m_lstActionDone.push_back(std::move(action));
    if (!bReStartUp) {
        Util::SystemAdapter::InitSystemInfo();
        GameInstance::Instance();
    }
}

void EngineLauncherRes::InitUI() {
    if (!Morvane::UI::UIController::Instance()) Morvane::UI::UIController::Create();
}

void EngineLauncherRes::StartLoading() {
    Util::SystemAdapter::EnableHighLoadingMode(true);
    ShowUILoading();
    StartStepByDecompressFile();
}

// -- step 1: unpack ------------------------------------------------------------------------------

void EngineLauncherRes::StartStepByDecompressFile() {
    SetStep(LaunchStep::Decompress);
    ShowUILoading();
    // The lock keeps the host alive for the length of this call only. VersionManager gets a raw
    // pointer, null when the host is already gone.
    auto pHost = m_wpHost.lock();
    VersionManager::Instance().CheckAndRunDecompressFile(
        pHost.get(),
        [] {
            if (HasInstance() && Instance().InStep(LaunchStep::Decompress)) Instance().StartStepByInitSDK();
        },
        [] {
            if (HasInstance() && Instance().InStep(LaunchStep::Decompress)) Instance().OnDecompressFail();
        },
        nullptr);
}

void EngineLauncherRes::OnDecompressFail() {
    MLOG_ERROR("EngineLauncherRes: Decompress File Fail");
    const std::string& strWhy = VersionManager::Instance().LastDecompressFailure();
    TipStepByKey(TIP_KEY::KEY_DECOMPRESS_FAIL);
    // The copy writes its marker only after a complete run, so trying again is safe; without a
    // retry the user could only restart the application.
    ShowFailWindow(TIP_KEY::KEY_DECOMPRESS_FAIL, strWhy.empty() ? std::string("the first-run copy failed") : strWhy,
                   [] { Instance().StartStepByDecompressFile(); });
}

// -- step 2: SDK ---------------------------------------------------------------------------------

void EngineLauncherRes::StartStepByInitSDK() {
    // The step is entered before InitSDK is called, so that an event sent from inside that call
    // already passes the step checks. The chain goes on only when OnInitSDKComplete hears the
    // complete event.
    SetStep(LaunchStep::InitSDK);
    TipStepByKey(TIP_KEY::KEY_INITSDK);
    SDKInterface::Instance().InitSDK();
}

void EngineLauncherRes::OnInitSDKComplete() {
    // 101 ends step 2, and comes again in step 3 after a refresh of the configuration.
    if (!InStep(LaunchStep::InitSDK) && !InStep(LaunchStep::CheckWindows)) return;
    StartStepByCheckWindowsTip();
}

void EngineLauncherRes::OnInitSDKFail() {
    if (!InStep(LaunchStep::InitSDK)) return;
    HideUILoading();
    MLOG_ERROR("EngineLauncherRes: OnInitSDKFail");
    // The step stays at InitSDK while this window is up, so a complete event that follows the
    // reloading of the configuration is still accepted by OnInitSDKComplete. There is no close
    // button and no close action: the only answer is to load again.
    ShowSingleTipWindows(ConfigUtils::GetCSStringByKey(TIP_KEY::KEY_TIP), ConfigUtils::GetCSStringByKey(TIP_KEY::KEY_LOADCONFIGFAIL_TIP),
                         ConfigUtils::GetCSStringByKey(TIP_KEY::KEY_OK), false, [] { SDKInterface::Instance().LoadConfig(); }, nullptr,
                         true);
}

// -- step 3: notices -----------------------------------------------------------------------------

void EngineLauncherRes::StartStepByCheckWindowsTip() {
    SetStep(LaunchStep::CheckWindows);
    m_bShowingLoginNotice = false;
    m_bShowingMaintenance = false;
    SDKInterface& sdk = SDKInterface::Instance();
    // The notice comes before maintenance, and one window is shown at a time. After opening one
    // the method returns and the chain waits; when the notice is confirmed, the step runs from its
    // start, passes over the notice and looks at maintenance.
    if (sdk.IsNeedSDKLoginBox() && !m_bConfirmLoginBox) {
        m_bShowingLoginNotice = true;
        RunReport::Instance().Count("launch login notice shown");
        HideUILoading();
        TipStep("");
        // Serves both the OK and the close button, so closing the notice counts as confirming it.
        // The step check drops a press that arrives after the chain has moved on.
        auto OnConfirm = [] {
            if (!HasInstance() || !Instance().InStep(LaunchStep::CheckWindows)) return;
            Instance().m_bConfirmLoginBox = true;
            Instance().StartStepByCheckWindowsTip();
        };
        ShowSingleTipWindows(ConfigUtils::GetCSStringByKey(TIP_KEY::KEY_LOGINBOX), sdk.LoginBoxContent(),
                             ConfigUtils::GetCSStringByKey(TIP_KEY::KEY_OK), true, OnConfirm, OnConfirm, true);
        return;
    }
    // No callback is handed to this window, so the way on is another complete event from the SDK.
    // OnInitSDKComplete then runs this step again, which asks anew whether maintenance still
    // applies.
    if (sdk.IsNeedSDKMaintain()) {
        m_bShowingMaintenance = true;
        RunReport::Instance().Count("launch maintenance window shown");
        HideUILoading();
        TipStep("");
        ShowMaintainWindows(sdk.MaintainContent(), sdk.MaintainStartAt(), sdk.MaintainEndAt());
        return;
    }
    StartStepByUpdateRes();
}

// Answers the notice from code through the window's own OK handler, so that it takes the same path
// as a press. The flag is cleared first, and a call while no notice is showing does nothing.
void EngineLauncherRes::ConfirmLoginNotice() {
    if (!IsShowingLoginNotice()) return;
    m_bShowingLoginNotice = false;
    if (EngineLauncherResUI* pUI = UI()) pUI->OnClickTipOk();
}

void EngineLauncherRes::RefreshMaintenance() {
    if (!IsShowingMaintenance()) return;
    // Cleared before the click. Should the refresh be answered at once with maintenance still on,
    // step 3 sets the flag again, and clearing it afterwards would lose that.
    m_bShowingMaintenance = false;
    if (EngineLauncherResUI* pUI = UI()) pUI->OnClickMaintainRefresh();
}

// -- step 4: resource update ---------------------------------------------------------------------

void EngineLauncherRes::StartStepByUpdateRes() {
    SetStep(LaunchStep::UpdateRes);
    ShowUILoading();
    TipStepByKey(TIP_KEY::KEY_UPDATE_RESOURCE);
    auto pHost = m_wpHost.lock();
    // The outcome comes back as events. "None" and "success" lead on to step 5; an offer, a big
    // version or a failure opens a window and leaves the chain in step 4, so that the events of a
    // download or a repeated check are still accepted.
    VersionManager::Instance().RunUpdateRes(pHost.get());
}

void EngineLauncherRes::OnNewVersionCheckNone() {
    if (!InStep(LaunchStep::UpdateRes)) return;
    m_bOfferingDownload = false;
    OnUpdateResSuccess();
}

void EngineLauncherRes::OnNewVersionCheckSuccess() {
    if (!InStep(LaunchStep::UpdateRes)) return;
    m_bOfferingDownload = false;
    TipStepByKey(TIP_KEY::KEY_UPDATE_RESOURCE_SUCCESS);
    OnUpdateResSuccess();
}

void EngineLauncherRes::OnNewVersionBigVersionUpdate() {
    if (!InStep(LaunchStep::UpdateRes)) return;
    m_bOfferingDownload = false;
    HideUILoading();
    TipStep("");
    // Neither button continues the chain: OK opens the store and close quits. The final false
    // keeps the window up after OK, so a user who returns from the store still finds it.
    ShowSingleTipWindows(
        ConfigUtils::GetCSStringByKey(TIP_KEY::KEY_TIP), SDKInterface::Instance().ForceUpdateContent(),
        ConfigUtils::GetCSStringByKey(TIP_KEY::KEY_OK), true,
        [] { SDKInterface::Instance().JumpToAppStore(VersionManager::Instance().strAppStoreURL()); },
        [] { EngineLauncher::ApplicationQuit(); }, false);
}

std::string EngineLauncherRes::DownloadWindowContent(const std::string& strUpdateContent, int nSize, int nAward) {
    // nSize is in bytes: 5242880 gives 5.0 for the size text. A positive award adds a blank line
    // and the award text below the size; with 0 or less the content ends at the size line.
    const float fMegabytes = static_cast<float>(static_cast<double>(nSize) / 1024.0 / 1024.0);
    const std::string strSize = ConfigUtils::FormatCSStringByKey(TIP_KEY::KEY_DOWNLOAD_TIP, fMegabytes);
    if (nAward > 0)
        return strUpdateContent + Util::Format("\n{0}\n\n{1}", strSize, ConfigUtils::FormatCSStringByKey(TIP_KEY::KEY_UPDATE_AWARD, nAward));
    return strUpdateContent + Util::Format("\n{0}", strSize);
}

void EngineLauncherRes::OnNewVersionCheckUpdate(int nNewVersion, int nSize) {
    if (!InStep(LaunchStep::UpdateRes)) return;
    m_bOfferingDownload = false;
    if (nSize <= 0) {
        // An offer of nothing would leave the chain waiting for ever: it is a failed check.
        MLOG_ERROR_FMT("EngineLauncherRes: update {0} offered with size {1}", nNewVersion, nSize);
        OnNewVersionCheckFail();
        return;
    }
    HideUILoading();
    ShowDoubleTipWindows(ConfigUtils::GetCSStringByKey(TIP_KEY::KEY_TIP),
                         DownloadWindowContent(SDKInterface::Instance().UpdateContent(), nSize, SDKInterface::Instance().UpdateAwardAmonut()),
                         ConfigUtils::GetCSStringByKey(TIP_KEY::KEY_OK), ConfigUtils::GetCSStringByKey(TIP_KEY::KEY_QUIT), false,
                         [] {
                             // A press counts only while step 4 is current. The download starts
                             // without a new SetStep, so its progress and result events pass the
                             // same step checks as those of the update check.
                             if (!HasInstance() || !Instance().InStep(LaunchStep::UpdateRes)) return;
                             Instance().m_bOfferingDownload = false;
                             auto pHost = Instance().m_wpHost.lock();
                             VersionManager::Instance().RunDownloadUpdateRes(pHost.get());
                         },
                         [] { EngineLauncher::ApplicationQuit(); }, nullptr, true);
    // Without an interface ShowDoubleTipWindows shows nothing, and there is no offer that could be
    // accepted. The flag therefore follows UI() and not the call itself.
    m_bOfferingDownload = UI() != nullptr;
}

// Returns a whole percentage from 0 to 100. A total of 0 is taken as 1 byte to avoid dividing by
// zero, so 0 of 0 gives 0 and 5 of 0 is clamped to 100; a negative total gives 0. Halves go to the
// even number: 1 of 8 is 12.5 and gives 12, 3 of 8 is 37.5 and gives 38.
int EngineLauncherRes::DownloadPercent(int64_t nDownSize, int64_t nAllSize) {
    const double fDown = static_cast<double>(static_cast<float>(static_cast<double>(nDownSize) / 1024.0 / 1024.0));
    const double fAll = static_cast<double>(static_cast<float>(static_cast<double>(nAllSize == 0 ? 1 : nAllSize) / 1024.0 / 1024.0));
    double fRatio = fAll > 0 ? fDown / fAll : 0.0;
    fRatio = std::clamp(fRatio, 0.0, 1.0);
    return static_cast<int>(std::nearbyint(fRatio * 100.0));  // the default rounding mode: halves to even
}

void EngineLauncherRes::OnNewVersionPointDownSync(int64_t nDownSize, int64_t nAllSize) {
    if (!InStep(LaunchStep::UpdateRes)) return;
    TipStepByFormatKey(TIP_KEY::KEY_DOWNLOADSYNC, std::to_string(DownloadPercent(nDownSize, nAllSize)));
}

void EngineLauncherRes::OnNewVersionCompressSync() {
    if (!InStep(LaunchStep::UpdateRes)) return;
    TipStepByKey(TIP_KEY::KEY_COMPRESS_RESOURCE);
}

void EngineLauncherRes::ShowFailWindow(int nTipKey, std::string strFailure, void (*fnRetry)()) {
    m_strFailure = std::move(strFailure);
    // The step is remembered as the window opens, and OK retries only if the chain is still there.
    // fnRetry is a plain function pointer, so a retry cannot capture this; it may call Instance()
    // unchecked because HasInstance has been asked just before.
    const LaunchStep eStep = m_eStep;
    ShowDoubleTipWindows(ConfigUtils::GetCSStringByKey(TIP_KEY::KEY_TIP), ConfigUtils::GetCSStringByKey(nTipKey),
                         ConfigUtils::GetCSStringByKey(TIP_KEY::KEY_OK), ConfigUtils::GetCSStringByKey(TIP_KEY::KEY_QUIT), false,
                         [eStep, fnRetry] {
                             if (!HasInstance() || !Instance().InStep(eStep)) return;
                             // Cleared before the retry, which may fail at once and open a new
                             // window. Clearing it afterwards would wipe out the flag of that
                             // window.
                             Instance().m_bShowingFailure = false;
                             fnRetry();
                         },
                         [] { EngineLauncher::ApplicationQuit(); }, nullptr, true);
    m_bShowingFailure = UI() != nullptr;
}

void EngineLauncherRes::ShowUpdateFailWindow(std::string strFailure) {
    // The update check is repeated without SetStep, since the chain is still in step 4 and its
    // event handlers go on accepting the answers.
    ShowFailWindow(TIP_KEY::KEY_UPDATEFAIL_TIP, std::move(strFailure), [] {
        auto pHost = Instance().m_wpHost.lock();
        VersionManager::Instance().RunUpdateRes(pHost.get());
    });
}

void EngineLauncherRes::OnNewVersionCheckFail() {
    if (!InStep(LaunchStep::UpdateRes)) return;
    m_bOfferingDownload = false;
    HideUILoading();
    MLOG_ERROR("EngineLauncherRes: Update Resource Fail");
    const std::string& strWhy = VersionManager::Instance().LastUpdateFailure();
    // The conditional yields a copy of the reason, so m_strFailure keeps its text even if
    // VersionManager changes its own during a later check.
    ShowUpdateFailWindow(strWhy.empty() ? std::string("the update check failed") : strWhy);
}

void EngineLauncherRes::OnNewVersionCompressFail(int nErrorCode) {
    if (!InStep(LaunchStep::UpdateRes)) return;
    m_bOfferingDownload = false;
    HideUILoading();
    MLOG_ERROR_FMT("EngineLauncherRes: Compress Resource Fail By Code {0}", nErrorCode);
    // The code reaches the user through this step line, while the window itself shows the general
    // update failure text. The sentence with the code passed below is kept in m_strFailure.
    TipStepByFormatKey(TIP_KEY::KEY_COMPRESS_RESOURCE_FAIL, std::to_string(nErrorCode));
    ShowUpdateFailWindow(Util::Format("the update package could not be installed (code {0})", nErrorCode));
}

// -- steps 5 to 7 --------------------------------------------------------------------------------

void EngineLauncherRes::OnUpdateResSuccess() {
    SetStep(LaunchStep::Manifests);
    HideUILoading();
    // Step 5 is finished within this call. The manifests are set up after the update, so that they
    // belong to the updated resources, and before the Lua interface starts. A manager that does
    // not exist is skipped.
    if (ModelManager* pModels = ModelManager::Instance()) pModels->InitManifest();
    if (SoundManager* pSounds = SoundManager::Instance()) pSounds->InitManifest();
    SetStep(LaunchStep::LuaInterface);
    StartLuaInterface();
}

void EngineLauncherRes::OnInitUILuaSuccess() {
    // Also reached straight from StartLuaInterface when the scripts are already running. Step 7
    // waits for nothing: the texts are installed, the Lua side gets its language, and AllStepDone
    // follows in the same call.
    SetStep(LaunchStep::Languages);
    ShowUILoading();
    OnLoadUIXMLLanguage();
    OnInitLuaLanguage();
    AllStepDone();
}

// Does the work of step 7 without entering the step or showing the loading display. It ends in
// AllStepDone too, so it disposes of a launch interface that is still there and runs the done
// actions that are waiting.
void EngineLauncherRes::OnLoadUILanguage() {
    OnLoadUIXMLLanguage();
    OnInitLuaLanguage();
    AllStepDone();
}

void EngineLauncherRes::OnLoadUIXMLLanguage() {
    const std::string strLanguage = GameInstance::Instance().GetLanguage();
    if (strLanguage.empty() || strLanguage == "zh-Hans") {
        Platform::UI::StringSource::SetCurrent(nullptr);  // the packages' own texts
        return;
    }
    ModelManager* pModels = ModelManager::Instance();
    std::shared_ptr<Platform::AssetBundle> pBundle = pModels ? pModels->SyncLoadBundleUI(MODEL_LOAD_TYPE_UILANG, strLanguage) : nullptr;
    // A missing language does not stop the launch: the error is logged and the current string
    // source stays as it is. The same goes for a bundle without the text and for a text that
    // cannot be read.
    if (!pBundle) {
        MLOG_ERROR_FMT("OnLoadUILang Error lang{0}.", strLanguage);
        return;
    }
    if (auto pText = pBundle->LoadAsset<Platform::TextAsset>(strLanguage)) {
        // Filled as a local first, so that an unreadable text leaves m_uiStrings, perhaps the
        // current source, untouched. The source is installed by address, which is why the strings
        // are moved into the member before SetCurrent.
        Platform::UI::StringSource strings;
        if (strings.LoadFromXml(pText->text())) {
            m_uiStrings = std::move(strings);
            Platform::UI::StringSource::SetCurrent(&m_uiStrings);
        } else {
            MLOG_ERROR_FMT("OnLoadUILang Error lang {0}.", "the text is not an interface string file");
        }
    } else {
        MLOG_ERROR_FMT("OnLoadUILang Error lang {0}.", strLanguage);
    }
    pBundle->Unload(true);  // the installed texts are copies: the bundle and its assets go
}

void EngineLauncherRes::OnInitLuaLanguage() { Morvane::UI::UIClient::Instance().InitLanguage(GameInstance::Instance().GetLanguage()); }

void EngineLauncherRes::AllStepDone() {
    HideUILoading();
    Util::SystemAdapter::EnableHighLoadingMode(false);
    // Called before the done actions, because the one that EngineLauncher passes switches to the
    // lobby world.
    if (ModelManager* pManager = ModelManager::Instance()) pManager->LoadCommonRes();
    Platform::Debug::Log("launch step done");
    OnAllStepDone();
}

void EngineLauncherRes::OnAllStepDone() {
    // The launch counts as over before an action runs. With m_bLaunching still true, an action
    // that calls StartUp would join the launch that is just ending, and no new chain would start.
    m_bLaunching = false;
    m_eStep = LaunchStep::Idle;
    if (EngineLauncherResUI* pUI = UI()) pUI->Dispose();
    m_wpUI.reset();
    // Take the list first: an action may start another launch, whose actions are its own.
    std::vector<DoneAction> lstActions;
    lstActions.swap(m_lstActionDone);
    for (auto& fnAction : lstActions) {
        // Caught for each action, so that one that throws does not keep the following ones from
        // running.
        try {
            fnAction();
        } catch (const std::exception& e) {
            MLOG_ERROR_FMT("EngineLauncherRes: done action failed {0}", e.what());
        }
    }
}

// -- the launch interface ------------------------------------------------------------------------

EngineLauncherResUI* EngineLauncherRes::UI() const {
    // An expired pointer is not the only sign that the interface is gone: a destroyed component
    // may still be held elsewhere, so IsDestroyed is asked as well. The lock ends on return, so
    // the result is for immediate use and not for keeping.
    auto p = m_wpUI.lock();
    return p && !p->IsDestroyed() ? static_cast<EngineLauncherResUI*>(p.get()) : nullptr;
}

void EngineLauncherRes::ShowSingleTipWindows(const std::string& strTitle, const std::string& strContent, const std::string& strBtnOK,
                                             bool bHasClose, Action callbackOk, Action callbackClose, bool bTipWindowsHideAfterAction) {
    // Without an interface no window appears and the callbacks are dropped uncalled. The same
    // holds for the two-button window below.
    if (EngineLauncherResUI* pUI = UI())
        pUI->ShowSingleTipWindows(strTitle, strContent, strBtnOK, bHasClose, std::move(callbackOk), std::move(callbackClose),
                                  bTipWindowsHideAfterAction);
}

void EngineLauncherRes::ShowDoubleTipWindows(const std::string& strTitle, const std::string& strContent, const std::string& strBtnOK,
                                             const std::string& strBtnCancel, bool bHasClose, Action callbackOk, Action callbackCancel,
                                             Action callbackClose, bool bTipWindowsHideAfterAction) {
    if (EngineLauncherResUI* pUI = UI())
        pUI->ShowDoubleTipWindows(strTitle, strContent, strBtnOK, strBtnCancel, bHasClose, std::move(callbackOk), std::move(callbackCancel),
                                  std::move(callbackClose), bTipWindowsHideAfterAction);
}

void EngineLauncherRes::ShowMaintainWindows(const std::string& strContent, const std::string& strBeginTime, const std::string& strEndTime) {
    if (EngineLauncherResUI* pUI = UI()) pUI->ShowMaintainWindows(strContent, strBeginTime, strEndTime);
}

void EngineLauncherRes::TipStepByKey(int nKey) {
    if (EngineLauncherResUI* pUI = UI()) pUI->TipStepByKey(nKey);
}

void EngineLauncherRes::TipStepByFormatKey(int nKey, const std::string& strArg) {
    if (EngineLauncherResUI* pUI = UI()) pUI->TipStep(ConfigUtils::FormatCSStringByKey(nKey, strArg));
}

void EngineLauncherRes::TipStep(const std::string& strText) {
    if (EngineLauncherResUI* pUI = UI()) pUI->TipStep(strText);
}

void EngineLauncherRes::ShowUILoading() {
    if (EngineLauncherResUI* pUI = UI()) pUI->ShowUILoading();
}

void EngineLauncherRes::HideUILoading() {
    if (EngineLauncherResUI* pUI = UI()) pUI->HideUILoading();
}

void EngineLauncherRes::CleanUp() {
    // A restart replaces whatever launch was in flight.
    if (auto pHost = m_wpHost.lock(); pHost && m_nStepRoutine != 0) pHost->StopRoutine(m_nStepRoutine);
    // With the retry stopped and m_bLaunching false, the StartUp of the restart begins a chain of
    // its own instead of adding its action to the old one.
    m_nStepRoutine = 0;
    m_bLaunching = false;
    m_lstActionDone.clear();  // the restart brings its own done action
    Morvane::UI::UIHelper::DestroyAll();
    Platform::UI::UIPackage::RemoveAllPackages();
    // The root goes at the end of this frame
    // (a restart is asked for from inside a Lua call, and the state must not close under it).
    if (Morvane::UI::UIController* pRoot = Morvane::UI::UIController::Instance(); pRoot && pRoot->gameObject())
        Platform::SceneObject::Destroy(pRoot->gameObject());
    // HasInstance is asked first, so that cleaning up does not bring a game instance into being.
    if (GameInstance::HasInstance()) GameInstance::Instance().Cleanup();
    SDKInterface::Instance().ClearData();
    // Tables and client texts load again on next use, in the language chosen by then.
    ConfigUtils::ClearAll();
    ConfigDataGroupBase::DisposeAll();
}

}  // namespace Engine
