#pragma once
#include <any>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "resources/ModelLoad.h"

namespace Platform {
class Asset;
class AssetBundle;
class Component;
}  // namespace Platform

namespace Engine {

class AssetManager;
class AssetBundleInfo;

// The game-level asset loader over two bundle families: the model family (requests, grouped per
// bundle, at most MAX_LOAD_AMOUNT new bundle loads per frame, held back until the common
// resources are loaded) and the interface family (packages at once). Counts how often each
// bundle was taken and releases it in the per-frame release step once given back.
// Main thread only. Owned by the game instance as a shared object (completions hold it weakly).
class ModelManager : public std::enable_shared_from_this<ModelManager> {
public:
    static constexpr int32_t MAX_LOAD_AMOUNT = 2;
    static constexpr const char* BEGIN_ASSETBUNDLE_EFFECT = "effect";
    // Copies made ahead of each template of a common bundle: as many of one effect as a battle
    // shows at once before the first of them ends and its actor is reused, with room for another
    // course of the fight (five of one effect were seen at once).
    static constexpr size_t COMMON_CLONE_RESERVE = 8;

    ModelManager() = default;
    ~ModelManager();
    ModelManager(const ModelManager&) = delete;
    ModelManager& operator=(const ModelManager&) = delete;

    static ModelManager* Instance() { return s_pInstance; }  // set by Init

    void Init();          // records the instance; makes the hidden host "ModelManager"
    void InitManifest();  // new model and interface families, with their manifests
    void LoadCommonRes(); // the common phase: shaders first, then the bundles of "common.ver"

    // Queues an asset of the bundle that nType and strAssetBundle name (an empty asset name
    // means the base name). With wpTarget, the completion is dropped once that object is gone.
    std::shared_ptr<ModelLoad> AsyncLoadModel(MODEL_LOAD_TYPE nType, const std::string& strAssetBundle, std::any param,
                                              LoadDelegate onComplete, const std::string& strAssetName = "",
                                              int32_t nLoadIndex = -1, bool priority = false, bool commonres = false,
                                              std::weak_ptr<const void> wpTarget = {});
    // Queues a whole bundle named exactly strAssetBundle.
    std::shared_ptr<ModelLoad> AsyncLoadBundle(const std::string& strAssetBundle, std::any param, LoadDelegate onComplete,
                                               int32_t nLoadIndex = -1, bool priority = false, bool commonres = false,
                                               std::weak_ptr<const void> wpTarget = {});
    // An interface package or language bundle at once; the caller owns the platform bundle.
    std::shared_ptr<Platform::AssetBundle> SyncLoadBundleUI(int32_t nType, const std::string& strAssetBundle);
    std::shared_ptr<AssetBundleInfo> SyncLoadAssetBundle(const ModelLoad& request);
    std::shared_ptr<AssetBundleInfo> SyncLoadBundle(const std::string& strAssetBundle);
    std::shared_ptr<Platform::Asset> SyncLoadModel(MODEL_LOAD_TYPE nType, const std::string& strAssetName);

    void ClearModel(const std::string& strAssetBundle);  // one use given back, applied by the release step

    void LoadAssetBundleByTick();
    void UnLoadAssetBundleByTick();
    void Tick(float fDeltaSeconds);
    void Cleanup(bool bReleaseCommonRes);
    void Dispose() { Cleanup(true); }
    void OnLoadShaderDone();  // the shader manager's report

    bool IsModelLoading(const std::string& strName) const;
    static std::string GetAssetBundleName(int32_t nType, std::string_view strName);
    static void AssignAssetBundleName(std::string& strOut, int32_t nType, std::string_view strName);  // the same, into strOut's buffer
    static std::string GetUIAssetBundleName(int32_t nType, std::string_view strName);
    static std::string GetRealAssetName(std::string_view strName);
    static std::string_view RealAssetName(std::string_view strName);  // the same, as a view into strName

    // -- inspection and tests --
    MODEL_LOAD_STATE State() const { return m_nState; }
    int32_t UseCount(const std::string& strName, bool bCommon) const;
    int32_t PendingReleaseCount(const std::string& strName) const;
    size_t RunListSize() const { return m_lstAsyncLoader.size(); }
    size_t WaitListSize() const { return m_lstAsyncLoaderWait.size(); }
    std::vector<ASYNC_LOAD_STATE> RunListStates() const;
    const std::shared_ptr<AssetManager>& ModelFamily() const { return m_assetManagerModel; }
    const std::shared_ptr<AssetManager>& UIFamily() const { return m_assetManagerUI; }
    Platform::Component* Host() const;

private:
    void AddUnLoadScratch(size_t nNameChars);  // one more release step scratch entry, with its room
    void AddAsyncModelLoad(const std::shared_ptr<ModelLoad>& pLoad, bool priority, bool commonres);
    void OnBundleDone(const std::shared_ptr<AsyncModelLoad>& pGroup, const std::shared_ptr<AssetBundleInfo>& pInfo);
    void AsyncLoadBundleNameByLoader(const std::shared_ptr<AsyncModelLoad>& pGroup);
    void OnAssetDone(const std::shared_ptr<AsyncModelLoad>& pGroup, const std::string& strLoaded,
                     const std::shared_ptr<Platform::Asset>& pAsset);
    void RerocdAssetBundleLoad(const std::string& strName);
    void RemoveGroup(const std::shared_ptr<AsyncModelLoad>& pGroup);
    static void Complete(const std::shared_ptr<ModelLoad>& pLoad, const std::shared_ptr<AssetBundleInfo>& pInfo,
                         const std::shared_ptr<Platform::Asset>& pAsset);
    void ReleaseUses(std::map<std::string, int32_t>& mapUses, std::map<std::string, int32_t>& mapHeld);
    void OnCommonLoaded(const std::shared_ptr<ModelLoad>& pLoad);
    static void ReadyCommonTemplates(Platform::AssetBundle& bundle);
    void EndCommonPhase();
    void SeedBundleEntries();  // zero entries for every bundle of the model family's manifest

    inline static ModelManager* s_pInstance = nullptr;

    std::weak_ptr<Platform::Component> MonoHost;            // the hidden host's LoaderBehaviour
    std::shared_ptr<AssetManager> m_assetManagerModel;
    std::shared_ptr<AssetManager> m_assetManagerUI;
    MODEL_LOAD_STATE m_nState = STATE_LOADCOMMON;
    bool m_bCommonLoaded = false;                           // the common loads were issued
    std::string m_strAssetBundleCommonPath;                 // osDir + "/common.ver"
    std::vector<std::string> m_lstAssetBundleCommonName;    // common names still loading
    // Entries at zero are released bundles whose entries are kept for their next load.
    std::map<std::string, int32_t> m_cacheAssetBundle;      // group loads per bundle, normal phase
    std::map<std::string, int32_t> m_cacheAssetBundleCommon;  // group loads per bundle, common phase
    // Counts taken on each bundle (one per group load), given back whole when its use entry goes:
    // the use count above falls with every request given back, so it cannot tell how many.
    std::map<std::string, int32_t> m_heldAssetBundle;
    std::map<std::string, int32_t> m_heldAssetBundleCommon;
    std::vector<std::shared_ptr<AsyncModelLoad>> m_lstAsyncLoader;      // run list
    std::vector<std::shared_ptr<AsyncModelLoad>> m_lstAsyncLoaderWait;  // queued during the common phase
    std::map<std::string, int32_t> m_setUnLoadAssetBundle;     // pending releases per bundle (0: none)
    size_t m_nPendingReleases = 0;                              // entries above not at zero
    // Scratch of the release step: its first entries are the releases due in this step.
    // Made as releases are requested (one for each pending at once, at their most), each with
    // room for kUnLoadNameRoom chars: the step refills them and allocates nothing.
    std::vector<std::pair<std::string, int32_t>> m_lstUnLoadScratch;
    static constexpr size_t kUnLoadNameRoom = 128;  // chars; a package's longest bundle names are about 80
    std::vector<std::shared_ptr<AsyncModelLoad>> m_lstLoadTickScratch;  // LoadAssetBundleByTick's snapshot, empty between ticks
    std::vector<std::shared_ptr<ModelLoad>> m_lstDoneSpare;  // OnAssetDone's list storage between completions
    bool m_bInLoadTick = false;                                          // LoadAssetBundleByTick is running
    uint64_t m_nGeneration = 0;  // bumped when loads are stopped: late completions of older loads are dropped
};

}  // namespace Engine
