#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/engine/Component.h"

namespace Morvane::UI {

class LuaManager;

// The interface root: a component on the persistent "UIController" object, whose child
// "LuaManager" carries the Lua host (LuaManager) and beside it the script bundle loader.
// Destroying the root ends the facade and the Lua state. Main thread only.
class UIController : public Platform::Component {
public:
    using Action = std::function<void()>;
    using FailAction = std::function<void(const std::string& strReason)>;

    static UIController* Instance();  // null before a root woke and after it was destroyed

    // Makes the root object with its Lua host child (the built-in "Manager/UIController" layout),
    // persistent across scene loads, and returns its controller.
    static UIController* Create();

    // The launch's Lua interface step: makes the root when there is none and starts it up.
    // onDone runs once the scripts launched and the facade started; onFail once with the reason
    // when they cannot (no manifest, a missing or broken bundle, a Lua error in "Main",
    // "Main.Init" or "Main.Start"). A retry destroys the root with DestroyRoot and calls again.
    static void LaunchStep(Action onDone, FailAction onFail);
    static void DestroyRoot();  // immediate; never call it from inside a callback of the root

    // Adds UIClient::StartUp, then sucess (may be null), to the host's launched callbacks and
    // starts the bundles. An exception on the way is logged as "{0}\n{1}".
    void StartUp(Action sucess, FailAction fail = nullptr);

    LuaManager* LuaClient() const { return m_luaClient; }
    const char* TypeName() const override { return "UIController"; }

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    LuaManager* m_luaClient = nullptr;  // on a child object; lives as long as this root
    static std::weak_ptr<Platform::Component> s_wpInstance;
};

}  // namespace Morvane::UI
