/*
 * Builds the scene root that carries the Lua host and drives the interface from launch to
 * teardown. LaunchStep reuses the living root or creates one, then StartUp prepares the render
 * texture, queues the facade's start on the Lua manager and begins loading. Once the scripts have
 * launched, the queued steps start UIClient and then run the caller's success step. Destroying the
 * root disposes the facade.
 */
#include "ui/UIController.h"

#include <exception>

#include "util/EngineLogger.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "ui/LuaAssetBundleLoader.h"
#include "ui/LuaManager.h"
#include "ui/UIClient.h"
#include "ui/UIRenderTexture.h"

namespace Morvane::UI {

std::weak_ptr<Platform::Component> UIController::s_wpInstance;

UIController* UIController::Instance() {
    // A component can be marked destroyed while something still holds it, so a successful lock
    // alone is not enough.
    auto p = std::static_pointer_cast<UIController>(s_wpInstance.lock());
    return p && !p->IsDestroyed() ? p.get() : nullptr;
}

UIController* UIController::Create() {
    Platform::SceneObject* pRoot = Platform::SceneObject::Create("UIController");
    Platform::SceneObject* pHost = Platform::SceneObject::Create("LuaManager", pRoot->transform());
    // The Lua components are attached to the child before UIController joins the root, because
    // Awake searches the children for LuaManager and keeps the result.
    pHost->AddComponent<LuaManager>();
    pHost->AddComponent<LuaAssetBundleLoader>();
    return pRoot->AddComponent<UIController>();
}

void UIController::LaunchStep(Action onDone, FailAction onFail) {
    UIController* pRoot = Instance();
    if (!pRoot) pRoot = Create();
    pRoot->StartUp(std::move(onDone), std::move(onFail));
}

void UIController::DestroyRoot() {
    if (UIController* p = Instance(); p && p->gameObject()) Platform::SceneObject::DestroyImmediate(p->gameObject());
}

void UIController::Awake() {
    s_wpInstance = Weak();
    Platform::SceneObject::DontDestroyOnLoad(gameObject());
    m_luaClient = gameObject()->GetComponentInChildren<LuaManager>();
}

void UIController::StartUp(Action sucess, FailAction fail) {
    try {
        UIRenderTexture::Instance().StartUp();
        if (!m_luaClient) {
            Engine::EngineLogger::LogError("UIController: no LuaManager under the root");
            if (fail) fail("no LuaManager under the interface root");
            return;
        }
        m_luaClient->OnLaunched.push_back([] {
            // Lua errors of "Main.Start" come back as a failed start; they end the launch.
            if (!UIClient::Instance().StartUp()) throw std::runtime_error("Main.Start failed");
        });
        // Queued behind the facade's start, so the caller's step comes after UIClient is ready.
        // Loading begins only after both steps and the failure handler are in place.
        if (sucess) m_luaClient->OnLaunched.push_back(std::move(sucess));
        m_luaClient->OnLaunchFailed = std::move(fail);
        m_luaClient->StartLoading();
    } catch (const std::exception& e) {
        Engine::EngineLogger::LogErrorFormat("{0}\n{1}", e.what(), "UIController.StartUp");
    }
}

void UIController::OnDestroy() {
    try {
        UIClient::Instance().Dispose();
    } catch (const std::exception& e) {
        Engine::EngineLogger::LogErrorFormat("{0}\n{1}", e.what(), "UIController.OnDestroy");
    }
}

}  // namespace Morvane::UI
