#include "app/EngineLauncher.h"

#include <exception>

#include "app/EngineLauncherRes.h"
#include "util/EngineLogger.h"
#include "app/GameInstance.h"
#include "platform/engine/Application.h"
#include "platform/engine/SceneObject.h"
#include "ui/SDKInterface.h"
#include "ui/UIClient.h"

namespace Engine {

EngineLauncher::EngineLauncher(std::optional<std::string> assetVersion) : m_assetVersion(std::move(assetVersion)) {}

EngineLauncher::~EngineLauncher() {
    Uninstall();
}

// The installed launcher is the only one there is: no other class installs itself as one.
EngineLauncher* EngineLauncher::Instance() { return dynamic_cast<EngineLauncher*>(Installed()); }

void EngineLauncher::Uninstall() {
    if (Installed() == this) Install(nullptr);
}

void EngineLauncher::Awake() {
    Install(this);
    Platform::SceneObject::DontDestroyOnLoad(gameObject());
    EngineLauncherRes& res = EngineLauncherRes::Instance();
    res.LoadAppVersion(m_assetVersion);
    MLOG_INFO_FMT("EngineLauncher: version {0}, resources {1}", res.AppVersion(), res.AppResVersion());
    if (SDKInterface::Instance().CheckAndroidOBBFull()) {
        StartLaunch(false);
    } else {
        MLOG_INFO("EngineLauncher: waiting for the expansion file");
    }
}

void EngineLauncher::StartLaunch(bool bReStartUp) {
    // The done action may outlive this component (the launch object is a process singleton).
    std::weak_ptr<Platform::Component> wpSelf = Weak();
    EngineLauncherRes::Instance().StartUp(this, bReStartUp, [wpSelf] {
        if (auto pSelf = wpSelf.lock()) static_cast<EngineLauncher*>(pSelf.get())->StartWorld();
    });
}

void EngineLauncher::DownloadOBBDone() { StartLaunch(false); }

void EngineLauncher::ReStartUp(bool bAutoLogin, int nTipCode) {
    m_bAutoLogin = bAutoLogin;
    m_nTipCode = nTipCode;
    StartRoutine(OnReStartUp(Weak()));
}

Platform::Routine EngineLauncher::OnReStartUp(std::weak_ptr<Platform::Component> wpSelf) {
    EngineLauncherRes::Instance().CleanUp();
    EngineLauncherRes::Instance().InitUIBackstage();
    co_await Platform::WaitFrame{};
    auto pSelf = wpSelf.lock();
    if (!pSelf) co_return;
    static_cast<EngineLauncher*>(pSelf.get())->StartLaunch(true);
}

void EngineLauncher::StartWorld() {
    MLOG_INFO_FMT("EngineLauncher: launch done, lobby world (autoLogin {0}, tip {1})", m_bAutoLogin, m_nTipCode);
    GameInstance::Instance().SwitchLobbyWorld("", 0, m_bAutoLogin, m_nTipCode);
    m_nTipCode = 0;
    m_bAutoLogin = true;
}

void EngineLauncher::Update() {
    // The frame loop's boundary: a fault in one frame (a Lua error a notification let through,
    // a handler that threw) is logged, and the next frame runs.
    try {
        GameInstance::Instance().Tick();
    } catch (const std::exception& e) {
        MLOG_ERROR_FMT("EngineLauncher.Update: {0}", e.what());
    }
}

void EngineLauncher::OnApplicationPause(bool bPaused) { Morvane::UI::UIClient::Instance().OnApplicationPause(bPaused); }

void EngineLauncher::OnApplicationQuit() {
    MLOG_INFO("EngineLauncher: quit");
    GameInstance::Instance().Dispose();
    if (EngineLauncherRes::HasInstance()) EngineLauncherRes::Instance().Dispose();
    Uninstall();
}

void EngineLauncher::OnDestroy() {
    Uninstall();
}

}  // namespace Engine
