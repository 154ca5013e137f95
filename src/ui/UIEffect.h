#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Platform {
class Asset;
class SceneObject;
namespace UI { class GGraph; }
}  // namespace Platform
namespace Engine {
class AssetBundleInfo;
struct ModelLoad;
}  // namespace Engine

namespace Morvane::UI {

// An interface effect shown in one graph holder, wrapped into the interface or drawn by the
// render-texture stage. The holder's `data` slot owns the effect shown there; while it loads,
// the model manager's request owns it, and its waiting steps refer to it only weakly. Effect
// assets are cached class-wide by name. Main thread only.
class UIEffect : public std::enable_shared_from_this<UIEffect> {
public:
    using Holder = std::shared_ptr<Platform::UI::GGraph>;
    using Loaded = std::function<void(Platform::SceneObject*)>;  // the shown object, or null
    using Step = std::function<void()>;

    void LoadActor(const Holder& root, const std::string& strEffectName, int nLoadType, Loaded loaded);
    void Init(int nLoadType, const std::string& strEffectName);
    // Runs the step now when the load is over (with or without an object), else once it is.
    void OnLoaded(Step step);
    static void OnLoadModelDone(const std::shared_ptr<Engine::ModelLoad>& loader, const std::shared_ptr<Engine::AssetBundleInfo>& ab,
                                const std::shared_ptr<Platform::Asset>& go);
    // Off the holder, object destroyed, waiting steps dropped; a load still running then
    // makes no copy.
    void DestroyActor(const Platform::UI::GGraph* root);
    static void Cleanup();  // forgets the cached effect assets
    void SetGameObject(Platform::SceneObject* pGo);

    Platform::SceneObject* gameObj() const;  // null while loading, or once destroyed
    bool IsDestroyed() const { return m_bDestroyed; }
    static bool HasPrefab(const std::string& strEffectName);

    int loadType = 0;
    std::string strName;                     // effect name
    std::weak_ptr<Platform::SceneObject> go; // the effect's copy, owned by the scene
    std::vector<Step> goLoaded;              // steps waiting for the load

private:
    void RunLoaded();
    bool m_bLoading = false;    // the asset load is outstanding
    bool m_bDestroyed = false;  // taken off its holder: a late asset must not be copied for it
};

}  // namespace Morvane::UI
