#include "core/EngineLauncherRes.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "core/EngineLogger.h"
#include "core/GameInstance.h"
#include "platform/engine/Component.h"
#include "platform/engine/SceneObject.h"
#include "platform/uikit/UIPackage.h"
#include "config/ConfigDataGroup.h"
#include "config/ConfigUtils.h"
#include "resources/ModelManager.h"
#include "resources/VersionManager.h"
#include "ui/SDKInterface.h"
#include "util/SystemAdapter.h"
#include "util/Utils.h"
#include "ui/UIHelper.h"
#include "ui/UIClient.h"
#include "ui/UIController.h"

namespace Engine {


Platform::Routine EngineLauncherRes::StepLater(std::weak_ptr<Platform::Component> wpHost) {
    co_await Platform::WaitFrame{};
    // The host (the entry object) went away: the launch cannot go on, and nothing may run on it.
    if (wpHost.expired() || !HasInstance()) co_return;
    EngineLauncherRes& self = Instance();
    self.m_nStepRoutine = 0;
    if (!self.m_bLaunching) co_return;
    if (self.m_bLuaStep) {
        self.StartLuaInterface();
    } else {
        self.AllStepDone();
    }
}

void EngineLauncherRes::StartLuaInterface() {
    Morvane::UI::UIController::LaunchStep(
        [] {
            if (!HasInstance() || !Instance().m_bLaunching) return;
            if (GameInstance::HasInstance()) Morvane::UI::UIClient::Instance().InitLanguage(GameInstance::Instance().GetLanguage());
            Instance().AllStepDone();
        },
        [](const std::string& strReason) {
            if (HasInstance()) Instance().OnLuaInterfaceFail(strReason);
        });
}

void EngineLauncherRes::OnLuaInterfaceFail(const std::string& strReason) {
    if (!m_bLaunching) return;
    ++m_nLuaTries;
    auto pHost = m_wpHost.lock();
    if (m_nLuaTries <= kLuaRetries && pHost) {
        MLOG_ERROR_FMT("launch: the Lua interface did not start ({0}); retry {1} of {2}", strReason, m_nLuaTries, kLuaRetries);
        // Later, never from inside the failing host's own callback: the retry replaces that host.
        m_nStepRoutine = pHost->StartRoutine(RetryLuaLater(m_wpHost));
        if (m_nStepRoutine != 0) return;
    }
    MLOG_ERROR_FMT("launch failed: the Lua interface cannot start ({0})", strReason);
    m_bLaunching = false;
    m_bLaunchFailed = true;
    m_lstActionDone.clear();
    Util::SystemAdapter::EnableHighLoadingMode(false);
}

Platform::Routine EngineLauncherRes::RetryLuaLater(std::weak_ptr<Platform::Component> wpHost) {
    co_await Platform::WaitSeconds{1.0f};
    if (wpHost.expired() || !HasInstance()) co_return;
    EngineLauncherRes& self = Instance();
    self.m_nStepRoutine = 0;
    if (!self.m_bLaunching) co_return;
    Morvane::UI::UIController::DestroyRoot();
    self.StartLuaInterface();
}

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
        nPos = nLineEnd + 1;
        const size_t nEq = strLine.find('=');
        if (nEq == std::string_view::npos) continue;  // fewer than two pieces
        std::string_view strKey = strLine.substr(0, nEq);
        std::string_view strRest = strLine.substr(nEq + 1);
        std::string_view strValue = strRest.substr(0, strRest.find('='));
        if (strKey == "AppVersion") {
            info.strAppVersion = std::string(strValue);
        } else if (strKey == "ResVesion") {
            info.nAppResVersion = Util::Utils::GetInt(strValue);
        }
    }
    return info;
}

void EngineLauncherRes::LoadAppVersion(const std::optional<std::string>& assetVersion) {
    if (!assetVersion) return;
    m_version = ParseVersionText(*assetVersion);
}

void EngineLauncherRes::Init() {
    // The launch listeners of the update and SDK events are subscribed here once those steps exist.
}

void EngineLauncherRes::Dispose() {
    if (auto pHost = m_wpHost.lock(); pHost && m_nStepRoutine != 0) pHost->StopRoutine(m_nStepRoutine);
    m_nStepRoutine = 0;
    m_lstActionDone.clear();
    m_bLaunching = false;
    Util::SystemAdapter::DisposeSystemInfo();
    Util::TSingleton<EngineLauncherRes>::Dispose();
}

void EngineLauncherRes::StartUp(Platform::Component* pHost, bool bReStartUp, DoneAction action) {
    if (m_bLaunching) {
        MLOG_WARN("EngineLauncherRes: StartUp ignored, a launch is already running");
        return;
    }
    m_bLaunching = true;
    m_bLaunchFailed = false;
    m_nLuaTries = 0;
    InitUIBackstage();
    VersionManager::Instance().InitAndCheckResVersion();
    InitEnvironment(pHost, bReStartUp, std::move(action));
    StartLoading();
}

void EngineLauncherRes::InitUIBackstage() { m_bConfirmLoginBox = false; }

void EngineLauncherRes::InitEnvironment(Platform::Component* pHost, bool bReStartUp, DoneAction action) {
    m_wpHost = pHost != nullptr ? pHost->Weak() : std::weak_ptr<Platform::Component>();
    if (action) m_lstActionDone.push_back(std::move(action));
    if (!bReStartUp) {
        Util::SystemAdapter::InitSystemInfo();
        GameInstance::Instance();
    }
}

void EngineLauncherRes::StartLoading() {
    Util::SystemAdapter::EnableHighLoadingMode(true);
    auto pHost = m_wpHost.lock();
    if (pHost) {
        m_nStepRoutine = pHost->StartRoutine(StepLater(m_wpHost));
        if (m_nStepRoutine != 0) return;
    }
    // No host to wait on (or it refused the routine): finish now rather than never.
    AllStepDone();
}

void EngineLauncherRes::AllStepDone() {
    Util::SystemAdapter::EnableHighLoadingMode(false);
    if (ModelManager* pManager = ModelManager::Instance()) {
        // The resources are final here (checked, updated, copied). The manifest step of the full
        // launch chain takes this call's place; without the families no model request ever
        // leaves the common phase.
        pManager->InitManifest();
        pManager->LoadCommonRes();
    }
    OnAllStepDone();
}

void EngineLauncherRes::OnAllStepDone() {
    m_bLaunching = false;
    // Take the list first: an action may start another launch, whose actions are its own.
    std::vector<DoneAction> lstActions;
    lstActions.swap(m_lstActionDone);
    for (auto& fnAction : lstActions) {
        try {
            fnAction();
        } catch (const std::exception& e) {
            MLOG_ERROR_FMT("EngineLauncherRes: done action failed {0}", e.what());
        }
    }
}

void EngineLauncherRes::CleanUp() {
    // A restart replaces whatever launch was in flight.
    if (auto pHost = m_wpHost.lock(); pHost && m_nStepRoutine != 0) pHost->StopRoutine(m_nStepRoutine);
    m_nStepRoutine = 0;
    m_bLaunching = false;
    m_lstActionDone.clear();  // the restart brings its own done action
    Morvane::UI::UIHelper::DestroyAll();
    Platform::UI::UIPackage::RemoveAllPackages();
    // The root goes at the end of this frame
    // (a restart is asked for from inside a Lua call, and the state must not close under it).
    if (Morvane::UI::UIController* pRoot = Morvane::UI::UIController::Instance(); pRoot && pRoot->gameObject())
        Platform::SceneObject::Destroy(pRoot->gameObject());
    if (GameInstance::HasInstance()) GameInstance::Instance().Cleanup();
    SDKInterface::Instance().ClearData();
    // Tables and client texts load again on next use, in the language chosen by then.
    ConfigUtils::ClearAll();
    ConfigDataGroupBase::DisposeAll();
}

}  // namespace Engine
