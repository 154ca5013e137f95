#pragma once
#include <optional>
#include <string>

#include "core/ILauncher.h"
#include "platform/engine/Component.h"

namespace Engine {

// The entry object: the one engine component of the first scene. Everything else is driven from
// its four engine calls (creation, per frame, pause, quit) on the main thread.
class EngineLauncher : public Platform::Component, public ILauncher {
public:
    // assetVersion: the package's version text asset; nullopt when none is assigned.
    explicit EngineLauncher(std::optional<std::string> assetVersion = std::nullopt);
    ~EngineLauncher() override;

    static EngineLauncher* Instance();   // null before creation and after quit
    // ApplicationQuit (asks the engine to quit) is the interface's.

    void DownloadOBBDone() override;                         // the expansion download finished: launch
    void ReStartUp(bool bAutoLogin, int nTipCode) override;   // re-login: clean up, relaunch next frame
    void StartWorld();                               // the launch's done action: the lobby world

    bool AutoLogin() const { return m_bAutoLogin; }
    int TipCode() const { return m_nTipCode; }
    const char* TypeName() const override { return "EngineLauncher"; }

protected:
    void Awake() override;
    void Update() override;
    void OnApplicationPause(bool bPaused) override;
    void OnApplicationQuit() override;
    void OnDestroy() override;

private:
    void StartLaunch(bool bReStartUp);
    void Uninstall();  // no longer the installed launcher, if it was
    static Platform::Routine OnReStartUp(std::weak_ptr<Platform::Component> wpSelf);

    std::optional<std::string> m_assetVersion;  // set by the program (the editor, on a device)
    bool m_bAutoLogin = true;    // handed to the lobby world when the launch ends
    int m_nTipCode = 0;
};

}  // namespace Engine
