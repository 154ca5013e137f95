#pragma once
#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/InlineFunction.h"
#include "platform/engine/Routine.h"

namespace Platform {
class Asset;
class AssetBundleManifest;
class AssetBundle;
class Component;
}  // namespace Platform

namespace Engine {

class AssetBundleInfo;
class AssetManager;

// The counts one multi-frame open has taken so far, so that a stopped open can give them back.
struct LoadTicket {
    std::string strBundle;             // the bundle this open is for (its dependencies are opened first)
    std::vector<std::string> lstHeld;  // one entry per count taken, in order
    bool bFreshBundle = false;         // this open made the bundle's cache entry (owns its dependency counts)
    bool bAbandoned = false;           // stopped: counts that arrive later are not taken
    bool bDone = false;                // the counts now belong to the caller
    void ResetForReuse();              // as new, its storage kept (see KeptRecords)
};

// One multi-frame open of one bundle. Later opens of the same name join it while it is Loading;
// when the platform open completes, every joined open that is still live gets one count.
class AssetAsynLoader : public std::enable_shared_from_this<AssetAsynLoader> {
public:
    enum class State { None = 0, Loading = 1, Loaded = 2 };

    AssetAsynLoader(std::weak_ptr<AssetManager> wpManager, std::string strName)
        : m_assetManager(std::move(wpManager)), m_assertName(std::move(strName)) {}
    // A loader from the kept ones (fresh state, the name's and list's storage kept from before).
    static std::shared_ptr<AssetAsynLoader> Make(std::weak_ptr<AssetManager> wpManager, const std::string& strName);
    static std::shared_ptr<LoadTicket> MakeTicket(const std::string& strBundle);  // the same for a ticket
    // Starts the open for the ticket. Nothing when the manager or its host is gone or the state
    // is not None. A cached bundle is retained at once and the loader is Loaded.
    void LoadAsyn(const std::shared_ptr<LoadTicket>& pTicket);
    void Retain(const std::shared_ptr<LoadTicket>& pTicket);  // joins: one more count when the open completes

    const std::string& assertName() const { return m_assertName; }
    bool IsLoading() const { return m_state == State::Loading; }
    bool IsLoaded() const { return m_state == State::Loaded; }
    int nRetain() const { return m_nRetain; }

private:
    void OnOpened(const std::shared_ptr<Platform::AssetBundle>& pBundle, const std::string& strPath);

public:
    void ResetForReuse();  // as new, its storage kept (see KeptRecords)

private:

    std::weak_ptr<AssetManager> m_assetManager;
    std::string m_assertName;
    State m_state = State::None;
    int m_nRetain = 0;                                  // opens that joined this one
    std::vector<std::shared_ptr<LoadTicket>> m_lstTickets;  // creator first, then joiners
};

// One bundle family: a folder of bundles with its manifest. Opens bundles with their
// dependencies at once or over frames (on the owner's host object) through the shared cache.
// Main thread only. Owned by its manager as a shared object: routines hold it weakly.
class AssetManager : public std::enable_shared_from_this<AssetManager> {
public:
    // Completions keep a target of a few handles in place: a load's steps each made one.
    using BundleCallback = Platform::InlineFunction<void(const std::shared_ptr<AssetBundleInfo>&, const std::any&)>;
    using AssetCallback = Platform::InlineFunction<void(const std::shared_ptr<AssetBundleInfo>&, const std::string&,
                                                        const std::shared_ptr<Platform::Asset>&, const std::any&)>;

    AssetManager(std::weak_ptr<Platform::Component> wpHost, std::string strFolderPath, std::string strManifestName);
    ~AssetManager();

    void Init();  // reads the manifest
    // With dependencies, at once; null when the bundle does not open (dependency counts stay).
    std::shared_ptr<AssetBundleInfo> LoadAssetBundle(const std::string& strName, bool bUnloadAllLoadedObjects);
    // With dependencies, over frames; callback(info or null, param). Cached: at once.
    void LoadAssetBundleAsyn(const std::string& strName, BundleCallback callback, std::any param);
    // The asset by name from an open bundle, over frames; callback(info, name, asset or null, param).
    void LoadAssetBundleNameAsyn(const std::shared_ptr<AssetBundleInfo>& pInfo, std::string strAssetName,
                                 AssetCallback callback, std::any param);
    void LoadAssetBundleInNameAsyn(const std::string& strAssetBundleName, const std::string& strAssetName,
                                   AssetCallback callback, std::any param);
    void UnloadAssetBundle(const std::string& strName);
    // The manifest's full dependency list (cached in the shared table when not empty); nullopt
    // (logged) without a manifest.
    std::optional<std::vector<std::string>> GetDependencies(const std::string& strName);
    // Forgets the loaders in flight and gives back every count that a stopped open was holding
    // (the owner calls it right after stopping its host's routines).
    void Clear();

    std::weak_ptr<Platform::Component> MonoHost;
    std::string FolderPath;          // family folder with a trailing slash ("android/model/")
    std::string ManifestName;        // "model", "ui", "sound"
    std::string DoNotReleaseTitle;   // a bundle whose name contains it is pinned (empty: none)
    bool Log = false;
    std::shared_ptr<Platform::AssetBundleManifest> Manifest;  // null when reading it failed
    std::vector<std::shared_ptr<AssetAsynLoader>> lstAsyncLoaderLoading;

private:
    friend class AssetAsynLoader;
    std::shared_ptr<AssetBundleInfo> doLoadAssetBundle(const std::string& strName, bool bUnloadAllLoadedObjects);
    void ClaimDependencies(const std::string& strName, AssetBundleInfo& info);  // a direct open of a bundle so far open only as a dependency
    std::vector<std::string> LoadDependencies(const std::string& strName);  // the ones that opened
    void SetBundleInfo(AssetBundleInfo& info) const;
    std::shared_ptr<AssetAsynLoader> JoinOrStart(const std::string& strName, const std::shared_ptr<LoadTicket>& pTicket);
    void RemoveLoader(const std::shared_ptr<AssetAsynLoader>& pLoader);
    static void GiveBack(LoadTicket& ticket);

    static Platform::Routine OpenSequence(std::weak_ptr<AssetManager> wpSelf, std::string strName,
                                          BundleCallback callback, std::any param, std::shared_ptr<LoadTicket> pTicket);
    static Platform::Routine AssetSequence(std::shared_ptr<AssetBundleInfo> pInfo, std::string strAssetName,
                                           AssetCallback callback, std::any param);

    std::vector<std::shared_ptr<LoadTicket>> m_lstTickets;  // opens over frames not yet called back
};

}  // namespace Engine
