#pragma once
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/FakeConfigFileSource.h"
#include "support/ResourceEnv.h"

namespace Engine {
class EngineLauncher;
class EngineLauncherResUI;
}

namespace TestSupport {

// A device for one launch: the resource world of ResourceEnv (package and persistent folders,
// fresh engine and version manager), a package the launch can run to the end (an empty
// first-run copy list and interface scripts that start and note what reaches them), the launch
// interface package registered as the program registers it, and the launch's client texts
// ("K<key>" for every launch key, with "{0}" where the key takes a value). The game instance,
// the launch object, the SDK bridge and the interface root start fresh and are gone again when
// the environment ends. Main thread only.
class LaunchEnv {
public:
    LaunchEnv();
    ~LaunchEnv();
    LaunchEnv(const LaunchEnv&) = delete;
    LaunchEnv& operator=(const LaunchEnv&) = delete;

    ResourceEnv& Resources() { return m_res; }
    FakeConfigFileSource& Texts() { return m_configs.Files(); }

    // What the desktop activity answers, laid over its default profile.
    void SetSdkProfile(const std::string& strJson) const;
    // A device whose platform SDK (platform code nPlatform; 9999, none, skips the update check)
    // answers InitSDK and SDKLoadConfig with this configuration text.
    void SetSdkConfig(const std::string& strConfigJson, int nPlatform) const;

    // Creates the entry object, which starts the launch at once.
    Engine::EngineLauncher* CreateLauncher(std::optional<std::string> asset = std::string("AppVersion=1.0.4\nResVesion=7\n"));
    Engine::EngineLauncherResUI* UI() const;

    // Frames of 1/60 s until cond holds or the deadline of real time passes.
    bool PumpUntil(const std::function<bool()>& cond, std::chrono::milliseconds deadline = std::chrono::seconds(20)) const;
    void Frames(int n) const { m_res.Frames(n); }
    bool InLobby() const;  // the lobby world is current and the launch is over

    // What the interface scripts noted ("init", "start", "cmd <name>", "lang <code>", "pause <flag>").
    static std::vector<std::string>& Notes();
    static int NoteCount(const std::string& strNote);

    // The visible tip window's title, message and buttons, and the tip line.
    std::string TipLine() const;
    std::string WindowTitle() const;
    std::string WindowContent() const;
    int WindowButtons() const;      // 1 or 2 (the ctrlOp page + 1); 0 when no window is shown
    bool WindowHasClose() const;
    bool LoadingShown() const;
    void ClickOk() const;
    void ClickCancel() const;
    void ClickClose() const;

private:
    ResourceEnv m_res;
    ScopedConfigFiles m_configs;
    Engine::EngineLauncher* m_pLauncher = nullptr;
};

}  // namespace TestSupport
