#pragma once
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/engine/Quaternion.h"
#include "platform/engine/Vector3.h"
#include "ui/UIModelUnit.h"

namespace Platform {
class Asset;
class PrefabAsset;
class SceneObject;
namespace UI { class GGraph; class GObject; }
}  // namespace Platform
namespace Engine {
class AssetBundleInfo;
struct ModelLoad;
}  // namespace Engine

namespace Morvane::UI {

class UIEffect;

// A hero, a creature, or a hero seated on its creature, shown in one graph holder of the
// interface, either wrapped into the interface directly (load type 0) or drawn by the
// render-texture stage (load type 1). The holder's `data` slot owns the model shown there; a
// model still loading is owned by its units' waiting steps. The class-wide part pools the unit
// objects by class and model name, caches the high-detail model assets and hands out stencil
// ids. Main thread only.
class UIModel : public std::enable_shared_from_this<UIModel> {
public:
    using Holder = std::shared_ptr<Platform::UI::GGraph>;
    using Loaded = std::function<void(Platform::SceneObject*)>;  // the shown object, or null

    static constexpr int stencilBegin = 16;
    static constexpr int stencilEnd = 64;
    static constexpr int stencilStep = 4;

    // -- units (class-wide) --
    template <class T>
    static std::shared_ptr<T> SpawnActor(const std::string& name, const Platform::Vector3& vPosition,
                                         const Platform::Quaternion& qRotation, bool bBattleModel);
    // A pooled unit of that class and name with an object and the same battle flag, taken out
    // of the pool; null when none.
    static std::shared_ptr<UIModelUnit> FindActor(std::type_index type, const std::string& name, bool bBattleModel);
    static void RecycleActor(const std::shared_ptr<UIModelUnit>& unit);
    // Battle models: released and their object destroyed. High-detail: back into the pool.
    static void DestroyActor(const std::shared_ptr<UIModelUnit>& unit);
    // Starts the load of the unit's model (or copies the cached high-detail asset at once).
    static void FindGameObject(const std::shared_ptr<UIModelUnit>& unit);
    static void OnLoadBattleModelDone(int nAsyncLoadIndex, const std::any& param, const std::shared_ptr<Platform::SceneObject>& go);
    static void OnLoadHighModelDone(const std::shared_ptr<Engine::ModelLoad>& loader, const std::shared_ptr<Engine::AssetBundleInfo>& ab,
                                    const std::shared_ptr<Platform::Asset>& go);
    // 16, 20, ..., 64 first; then 64 until ids are given back, which are handed out first.
    static int SpawnStencil();
    static void RecycleStencil(int nStencil);
    // Back to the empty start: caches, units, pool and stencils.
    static void Cleanup();

    // -- one preview --
    void LoadActor(const Holder& root, const std::string& strMorvane, const std::string& strHero, int nLoadType,
                   bool bBattleModel, const std::string& animName, Loaded loaded, float hScale);
    void LoadHeroActor(const Holder& root, const std::string& strHero, int nLoadType, bool bBattleModel,
                       const std::string& animName, Loaded loaded);
    void LoadMorvaneActor(const Holder& root, const std::string& strMorvane, int nLoadType, bool bBattleModel,
                          const std::string& animName, Loaded loaded);
    void DestroyActor();  // both units go back (pool or destroyed); the model forgets them
    void ClearUIModel(const Platform::UI::GGraph* root);  // the holder stops showing our object
    void PlayAnimation(const std::string& animName);
    void SetColor(float fValue, float fAlpha);
    void InitColor();

    // -- holders (shared with the effects and the interface facade) --
    // Not null, not disposed, with a display object that has a scene object.
    static bool IsHolderUsable(const Platform::UI::GGraph* root);
    static bool IsHolderGone(const std::weak_ptr<Platform::UI::GGraph>& wpRoot);
    // The show step: onto the render-texture stage (load type 1) or wrapped into the holder.
    static void ShowOnHolder(const Holder& root, Platform::SceneObject* pObject, int nLoadType, bool bModel);
    // The object the holder's wrapper display object shows; null without a wrapper.
    static Platform::SceneObject* WrappedObject(const Platform::UI::GObject* root);
    static UIModel* ModelIn(const Platform::UI::GObject* root);    // the model in `data`, or null
    static UIEffect* EffectIn(const Platform::UI::GObject* root);  // the effect in `data`, or null

    // -- inspection --
    static size_t ActorCount();
    static size_t PooledCount(std::type_index type, const std::string& name);
    static bool HasPrefab(const std::string& name);
    static int StencilCur();
    static int AsyncLoadIndex();

    int loadType = 0;                          // 0 in the interface, 1 on the render-texture stage
    bool battleModel = true;                   // battle model instead of the high-detail one
    std::shared_ptr<UIModelMorvane> goMorvane;
    std::shared_ptr<UIModelHero> goHero;

private:
    static void AddToActorList(const std::shared_ptr<UIModelUnit>& unit);
    // The holder takes this model; a model still there is released first.
    void TakeHolder(const Holder& root);
};

template <class T>
std::shared_ptr<T> UIModel::SpawnActor(const std::string& name, const Platform::Vector3& vPosition,
                                       const Platform::Quaternion& qRotation, bool bBattleModel) {
    std::shared_ptr<T> unit = std::static_pointer_cast<T>(FindActor(typeid(T), name, bBattleModel));
    if (!unit) {
        unit = std::make_shared<T>(name);
        AddToActorList(unit);
    }
    unit->Init(vPosition, qRotation, bBattleModel);
    return unit;
}

}  // namespace Morvane::UI
