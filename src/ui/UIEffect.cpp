/*
 * Shows a named effect in a graph holder. LoadActor copies the prefab at once when the class-wide
 * cache has it; otherwise it asks the model manager, and OnLoadModelDone later fills the cache,
 * makes the copy and runs the waiting steps. Mounting on the holder is itself such a step, so both
 * routes end in the same code. DestroyActor takes the effect off again and marks it, which a late
 * answer checks before copying.
 */
#include "ui/UIEffect.h"

#include <any>
#include <map>

#include "util/ConstDefine.h"
#include "util/EngineLogger.h"
#include "platform/engine/Asset.h"
#include "platform/engine/SceneObject.h"
#include "platform/uikit/DisplayObject.h"
#include "platform/uikit/GObject.h"
#include "resources/ModelLoad.h"
#include "resources/ModelManager.h"
#include "ui/LoadSteps.h"
#include "ui/UIModel.h"
#include "ui/UIRenderTexture.h"

namespace Morvane::UI {

namespace {
// Built on first use, so no other static object's start-up order matters.
std::map<std::string, std::shared_ptr<Platform::PrefabAsset>>& Prefabs() {
    static std::map<std::string, std::shared_ptr<Platform::PrefabAsset>> s_dicPrefab;  // by effect name; main thread
    return s_dicPrefab;
}
}  // namespace

// Needs an effect already owned by a shared_ptr, as shared_from_this demands. After a cache hit,
// or with no model manager, the mounting step runs before this returns, so loaded may be called
// from inside the call.
void UIEffect::LoadActor(const Holder& root, const std::string& strEffectName, int nLoadType, Loaded loaded) {
    Init(nLoadType, strEffectName);
    std::shared_ptr<UIEffect> self = shared_from_this();
    if (auto it = Prefabs().find(strName); it != Prefabs().end() && it->second && it->second->root()) {
        SetGameObject(Platform::SceneObject::Instantiate(*it->second->root()));
    } else if (Engine::ModelManager* pModels = Engine::ModelManager::Instance()) {
        // Set before the request goes out: an answer given within the call would clear the flag,
        // and setting it afterwards would leave later steps waiting for good.
        m_bLoading = true;
        // The request owns the effect until it ends: a load the manager drops (a change of world)
        // then frees the effect with it, where an owning step would keep it, and itself, for good.
        pModels->AsyncLoadModel(Engine::MODEL_LOAD_TYPE_UIEFFECT, strName, std::any(self), &UIEffect::OnLoadModelDone, "", -1);
    } else {
        MLOG_ERROR_FMT("UIEffect: no model manager to load {0}", strName);
    }
    const std::weak_ptr<Platform::UI::GGraph> wpRoot = root;
    OnLoaded([wpSelf = weak_from_this(), wpRoot, loaded] {
        // Run now, or by the load's end, which holds the effect while its steps run.
        std::shared_ptr<UIEffect> self = wpSelf.lock();
        if (!self) return;
        std::shared_ptr<Platform::UI::GGraph> pRoot = wpRoot.lock();
        // The copy belongs to the scene and would outlive the lost holder, so it is destroyed
        // here. The caller's loaded is not called in this case.
        if (!pRoot || pRoot->isDisposed()) {
            self->DestroyActor(pRoot.get());
            return;
        }
        // The old effect goes first, while the holder's data still keeps it alive; overwriting
        // data could free it and leave its copy in the scene.
        if (UIEffect* pOld = UIModel::EffectIn(pRoot.get()); pOld && pOld != self.get()) pOld->DestroyActor(pRoot.get());
        pRoot->data = self;
        Platform::SceneObject* pShown = self->gameObj();
        if (pShown) UIModel::ShowOnHolder(pRoot, pShown, self->loadType, false);
        if (loaded) loaded(pShown);
    });
}

void UIEffect::Init(int nLoadType, const std::string& strEffectName) {
    loadType = nLoadType;
    strName = strEffectName;
}

void UIEffect::OnLoaded(Step step) {
    if (!step) return;
    if (!m_bLoading) step();
    else goLoaded.push_back(std::move(step));
}

void UIEffect::OnLoadModelDone(const std::shared_ptr<Engine::ModelLoad>& loader, const std::shared_ptr<Engine::AssetBundleInfo>& /*ab*/,
                               const std::shared_ptr<Platform::Asset>& go) {
    if (!loader) return;
    auto pPrefab = std::dynamic_pointer_cast<Platform::PrefabAsset>(go);
    if (go && !pPrefab) MLOG_ERROR_FMT("UIEffect: {0} is not an effect model", loader->strAssetName);
    // Stored before the effect is looked at, so even an effect destroyed meanwhile leaves its
    // asset for later ones.
    if (pPrefab && !Prefabs().contains(loader->strAssetName)) Prefabs()[loader->strAssetName] = pPrefab;
    const auto* pSelf = std::any_cast<std::shared_ptr<UIEffect>>(&loader->param);
    // An effect taken off its holder meanwhile gets no copy: nobody would ever destroy it.
    if (std::shared_ptr<UIEffect> self = pSelf ? *pSelf : nullptr; self && !self->m_bDestroyed) {
        if (pPrefab && pPrefab->root()) self->SetGameObject(Platform::SceneObject::Instantiate(*pPrefab->root()));
        // Runs without a copy too: after a failed load the steps see a null object.
        self->RunLoaded();
    }
    if (Engine::ModelManager* pModels = Engine::ModelManager::Instance()) pModels->ClearModel(loader->strAssetBundle);
}

// The wrapper lets go of the object before it is destroyed. A null root skips the detaching only.
void UIEffect::DestroyActor(const Platform::UI::GGraph* root) {
    m_bDestroyed = true;
    if (root != nullptr) {
        if (loadType == Engine::ConstDefine::UIMODELLOADTYPE_RENDERTEXTURE) {
            UIRenderTexture::Instance().RemoveModel(root);
        } else if (auto* pWrapper = dynamic_cast<Platform::UI::GoWrapper*>(root->displayObject())) {
            pWrapper->SetWrapTarget(nullptr);
        }
    }
    if (Platform::SceneObject* pGo = gameObj()) Platform::SceneObject::Destroy(pGo);
    go.reset();
    goLoaded.clear();
}

void UIEffect::Cleanup() { Prefabs().clear(); }

void UIEffect::SetGameObject(Platform::SceneObject* pGo) { go = pGo ? pGo->Weak() : std::weak_ptr<Platform::SceneObject>(); }

Platform::SceneObject* UIEffect::gameObj() const {
    auto p = go.lock();
    return p && !p->IsDestroyed() ? p.get() : nullptr;
}

bool UIEffect::HasPrefab(const std::string& strEffectName) { return Prefabs().contains(strEffectName); }

// The flag falls first, so a step that calls OnLoaded runs its new step at once instead of growing
// the list being worked through.
void UIEffect::RunLoaded() {
    m_bLoading = false;
    RunLoadSteps(goLoaded, "UIEffect", strName);
}

}  // namespace Morvane::UI
