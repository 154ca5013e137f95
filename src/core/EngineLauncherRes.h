#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/TSingleton.h"

#include "platform/engine/Routine.h"

namespace Platform { class Component; }

namespace Engine {

// What the package's version text asset says.
struct AppVersionInfo {
    std::string strAppVersion;   // "AppVersion" value; empty when absent
    int32_t nAppResVersion = 0;  // "ResVesion" value; 0 when absent or not a number
};

// The launch: takes the client from a cold start (or a re-login restart) to the lobby world.
// This cut runs the preparation and goes straight to AllStepDone one frame later on the host;
// the unpack, SDK, update, manifest, Lua and language steps slot in between.
// Main thread only.
class EngineLauncherRes : public Util::TSingleton<EngineLauncherRes> {
public:
    using DoneAction = std::function<void()>;

    void Init() override;
    void Dispose() override;

    // Preparation, then the steps. pHost runs the multi-frame steps (null: they run at once).
    // A StartUp while a launch is still running is ignored, with a warning: a duplicate
    // expansion-file reply would otherwise start a second chain.
    void StartUp(Platform::Component* pHost, bool bReStartUp, DoneAction action);
    void CleanUp();           // before a restart: interface, world, resources, tables
    void InitUIBackstage();   // interface toolkit set-up and a fresh launch interface
    bool IsLaunching() const { return m_bLaunching; }

    // -- Lua interface step --
    // When on, the launch starts the Lua interface (UIController::LaunchStep) before it ends and
    // ends only once the scripts have started. Off by default: the launch's own tests run without
    // a script package; the program turns it on.
    void SetLuaInterfaceStep(bool bOn) { m_bLuaStep = bOn; }
    // The Lua interface step, as the launch chain calls it: done ends the launch; a failure is
    // logged and retried (a fresh root) up to kLuaRetries times, 1 s apart, then the launch stops.
    void StartLuaInterface();
    bool LaunchFailed() const { return m_bLaunchFailed; }  // the launch stopped on an error
    static constexpr int kLuaRetries = 3;

    // -- version text asset --
    // Parses the asset's text; no asset (nullopt) leaves both values as they are.
    void LoadAppVersion(const std::optional<std::string>& assetVersion);
    static AppVersionInfo ParseVersionText(std::string_view strText);
    const std::string& AppVersion() const { return m_version.strAppVersion; }
    int32_t AppResVersion() const { return m_version.nAppResVersion; }

private:
    friend class Util::TSingleton<EngineLauncherRes>;
    EngineLauncherRes() = default;

    static Platform::Routine StepLater(std::weak_ptr<Platform::Component> wpHost);
    void InitEnvironment(Platform::Component* pHost, bool bReStartUp, DoneAction action);
    void StartLoading();
    void AllStepDone();
    void OnAllStepDone();

    std::weak_ptr<Platform::Component> m_wpHost;  // the entry object; may die before a step runs
    uint64_t m_nStepRoutine = 0;                  // routine of the step in flight on the host
    std::vector<DoneAction> m_lstActionDone;      // pending done actions, in the order added
    bool m_bLaunching = false;                    // StartUp ran and AllStepDone has not
    bool m_bConfirmLoginBox = false;              // the login notice was confirmed in this launch
    AppVersionInfo m_version;
    bool m_bLuaStep = false;       // SetLuaInterfaceStep
    int m_nLuaTries = 0;           // failed Lua interface starts in this launch
    bool m_bLaunchFailed = false;
    static Platform::Routine RetryLuaLater(std::weak_ptr<Platform::Component> wpHost);
    void OnLuaInterfaceFail(const std::string& strReason);
};

}  // namespace Engine
