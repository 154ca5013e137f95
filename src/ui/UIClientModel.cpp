// The interface model previews of UIClient: heroes, creatures and effects in graph holders.
#include <memory>

#include "config/ConfigActors.h"
#include "config/ConfigDataGroup.h"
#include "config/ConfigUtils.h"
#include "util/ConstDefine.h"
#include "util/EngineLogger.h"
#include "platform/engine/Animation.h"
#include "platform/engine/SceneObject.h"
#include "platform/uikit/DisplayObject.h"
#include "platform/uikit/GObject.h"
#include "ui/UIClient.h"
#include "ui/UIEffect.h"
#include "ui/UIModel.h"

namespace Morvane::UI {

namespace {
// The actor row of a facade id; null when the table or the row is missing.
std::shared_ptr<const Config::ConfigActorsUnit> ActorRow(int nFacadeId) {
    return Engine::ConfigDataGroup<Config::ConfigActorsUnit>::Instance()->Get(nFacadeId);
}

// Hero and creature ids carry their type in all but the last two digits (truncating, so a
// negative id keeps its sign).
int FacadeOf(int nId, int nSkinId) {
    // The split works on the id's leading digits: with two digits dropped, 1203 gives type 12. A
    // small negative id such as -50 gives 0, while -150 gives -1, which the cast to uint32_t wraps
    // to 4294967295, so the row lookup has to cope with such a facade.
    return Engine::ConfigUtils::GetActorFacadeID(static_cast<uint32_t>(nId / Engine::ConstDefine::MORVANE_HERO_PLACE),
                                                 static_cast<uint32_t>(nSkinId));
}
}  // namespace

// Shows a hero and a creature together in one holder. Each early exit goes through
// OnLoadUIModelDone, so the caller hears back at once, with null or with the object already shown;
// past those exits the callback belongs to the new UIModel, which reports when its load ends.
void UIClient::LoadUIModel(const Holder& root, int heroId, int heroSkinID, int morvaneId, int morvaneSkinId, int loadType,
                           bool battleModel, const std::string& animName, ObjectLoaded loaded, float hScale) {
    // The code below dereferences root without another check, so this test must turn away a null
    // holder as well as an unusable one.
    if (!UIModel::IsHolderUsable(root.get())) {
        MLOG_ERROR_FMT("LoadUIModel Error By heroid({0}) morvaneId({1}) ", heroId, morvaneId);
        OnLoadUIModelDone(root, nullptr, animName, loaded);
        return;
    }
    const int nHeroFacade = FacadeOf(heroId, heroSkinID);
    const int nMorvaneFacade = FacadeOf(morvaneId, morvaneSkinId);
    auto pHeroRow = ActorRow(nHeroFacade);
    auto pMorvaneRow = ActorRow(nMorvaneFacade);
    // Both rows are looked up before either result is acted on, so a call with two bad ids logs
    // both, yet loaded still runs just once.
    if (!pHeroRow) MLOG_ERROR_FMT("load config fail by hero {0}_{1}_{2}", heroId, heroSkinID, nHeroFacade);
    if (!pMorvaneRow) MLOG_ERROR_FMT("load config fail by morvane {0}_{1}_{2}", morvaneId, morvaneSkinId, nMorvaneFacade);
    if (!pHeroRow || !pMorvaneRow) {
        OnLoadUIModelDone(root, nullptr, animName, loaded);
        return;
    }
    // The holder's two parameters remember which pair was last requested: hero facade in
    // dataParam1, creature facade in dataParam2. Both must match to skip the load. They are
    // written when a load starts, not when it ends, so a repeated request can match while the
    // first is still loading and gets whatever WrappedObject has at that moment.
    if (root->dataParam1 == nHeroFacade && root->dataParam2 == nMorvaneFacade) {
        OnLoadUIModelDone(root, UIModel::WrappedObject(root.get()), animName, loaded);
        return;
    }
    // The clearing has to come before the two assignments, because ClearUIModel sets both
    // parameters to 0 and would wipe the new ids.
    ClearUIModel(root);
    root->dataParam2 = nMorvaneFacade;
    root->dataParam1 = nHeroFacade;
    auto pModel = std::make_shared<UIModel>();
    // The creature's model goes in ahead of the hero's, the reverse of this method's own parameter
    // order.
    pModel->LoadActor(root, pMorvaneRow->Model, pHeroRow->Model, loadType, battleModel, animName, std::move(loaded), hScale);
}

void UIClient::LoadUIHeroModel(const Holder& root, int heroId, int heroSkinID, int loadType, bool battleModel,
                               const std::string& animName, ObjectLoaded loaded) {
    LoadSingleUIModel(root, "heroid", "hero", heroId, heroSkinID, &UIModel::LoadHeroActor, loadType, battleModel, animName,
                      std::move(loaded));
}

void UIClient::LoadUIMorvaneModel(const Holder& root, int morvaneId, int morvaneSkinId, int loadType, bool battleModel,
                                  const std::string& animName, ObjectLoaded loaded) {
    LoadSingleUIModel(root, "morvaneId", "morvane", morvaneId, morvaneSkinId, &UIModel::LoadMorvaneActor, loadType,
                      battleModel, animName, std::move(loaded));
}

// A holder that already shows this facade is answered with its model instead of a second load.
void UIClient::LoadSingleUIModel(const Holder& root, const char* idLabel, const char* kindLabel, int nId, int nSkinId,
                                 SingleLoad load, int loadType, bool battleModel, const std::string& animName,
                                 ObjectLoaded loaded) {
    // Same steps as LoadUIModel for one actor. The labels only shape the log text, and load picks
    // the UIModel method, so the hero and creature variants share the checks and the bookkeeping.
    if (!UIModel::IsHolderUsable(root.get())) {
        MLOG_ERROR_FMT("LoadUIModel Error By {0}({1}) ", idLabel, nId);
        OnLoadUIModelDone(root, nullptr, animName, loaded);
        return;
    }
    const int nFacade = FacadeOf(nId, nSkinId);
    auto pRow = ActorRow(nFacade);
    if (!pRow) {
        MLOG_ERROR_FMT("load config fail by {0} {1}_{2}_{3}", kindLabel, nId, nSkinId, nFacade);
        OnLoadUIModelDone(root, nullptr, animName, loaded);
        return;
    }
    if (root->dataParam1 == nFacade) {
        OnLoadUIModelDone(root, UIModel::WrappedObject(root.get()), animName, loaded);
        return;
    }
    ClearUIModel(root);
    // Zero stands for no second actor. After a single load of facade 1203 the holder has (1203,
    // 0), so a later LoadUIModel for the pair (1203, 4501) does not match and loads afresh.
    root->dataParam2 = 0;
    root->dataParam1 = nFacade;
    auto pModel = std::make_shared<UIModel>();
    ((*pModel).*load)(root, pRow->Model, loadType, battleModel, animName, std::move(loaded));
}

void UIClient::OnLoadUIModelDone(const Holder& root, Platform::SceneObject* obj, const std::string& animName,
                                 const ObjectLoaded& loaded) {
    // The animation starts before the callback, so loaded receives an object that has already been
    // told to play. A null object skips the animation, and with it any use of root, but loaded is
    // still told.
    if (obj != nullptr && !animName.empty()) {
        if (UIModel* pModel = UIModel::ModelIn(root.get())) pModel->PlayAnimation(animName);
    }
    if (loaded) loaded(obj);
}

void UIClient::LoadUIEffect(const Holder& root, const std::string& strEffectName, int loadType, ObjectLoaded loaded) {
    if (!UIModel::IsHolderUsable(root.get())) {
        MLOG_ERROR("LoadUIEffect Error. " + strEffectName);
        if (loaded) loaded(nullptr);
        return;
    }
    // Effects have no match against what is shown: each call clears the old effect and loads
    // again, even for the same name.
    ClearUIEffect(root);
    auto pEffect = std::make_shared<UIEffect>();
    pEffect->LoadActor(root, strEffectName, loadType, std::move(loaded));
}

void UIClient::ClearUIModel(const Holder& root) {
    if (!root) return;
    // Only a model leaves the slot: an effect shown there stays until ClearUIEffect, which
    // destroys it (dropping it here would leave its object behind for good).
    if (UIModel* pModel = UIModel::ModelIn(root.get())) {
        // The slot is reset last, since pModel is a raw pointer found through the holder and
        // releasing the slot may end the model it points to.
        pModel->DestroyActor();
        pModel->ClearUIModel(root.get());
        root->data.reset();
    }
    // Zeroed even when no model was found, so the next request for the same ids is not taken for
    // one already shown.
    root->dataParam1 = 0;
    root->dataParam2 = 0;
}

void UIClient::ClearUIEffect(const Holder& root) {
    if (!root) return;
    // The facade parameters are left alone here, as they describe models and no effect load writes
    // them.
    if (UIEffect* pEffect = UIModel::EffectIn(root.get())) {
        pEffect->DestroyActor(root.get());
        root->data.reset();
    }
}

void UIClient::ClearAllUIModel() {
    UIModel::Cleanup();
    UIEffect::Cleanup();
}

void UIClient::PlayUIModelAnimation(const Holder& root, const std::string& animName) {
    // A holder with no model in its slot, for instance one that shows an effect, ignores the call.
    if (UIModel* pModel = UIModel::ModelIn(root.get())) pModel->PlayAnimation(animName);
}

void UIClient::SetUIModelColor(const Holder& root, float value, float alpha) {
    if (UIModel* pModel = UIModel::ModelIn(root.get())) pModel->SetColor(value, alpha);
}

void UIClient::PlayGoWrapperAnimation(const std::shared_ptr<Platform::UI::GObject>& target, const std::string& name) {
    if (!target || target->displayObject() == nullptr) return;
    Platform::UI::DisplayObject* pDisplay = target->displayObject();
    Platform::Animation* pAnimation = nullptr;
    // The display object's own subtree is searched first, and the wrapped object is tried only
    // when that finds no Animation, so one under the wrapper wins. If neither has one, the call
    // ends quietly.
    if (Platform::SceneObject* pGo = pDisplay->gameObject()) pAnimation = pGo->GetComponentInChildren<Platform::Animation>();
    // On the device the wrapped object hangs below the wrapper's own object; here the wrapper
    // only refers to it, so it is searched as the wrapper's subtree.
    if (pAnimation == nullptr) {
        if (auto* pWrapper = dynamic_cast<Platform::UI::GoWrapper*>(pDisplay); pWrapper && pWrapper->wrapTarget())
            pAnimation = pWrapper->wrapTarget()->GetComponentInChildren<Platform::Animation>();
    }
    if (pAnimation) pAnimation->Play(name);
}

}  // namespace Morvane::UI
