/*
 * Opens the client's Lua state when the component wakes, runs the scripts once their bundles are
 * in, ticks the state's looper each frame and closes the state on destruction. Control passes from
 * Awake to StartLoading, whose hooks on the bundle loader lead to Launch on success and to Fail
 * otherwise. Other code finds the manager through weak statics, which never keep it alive.
 */
#include "ui/LuaManager.h"

#include <exception>

#include "util/EngineLogger.h"
#include "platform/engine/Time.h"
#include "platform/lua/LuaState.h"
#include "ui/LuaArrAccessAPI.h"
#include "ui/LuaAssetBundleLoader.h"
#include "ui/LuaExports.h"
#include "ui/LuaLoader.h"
#include "platform/engine/SceneObject.h"

namespace Morvane::UI {

namespace {

// The binding's client as this program configures it: scripts from bundles only, the default
// libraries with cjson, every export before any script, and no script at open.
class LuaClient : public Platform::Lua::LuaState {
protected:
    std::unique_ptr<Platform::Lua::ScriptLoader> InitLoader() override { return std::make_unique<LuaLoader>(true); }
    void ExportClasses() override { LuaExports::ExportAll(*this); }
    void LoadLuaFiles() override {}
};

}  // namespace

std::weak_ptr<Platform::Component> LuaManager::s_wpCurrent;
std::weak_ptr<Platform::Component> LuaManager::s_wpInstance;

LuaManager::LuaManager() = default;
LuaManager::~LuaManager() = default;

LuaManager* LuaManager::main() {
    auto pCached = std::static_pointer_cast<LuaManager>(s_wpInstance.lock());
    // A shared pointer elsewhere can keep a destroyed component in memory, so a successful lock()
    // alone does not prove that it lives.
    if (!pCached || pCached->IsDestroyed()) {
        s_wpInstance = s_wpCurrent;
        pCached = std::static_pointer_cast<LuaManager>(s_wpInstance.lock());
    }
    return pCached && !pCached->IsDestroyed() ? pCached.get() : nullptr;
}

Platform::Lua::LuaState* LuaManager::lua() {
    LuaManager* p = main();
    return p ? p->State() : nullptr;
}

LuaLoader* LuaManager::Loader() const {
    return m_state ? dynamic_cast<LuaLoader*>(m_state->Loader()) : nullptr;
}

void LuaManager::Awake() {
    // Set before Open, so code that runs while the state opens can reach this manager through
    // main(), unless an earlier one still lives.
    s_wpCurrent = Weak();
    m_state = std::make_unique<LuaClient>();
    if (!m_state->Open()) Engine::EngineLogger::LogError("LuaManager: the Lua state cannot be made");
}

void LuaManager::Update() {
    if (m_bLooping && m_state && m_state->IsOpen()) m_state->Looper().Tick(Platform::Time::deltaTime());
}

void LuaManager::OnDestroy() {
    m_bLooping = false;
    OnLaunched.clear();
    OnLaunchFailed = nullptr;
    if (m_state) m_state->Close();  // "OnApplicationQuit" first, when the scripts define it
    // The bundles go after Close, so a script that runs during the shutdown can still use them.
    // Close leaves m_state in place, which is why Loader() can still be asked.
    if (LuaLoader* pLoader = Loader()) pLoader->UnloadBundles();
}

void LuaManager::StartLoading() {
    LuaAssetBundleLoader* pLoader = gameObject() ? gameObject()->GetComponent<LuaAssetBundleLoader>() : nullptr;
    if (!pLoader) {
        Fail("no LuaAssetBundleLoader beside the LuaManager");
        return;
    }
    // The hooks may outlive this manager, so they hold it weakly and do nothing once it is gone.
    std::weak_ptr<Platform::Component> wpSelf = Weak();
    pLoader->OnBundleLoaded.push_back([wpSelf] {
        if (auto p = std::static_pointer_cast<LuaManager>(wpSelf.lock()); p && !p->IsDestroyed()) p->Launch();
    });
    pLoader->OnBundleFailed = [wpSelf](const std::string& strReason) {
        if (auto p = std::static_pointer_cast<LuaManager>(wpSelf.lock()); p && !p->IsDestroyed()) p->Fail(strReason);
    };
    pLoader->LoadLuaBundles();
}

void LuaManager::Launch() {
    if (m_bLaunched) return;
    if (!m_state || !m_state->IsOpen()) {
        Fail("the Lua state is not open");
        return;
    }
    // Set before any script runs, so a nested Launch returns at once. It stays set after a
    // failure: the launch is not tried again.
    m_bLaunched = true;
    m_bLooping = true;
    LuaArrAccessAPI::RegisterPinFunc(*m_state);
    Platform::Lua::CallResult result = m_state->Require("Main");
    if (!result.bOk) {
        Fail("require \"Main\" failed: " + result.strError);
        return;
    }
    if (m_state->HasFunction("Main.Init")) {
        result = m_state->Call("Main.Init");
        if (!result.bOk) {
            Fail("Main.Init failed: " + result.strError);
            return;
        }
    } else {
        Engine::EngineLogger::LogError("lua function not exist: Main.Init");
    }
    std::vector<Action> lst;
    // Swapped out first, because a callback may add to OnLaunched, which would invalidate a loop
    // over the member itself.
    lst.swap(OnLaunched);
    for (Action& fn : lst) {
        if (!fn) continue;
        try {
            fn();
        } catch (const std::exception& e) {
            Fail(std::string("launch callback failed: ") + e.what());
            return;
        }
    }
}

void LuaManager::Fail(const std::string& strReason) {
    Engine::EngineLogger::LogErrorFormat("Lua interface start-up failed: {0}", strReason);
    OnLaunched.clear();
    FailAction fn = std::move(OnLaunchFailed);
    // Emptied before the call, so the handler can install a new one and a second Fail does not run
    // it again.
    OnLaunchFailed = nullptr;
    if (fn) fn(strReason);
}

}  // namespace Morvane::UI
