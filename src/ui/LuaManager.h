#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Component.h"

namespace Platform::Lua { class LuaState; }

namespace Morvane::UI {

class LuaLoader;

// The Lua host: owns the one Lua state of the client, made when the component wakes (loader,
// state, libraries, the export of the client's classes; no script runs yet) and closed when it is
// destroyed (after "OnApplicationQuit"). Launch runs the scripts once the script bundles are in.
// Main thread only.
class LuaManager : public Platform::Component {
public:
    using Action = std::function<void()>;
    using FailAction = std::function<void(const std::string& strReason)>;

    LuaManager();
    ~LuaManager() override;

    // The current manager: the cached one while it lives, else the one that woke last; null
    // when none lives.
    static LuaManager* main();
    static Platform::Lua::LuaState* lua();  // the state of main(); null when none

    Platform::Lua::LuaState* State() const { return m_state.get(); }
    LuaLoader* Loader() const;

    // Hooks Launch onto the LuaAssetBundleLoader beside this manager and starts the bundles.
    void StartLoading();
    // Pin function, require "Main", "Main.Init", then OnLaunched in the order added. A missing
    // "Main.Init" is only logged; a Lua error in "Main" or "Main.Init", or a launched callback
    // that throws, ends the launch through OnLaunchFailed instead of running the rest.
    void Launch();
    bool IsLaunched() const { return m_bLaunched; }

    std::vector<Action> OnLaunched;  // fired once by Launch, then cleared
    FailAction OnLaunchFailed;       // fired once when the scripts cannot be started

    const char* TypeName() const override { return "LuaManager"; }

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    void Fail(const std::string& strReason);

    std::unique_ptr<Platform::Lua::LuaState> m_state;
    bool m_bLooping = false;  // the per-frame looper runs from Launch on
    bool m_bLaunched = false;
    static std::weak_ptr<Platform::Component> s_wpCurrent;  // the binding's current client
    static std::weak_ptr<Platform::Component> s_wpInstance; // the cache behind main()
};

}  // namespace Morvane::UI
