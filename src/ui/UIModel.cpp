/*
 * Builds the model previews that the interface shows on graph holders. A load call spawns units;
 * FindGameObject gives a unit a copy of a cached model or starts a load, whose completion sets the
 * object and then runs the unit's callback. That callback checks that the holder still exists,
 * takes it over from an earlier preview and shows the result. Released units go to a pool sorted
 * by class and name, except battle units, which are cleared. The pool, model cache, load counter
 * and stencil ids are shared by all previews, and Cleanup resets them except for the counter.
 */
#include "ui/UIModel.h"

#include <algorithm>
#include <deque>
#include <exception>

#include "core/RunReport.h"
#include "util/ConstDefine.h"
#include "util/EngineLogger.h"
#include "platform/engine/Asset.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/uikit/DisplayObject.h"
#include "platform/uikit/GObject.h"
#include "resources/ModelLoad.h"
#include "resources/ModelManager.h"
#include "ui/UIEffect.h"
#include "ui/UIRenderTexture.h"
#include "world/World.h"

namespace Morvane::UI {

namespace {
// The class-wide part of the previews. Units stay in actorList until Cleanup, whether shown,
// pooled or released.
struct ClassState {
    std::vector<std::shared_ptr<UIModelUnit>> actorList;
    std::map<std::string, std::shared_ptr<Platform::PrefabAsset>> dicPrefab;  // high-detail model assets by name
    // Keyed by the unit's class and then by model name, so two classes may use the same name.
    // Whether a unit is a battle model is not part of the key; FindActor tests it for each unit.
    std::map<std::type_index, std::map<std::string, std::vector<std::shared_ptr<UIModelUnit>>>> dicActorPool;
    int m_nAsyncLoadIndex = 0;  // grows for the whole run: stale completions can be told apart
    std::deque<int> stencilList;  // ids given back, handed out again first
    int stencilCur = UIModel::stencilBegin;
};

ClassState& State() {
    static ClassState s_state;  // main thread only
    return s_state;
}

// Each unit gets its own copy, so moving or scaling a preview leaves the cached original as it
// was.
Platform::SceneObject* CopyOf(const Platform::SceneObject& original) { return Platform::SceneObject::Instantiate(original); }
}  // namespace

// -- units --

std::shared_ptr<UIModelUnit> UIModel::FindActor(std::type_index type, const std::string& name, bool bBattleModel) {
    ClassState& s = State();
    auto itClass = s.dicActorPool.find(type);
    if (itClass == s.dicActorPool.end()) return nullptr;
    auto itName = itClass->second.find(name);
    if (itName == itClass->second.end()) return nullptr;
    auto& lst = itName->second;
    // Takes the first unit that has an object and the wanted battle flag. For example, with a unit
    // lacking an object, a battle unit and an ordinary one in the list, a request for an ordinary
    // one skips two, returns the third and leaves two. The shared pointer is copied before the
    // erase, which would otherwise drop the list's hold on the unit.
    for (auto it = lst.begin(); it != lst.end(); ++it) {
        if ((*it)->gameObj() != nullptr && (*it)->battleModel == bBattleModel) {
            std::shared_ptr<UIModelUnit> unit = *it;
            lst.erase(it);
            Engine::RunReport::Instance().Count("preview unit reused");
            return unit;
        }
    }
    return nullptr;
}

// Files the unit under its runtime class, the key FindActor looks up. It does not look for
// duplicates, so a unit already in the pool must not be passed in; DestroyActor tests `recycled`
// for that.
void UIModel::RecycleActor(const std::shared_ptr<UIModelUnit>& unit) {
    if (!unit) return;
    const UIModelUnit& rUnit = *unit;
    State().dicActorPool[std::type_index(typeid(rUnit))][unit->strName].push_back(unit);
}

void UIModel::DestroyActor(const std::shared_ptr<UIModelUnit>& unit) {
    if (!unit) return;
    if (unit->battleModel) {
        // Battle models come from the world's cache for the battle; their copies are not kept.
        unit->Destroyed();
        unit->Clear();
    } else if (!unit->recycled) {
        unit->Destroyed();
        RecycleActor(unit);
    }
}

void UIModel::FindGameObject(const std::shared_ptr<UIModelUnit>& unit) {
    if (!unit) return;
    ClassState& s = State();
    // A load in flight holds the unit only weakly, so it does not keep a released unit alive; the
    // completion finds the pointer expired and drops the result.
    const std::weak_ptr<UIModelUnit> wpUnit = unit;
    if (unit->battleModel) {
        // The number must be stored before the load starts, because the answer can come inside the
        // call. If a unit loads as number 7 and again as number 9, the late answer for 7 no longer
        // matches and is ignored.
        unit->asyncLoadIndex = ++s.m_nAsyncLoadIndex;
        unit->bLoading = true;
        Engine::World* pWorld = Engine::World::Instance();
        if (pWorld == nullptr) {
            MLOG_ERROR_FMT("UIModel: no world to load the battle model {0}", unit->strName);
            // Goes through the normal completion with no object, so the unit's callback still runs
            // and the preview is not left waiting.
            OnLoadBattleModelDone(unit->asyncLoadIndex, std::any(wpUnit), nullptr);
            return;
        }
        pWorld->LoadBattleModel(Engine::MODEL_LOAD_TYPE_CHARACTER, unit->strName, unit->asyncLoadIndex,
                                [wpUnit](int nLoadIndex, const std::shared_ptr<Platform::SceneObject>& pLoaded) {
                                    OnLoadBattleModelDone(nLoadIndex, std::any(wpUnit), pLoaded);
                                });
        return;
    }
    // A cached model needs no load: no number is drawn, bLoading stays untouched and RunLoaded is
    // not called here, unlike on the loading routes.
    if (auto it = s.dicPrefab.find(unit->strName); it != s.dicPrefab.end() && it->second && it->second->root()) {
        unit->SetGameObject(CopyOf(*it->second->root()));
        return;
    }
    unit->asyncLoadIndex = ++s.m_nAsyncLoadIndex;
    unit->bLoading = true;
    Engine::ModelManager* pModels = Engine::ModelManager::Instance();
    if (pModels == nullptr) {
        MLOG_ERROR_FMT("UIModel: no model manager to load {0}", unit->strName);
        // The unit ends its wait without an object; the preview callbacks therefore test gameObj()
        // for null.
        unit->RunLoaded();
        return;
    }
    pModels->AsyncLoadModel(Engine::MODEL_LOAD_TYPE_CHARACTER_HIGH, unit->strName, std::any(wpUnit), &UIModel::OnLoadHighModelDone, "",
                            unit->asyncLoadIndex);
}

void UIModel::OnLoadBattleModelDone(int nAsyncLoadIndex, const std::any& param, const std::shared_ptr<Platform::SceneObject>& go) {
    // any_cast matches the exact type, so whoever starts the load must pack a weak_ptr to
    // UIModelUnit; anything else reads as no unit.
    const auto* pWeak = std::any_cast<std::weak_ptr<UIModelUnit>>(&param);
    std::shared_ptr<UIModelUnit> unit = pWeak ? pWeak->lock() : nullptr;
    if (!unit) return;  // released with the previews' Cleanup while it loaded
    // -1: the world answered from its cache at once, always for the load being made.
    if (nAsyncLoadIndex >= 0 && nAsyncLoadIndex != unit->asyncLoadIndex) return;
    if (go) {
        unit->SetGameObject(CopyOf(*go));
        Engine::RunReport::Instance().Count("preview from a battle model");
    }
    // Runs after a failed load too, and after SetGameObject, so the callback finds the object if
    // there is one.
    unit->RunLoaded();
}

void UIModel::OnLoadHighModelDone(const std::shared_ptr<Engine::ModelLoad>& loader, const std::shared_ptr<Engine::AssetBundleInfo>& /*ab*/,
                                  const std::shared_ptr<Platform::Asset>& go) {
    if (!loader) return;
    ClassState& s = State();
    auto pPrefab = std::dynamic_pointer_cast<Platform::PrefabAsset>(go);
    if (go && !pPrefab) MLOG_ERROR_FMT("UIModel: {0} is not a model", loader->strAssetName);
    // Cached before the unit is checked, so the model serves later previews even when this unit is
    // gone or has moved on to another load. If two loads of one name overlap, the first asset to
    // arrive stays in the cache.
    if (pPrefab && !s.dicPrefab.contains(loader->strAssetName)) s.dicPrefab[loader->strAssetName] = pPrefab;
    const auto* pWeak = std::any_cast<std::weak_ptr<UIModelUnit>>(&loader->param);
    if (std::shared_ptr<UIModelUnit> unit = pWeak ? pWeak->lock() : nullptr; unit && unit->asyncLoadIndex == loader->nLoadIndex) {
        if (pPrefab && pPrefab->root()) unit->SetGameObject(CopyOf(*pPrefab->root()));
        unit->RunLoaded();
    }
    // The asset is cached (or not wanted): the bundle use goes back either way.
    if (Engine::ModelManager* pModels = Engine::ModelManager::Instance()) pModels->ClearModel(loader->strAssetBundle);
}

// Hands out returned ids first, oldest first, and then counts up. With begin 10, step 5 and end
// 20, fresh ids would run 10, 15, 20, 20: the counter itself goes on to 25 and 30, and only the
// clamp holds the result.
int UIModel::SpawnStencil() {
    ClassState& s = State();
    if (!s.stencilList.empty()) {
        const int nStencil = s.stencilList.front();
        s.stencilList.pop_front();
        return nStencil;
    }
    // Past the end every unit shares the last id: previews then may overlap, never fail.
    const int nStencil = std::clamp(s.stencilCur, stencilBegin, stencilEnd);
    s.stencilCur += stencilStep;
    return nStencil;
}

// Give each id back once only: the list takes it unchecked, and an id entered twice would go to
// two units.
void UIModel::RecycleStencil(int nStencil) { State().stencilList.push_back(nStencil); }

void UIModel::Cleanup() {
    ClassState& s = State();
    s.dicPrefab.clear();
    std::vector<std::shared_ptr<UIModelUnit>> lstUnits;
    // The units are moved to a local list first, so a change to the class-wide list during
    // Destroyed cannot disturb the loop. The pool below is treated the same way.
    lstUnits.swap(s.actorList);
    for (auto& unit : lstUnits) unit->Destroyed();
    auto mapPool = std::move(s.dicActorPool);
    // A moved-from map is valid but its content is unspecified, so it is emptied explicitly.
    s.dicActorPool.clear();
    for (auto& [type, mapNames] : mapPool)
        for (auto& [name, lst] : mapNames)
            for (auto& unit : lst) unit->Clear();
    // Reset last, so ids given back while the units were torn down do not survive into the new
    // count.
    s.stencilList.clear();
    s.stencilCur = stencilBegin;
}

void UIModel::AddToActorList(const std::shared_ptr<UIModelUnit>& unit) { State().actorList.push_back(unit); }

// -- one preview --

void UIModel::LoadActor(const Holder& root, const std::string& strMorvane, const std::string& strHero, int nLoadType,
                        bool bBattleModel, const std::string& animName, Loaded loaded, float hScale) {
    // Loads in sequence: the rider is spawned only in the creature's callback, so when the inner
    // callback runs both loads have ended, with or without a model.
    loadType = nLoadType;
    battleModel = bBattleModel;
    // The callbacks hold the preview, so it outlives the load even if the caller lets go; it must
    // itself be owned by a shared_ptr. The holder is captured weakly, since a load should not keep
    // a closed panel's graph alive.
    std::shared_ptr<UIModel> self = shared_from_this();
    const std::weak_ptr<Platform::UI::GGraph> wpRoot = root;
    goMorvane = SpawnActor<UIModelMorvane>(strMorvane, Platform::Vector3::zero, Platform::Quaternion::identity, bBattleModel);
    goMorvane->OnLoaded([self, wpRoot, strMorvane, strHero, animName, loaded, hScale] {
        // DestroyActor may have run while the creature loaded; the rider is then not spawned at
        // all.
        if (!self->goMorvane) return;
        // Out of sight while the rider loads: a creature without its rider must not flash up.
        if (Platform::SceneObject* pGo = self->goMorvane->gameObj())
            pGo->transform()->SetLocalPosition(Engine::ConstDefine::DISVISIBLE_POS);
        self->goHero = SpawnActor<UIModelHero>(strHero, Platform::Vector3::zero, Platform::Quaternion::identity, self->battleModel);
        self->goHero->OnLoaded([self, wpRoot, strMorvane, strHero, animName, loaded, hScale] {
            std::shared_ptr<Platform::UI::GGraph> pRoot = wpRoot.lock();
            if (!pRoot || pRoot->isDisposed()) {
                self->DestroyActor();  // nobody to show it to; the callback is not called either
                return;
            }
            self->TakeHolder(pRoot);
            // A unit released during the rider's load ends the preview here, without showing
            // anything or calling `loaded`.
            if (!self->goHero || !self->goMorvane) return;
            self->goHero->StartDriving(self->goMorvane);
            Platform::SceneObject* pHero = self->goHero->gameObj();
            Platform::SceneObject* pMorvane = self->goMorvane->gameObj();
            // This pair's seat bone sits off the saddle in the model files.
            if (pHero && strMorvane == "Morvane002" && strHero == "Hero001")
                pHero->transform()->SetLocalPosition(pHero->transform()->localPosition() + Platform::Vector3(0.f, 0.08f, -0.05f));
            if (pHero) pHero->transform()->SetLocalScale(Platform::Vector3(hScale, hScale, hScale));
            // Undoes the move out of sight made before the rider's load.
            if (pMorvane) pMorvane->transform()->SetLocalPosition(Platform::Vector3::zero);
            // The creature is shown when it has a model, otherwise the rider alone. With neither,
            // nothing is shown, but `loaded` still runs and gets null.
            Platform::SceneObject* pShown = pMorvane ? pMorvane : pHero;
            if (pShown) ShowOnHolder(pRoot, pShown, self->loadType, true);
            if (!animName.empty()) self->PlayAnimation(animName);
            if (loaded) loaded(pShown);
        });
    });
}

void UIModel::LoadHeroActor(const Holder& root, const std::string& strHero, int nLoadType, bool bBattleModel,
                            const std::string& animName, Loaded loaded) {
    loadType = nLoadType;
    battleModel = bBattleModel;
    std::shared_ptr<UIModel> self = shared_from_this();
    const std::weak_ptr<Platform::UI::GGraph> wpRoot = root;
    goHero = SpawnActor<UIModelHero>(strHero, Platform::Vector3::zero, Platform::Quaternion::identity, bBattleModel);
    goHero->OnLoaded([self, wpRoot, animName, loaded] {
        std::shared_ptr<Platform::UI::GGraph> pRoot = wpRoot.lock();
        if (!pRoot || pRoot->isDisposed()) {
            self->DestroyActor();
            return;
        }
        self->TakeHolder(pRoot);
        // The rider may have been released or have failed to load. Unlike LoadActor with a
        // released unit, this goes on and calls `loaded` with null.
        Platform::SceneObject* pShown = self->goHero ? self->goHero->gameObj() : nullptr;
        if (pShown) ShowOnHolder(pRoot, pShown, self->loadType, true);
        if (!animName.empty()) self->PlayAnimation(animName);
        if (loaded) loaded(pShown);
    });
}

void UIModel::LoadMorvaneActor(const Holder& root, const std::string& strMorvane, int nLoadType, bool bBattleModel,
                               const std::string& animName, Loaded loaded) {
    loadType = nLoadType;
    battleModel = bBattleModel;
    std::shared_ptr<UIModel> self = shared_from_this();
    const std::weak_ptr<Platform::UI::GGraph> wpRoot = root;
    goMorvane = SpawnActor<UIModelMorvane>(strMorvane, Platform::Vector3::zero, Platform::Quaternion::identity, bBattleModel);
    goMorvane->OnLoaded([self, wpRoot, animName, loaded] {
        std::shared_ptr<Platform::UI::GGraph> pRoot = wpRoot.lock();
        // Without a holder the loaded unit is released at once and `loaded` is not called.
        if (!pRoot || pRoot->isDisposed()) {
            self->DestroyActor();
            return;
        }
        self->TakeHolder(pRoot);
        Platform::SceneObject* pShown = self->goMorvane ? self->goMorvane->gameObj() : nullptr;
        if (pShown) ShowOnHolder(pRoot, pShown, self->loadType, true);
        if (!animName.empty()) self->PlayAnimation(animName);
        if (loaded) loaded(pShown);
    });
}

// The old preview must release its units before the assignment, which may drop its last owner. The
// test against `this` keeps a preview that loads again into its own holder from releasing the
// units it has just loaded. The root must not be null.
void UIModel::TakeHolder(const Holder& root) {
    if (UIModel* pOld = ModelIn(root.get()); pOld && pOld != this) pOld->DestroyActor();
    root->data = shared_from_this();
}

// Besides releasing the units, this clears the pointers that pending load callbacks test.
void UIModel::DestroyActor() {
    DestroyActor(goMorvane);
    DestroyActor(goHero);
    goMorvane.reset();
    goHero.reset();
}

// Only takes the model out of view; the units remain until DestroyActor. It goes by the loadType
// of the latest load, which must be the way the model was shown. The wrapper stays on the holder
// and ShowOnHolder uses it again.
void UIModel::ClearUIModel(const Platform::UI::GGraph* root) {
    if (root == nullptr) return;
    if (loadType == Engine::ConstDefine::UIMODELLOADTYPE_RENDERTEXTURE) {
        UIRenderTexture::Instance().RemoveModel(root);
    } else if (auto* pWrapper = dynamic_cast<Platform::UI::GoWrapper*>(root->displayObject())) {
        pWrapper->SetWrapTarget(nullptr);
    }
}

void UIModel::PlayAnimation(const std::string& animName) {
    if (animName.empty()) return;
    if (goMorvane) goMorvane->PlayAnimation(animName);
    if (goHero) goHero->PlayAnimation(animName);
}

void UIModel::SetColor(float fValue, float fAlpha) {
    if (goMorvane) goMorvane->SetColor(fValue, fAlpha);
    if (goHero) goHero->SetColor(fValue, fAlpha);
}

void UIModel::InitColor() {
    if (goMorvane) goMorvane->InitColor();
    if (goHero) goHero->InitColor();
}

// -- holders --

bool UIModel::IsHolderUsable(const Platform::UI::GGraph* root) {
    // The toolkit drops a disposed object's display object; the stand-in keeps it readable.
    return root != nullptr && !root->isDisposed() && root->displayObject() != nullptr &&
           root->displayObject()->gameObject() != nullptr;
}

// Narrower than the negation of IsHolderUsable: a live holder that has no display object yet is
// not gone.
bool UIModel::IsHolderGone(const std::weak_ptr<Platform::UI::GGraph>& wpRoot) {
    auto p = wpRoot.lock();
    return !p || p->isDisposed();
}

void UIModel::ShowOnHolder(const Holder& root, Platform::SceneObject* pObject, int nLoadType, bool bModel) {
    if (!root) return;
    if (nLoadType == Engine::ConstDefine::UIMODELLOADTYPE_RENDERTEXTURE) {
        UIRenderTexture::Instance().AddModel(root, pObject, bModel);
        Engine::RunReport::Instance().Count("preview shown on the stage");
        return;
    }
    if (auto* pWrapper = dynamic_cast<Platform::UI::GoWrapper*>(root->displayObject())) {
        pWrapper->SetWrapTarget(pObject);
    } else {
        root->SetNativeObject(std::make_shared<Platform::UI::GoWrapper>(pObject));
    }
    // Every type but the stage's is shown in the interface itself.
    Engine::RunReport::Instance().Count("preview shown in the interface");
}

Platform::SceneObject* UIModel::WrappedObject(const Platform::UI::GObject* root) {
    if (root == nullptr) return nullptr;
    auto* pWrapper = dynamic_cast<Platform::UI::GoWrapper*>(root->displayObject());
    return pWrapper ? pWrapper->wrapTarget() : nullptr;
}

// The pointer form of any_cast gives null for an empty slot or another type instead of throwing.
// The result is not owned by the caller and may dangle once the holder's `data` is replaced.
UIModel* UIModel::ModelIn(const Platform::UI::GObject* root) {
    if (root == nullptr) return nullptr;
    const auto* p = std::any_cast<std::shared_ptr<UIModel>>(&root->data);
    return p ? p->get() : nullptr;
}

// Reads the same slot as ModelIn, so a holder carries a model or an effect, not both.
UIEffect* UIModel::EffectIn(const Platform::UI::GObject* root) {
    if (root == nullptr) return nullptr;
    const auto* p = std::any_cast<std::shared_ptr<UIEffect>>(&root->data);
    return p ? p->get() : nullptr;
}

// -- inspection --

size_t UIModel::ActorCount() { return State().actorList.size(); }

// Counts units that FindActor would skip, so a result above 0 does not promise a reuse. Looking up
// with find avoids adding empty entries.
size_t UIModel::PooledCount(std::type_index type, const std::string& name) {
    const ClassState& s = State();
    auto itClass = s.dicActorPool.find(type);
    if (itClass == s.dicActorPool.end()) return 0;
    auto itName = itClass->second.find(name);
    return itName == itClass->second.end() ? 0 : itName->second.size();
}

bool UIModel::HasPrefab(const std::string& name) { return State().dicPrefab.contains(name); }
// The raw counter, which can lie beyond stencilEnd once the fresh ids have run out.
int UIModel::StencilCur() { return State().stencilCur; }
int UIModel::AsyncLoadIndex() { return State().m_nAsyncLoadIndex; }

}  // namespace Morvane::UI
