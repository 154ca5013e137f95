#pragma once
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Platform { class Asset; }

namespace Engine {

class AssetBundleInfo;

// The load kind; it selects the bundle name (see ModelManager::GetAssetBundleName).
enum MODEL_LOAD_TYPE : int32_t {
    MODEL_LOAD_TYPE_NONE = 0,
    MODEL_LOAD_TYPE_CHARACTER = 1,
    MODEL_LOAD_TYPE_CHARACTER_HIGH = 2,
    MODEL_LOAD_TYPE_EFFECT = 3,
    MODEL_LOAD_TYPE_TERRAIN = 4,
    MODEL_LOAD_TYPE_MAPELEMENT = 5,
    MODEL_LOAD_TYPE_UIEFFECT = 6,
    MODEL_LOAD_TYPE_UIPANEL = 100,
    MODEL_LOAD_TYPE_UILANG = 101,
};

enum MODEL_LOAD_STATE : int32_t { STATE_LOADCOMMON = 0, STATE_LOADNORMAL = 1 };

// State of one bundle group.
enum ASYNC_LOAD_STATE : int32_t { STATE_INIT = 0, STATE_LOADING = 1, STATE_LOADBUNDLEDONE = 2, STATE_LOADED = 3 };

struct ModelLoad;
// The completion: (request, open bundle, loaded asset); on failure bundle and asset are null.
// A bundle-only request gets a null asset on success.
using LoadDelegate = std::function<void(const std::shared_ptr<ModelLoad>& loader, const std::shared_ptr<AssetBundleInfo>& ab,
                                        const std::shared_ptr<Platform::Asset>& go)>;

// One request, handed back to its completion.
struct ModelLoad {
    MODEL_LOAD_TYPE nType = MODEL_LOAD_TYPE_NONE;
    std::string strAssetName;    // its last path part is the asset's name in the bundle; empty: the bundle only
    std::string strAssetBundle;  // final bundle name in the model family; the key for ClearModel
    LoadDelegate onComplete;
    // The completion was bound to a receiver: once that receiver is gone, the completion is dropped.
    bool bHaveTargetByOnComplete = false;
    std::weak_ptr<const void> wpTarget;
    std::any param;              // the caller's value, untouched
    int32_t nLoadIndex = -1;     // the caller's tag, untouched
    void ResetForReuse();        // as new, its storage kept (see KeptRecords)
};

// The group of all queued requests for one bundle.
struct AsyncModelLoad {
    std::string strAssetBundle;
    ASYNC_LOAD_STATE nState = STATE_INIT;
    std::vector<std::shared_ptr<ModelLoad>> lstLoad;  // arrival order
    std::shared_ptr<AssetBundleInfo> pInfo;           // the bundle once open
    void ResetForReuse();                             // as new, its storage kept (see KeptRecords)
};

// Records of the world's battle-model loader.
struct PreLoadUnit {
    MODEL_LOAD_TYPE nType = MODEL_LOAD_TYPE_NONE;
    std::string strName;
};
struct AsyncLoadModelUnit {
    std::any param;
    std::function<void(int32_t nLoadIndex, const std::any& param, const std::shared_ptr<Platform::Asset>& go)> action;
    int32_t asyncLoadIndex = 0;
};

}  // namespace Engine
