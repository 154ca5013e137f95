#include "resources/AssetManager.h"

#include <algorithm>

#include "util/EngineLogger.h"
#include "platform/engine/AssetBundle.h"
#include "platform/engine/Component.h"
#include "resources/AssetBundleCache.h"
#include "resources/AssetBundleInfo.h"
#include "resources/KeptRecords.h"
#include "resources/VersionManager.h"

namespace Engine {

namespace {
// Paths of one open, built in kept storage (main thread; each is used up before the next open).
std::string& ScratchName() {
    static std::string s;
    return s;
}
std::string& ScratchPath() {
    static std::string s;
    return s;
}
}  // namespace

// -- AssetAsynLoader --

std::shared_ptr<AssetAsynLoader> AssetAsynLoader::Make(std::weak_ptr<AssetManager> wpManager, const std::string& strName) {
    auto p = KeptRecords<AssetAsynLoader>::Take([] { return new AssetAsynLoader({}, {}); });
    p->m_assetManager = std::move(wpManager);
    p->m_assertName.assign(strName);
    return p;
}

std::shared_ptr<LoadTicket> AssetAsynLoader::MakeTicket(const std::string& strBundle) {
    auto p = KeptRecords<LoadTicket>::Take([] { return new LoadTicket(); });
    p->strBundle.assign(strBundle);
    return p;
}

void LoadTicket::ResetForReuse() {
    strBundle.clear();
    lstHeld.clear();
    bFreshBundle = false;
    bAbandoned = false;
    bDone = false;
}

void AssetAsynLoader::ResetForReuse() {
    m_assetManager.reset();
    m_assertName.clear();
    m_state = State::None;
    m_nRetain = 0;
    m_lstTickets.clear();
}

void AssetAsynLoader::LoadAsyn(const std::shared_ptr<LoadTicket>& pTicket) {
    auto pManager = m_assetManager.lock();
    if (!pManager || !pManager->MonoHost.lock() || m_state != State::None) return;
    m_lstTickets.push_back(pTicket);
    if (auto pInfo = AssetBundleCache::GetBundleCache(m_assertName)) {
        pInfo->Retain();
        pTicket->lstHeld.push_back(m_assertName);
        m_state = State::Loaded;
        return;
    }
    m_state = State::Loading;
    std::string& strName = ScratchName();
    std::string& strPath = ScratchPath();
    strName.assign(pManager->FolderPath).append(m_assertName);
    if (!VersionManager::Instance().IsResFileExist(strName, strPath, true)) {
        MLOG_ERROR("Manifest file not exist: " + pManager->FolderPath + m_assertName + " " + strPath);
        m_state = State::Loaded;
        return;
    }
    // The completion, not a routine, takes the result: an open that outlives a stopped routine
    // still lands in the cache (or is closed), so its counts can be given back. The path rides
    // in the request, which the completion is handed.
    auto pRequest = Platform::AssetBundle::LoadFromFileAsync(strPath);
    pRequest->SetCompleted([pSelf = shared_from_this()](Platform::AsyncOperation& op) {
        auto& request = static_cast<Platform::AssetBundleCreateRequest&>(op);
        pSelf->OnOpened(request.assetBundle(), request.path());
    });
}

void AssetAsynLoader::Retain(const std::shared_ptr<LoadTicket>& pTicket) {
    ++m_nRetain;
    m_lstTickets.push_back(pTicket);
}

void AssetAsynLoader::OnOpened(const std::shared_ptr<Platform::AssetBundle>& pBundle, const std::string& strPath) {
    m_state = State::Loaded;
    // The live tickets, filtered in the list's own storage, which goes back to the list after.
    std::vector<std::shared_ptr<LoadTicket>> lstLive = std::move(m_lstTickets);
    m_lstTickets.clear();
    lstLive.erase(std::remove_if(lstLive.begin(), lstLive.end(), [](const auto& t) { return t->bAbandoned; }), lstLive.end());
    struct GiveStorageBack {
        std::vector<std::shared_ptr<LoadTicket>>& lst;
        std::vector<std::shared_ptr<LoadTicket>>& own;
        ~GiveStorageBack() {
            lst.clear();
            if (own.empty() && own.capacity() < lst.capacity()) own.swap(lst);
        }
    } giveBack{lstLive, m_lstTickets};

    if (auto pCached = AssetBundleCache::GetBundleCache(m_assertName)) {
        // Opened at once by someone else while this open was in flight: the cached one serves,
        // and a second platform bundle (possible only outside strict mode) is closed again.
        if (pBundle) pBundle->Unload(false);
        for (const auto& t : lstLive) {
            pCached->Retain();
            t->lstHeld.push_back(m_assertName);
        }
        return;
    }
    if (!pBundle) {
        MLOG_ERROR("AssetBundleName file not exist:" + strPath);
        return;
    }
    auto pManager = m_assetManager.lock();
    if (lstLive.empty() || !pManager) {
        pBundle->Unload(false);  // every open that wanted it was stopped
        return;
    }
    auto pInfo = AssetBundleInfo::Make(pBundle, m_assertName);
    pManager->SetBundleInfo(*pInfo);
    pInfo->bDependenciesHeld = false;
    AssetBundleCache::SetBundleCache(m_assertName, pInfo);
    bool bFirst = true;
    for (const auto& t : lstLive) {
        if (!bFirst) pInfo->Retain();
        t->lstHeld.push_back(m_assertName);
        if (bFirst && t->strBundle == m_assertName) {
            t->bFreshBundle = true;
            pInfo->bDependenciesHeld = true;
            // The dependency counts this open took so far become the bundle's own.
            for (const auto& strHeld : t->lstHeld)
                if (strHeld != m_assertName) pInfo->lstHeldDependencies.push_back(strHeld);
        }
        bFirst = false;
    }
}

// -- AssetManager --

AssetManager::AssetManager(std::weak_ptr<Platform::Component> wpHost, std::string strFolderPath, std::string strManifestName)
    : MonoHost(std::move(wpHost)), FolderPath(std::move(strFolderPath)), ManifestName(std::move(strManifestName)) {}

AssetManager::~AssetManager() { Clear(); }

void AssetManager::Init() {
    lstAsyncLoaderLoading.clear();
    Manifest.reset();
    std::string strPath;
    if (!VersionManager::Instance().IsResFileExist(FolderPath + ManifestName, strPath, true)) {
        MLOG_ERROR("Manifest file not exist: " + ManifestName + " " + strPath);
        return;
    }
    auto pBundle = Platform::AssetBundle::LoadFromFile(strPath);
    if (!pBundle) {
        MLOG_ERROR("Manifest file is null: " + ManifestName + " " + strPath);
        return;
    }
    Manifest = pBundle->LoadAsset<Platform::AssetBundleManifest>("AssetBundleManifest");
    if (!Manifest) {
        for (const auto& strAsset : pBundle->GetAllAssetNames()) {
            if ((Manifest = pBundle->LoadAsset<Platform::AssetBundleManifest>(strAsset))) break;
        }
    }
    pBundle->Unload(false);
    if (!Manifest) {
        MLOG_ERROR("Load manifest error: can not get manifest from assetBundle");
        return;
    }
    // The family's bundles get their cache entries now, empty: a first open mid-battle finds one.
    AssetBundleCache::Reserve(Manifest->GetAllAssetBundles());
}

std::optional<std::vector<std::string>> AssetManager::GetDependencies(const std::string& strName) {
    if (!Manifest) {
        MLOG_ERROR("Manifest is null!");
        return std::nullopt;
    }
    std::vector<std::string> lst;
    for (auto& strDep : Manifest->GetAllDependencies(strName)) {
        // A manifest comes from outside: a bundle that needs itself, or a dependency listed
        // twice, would take counts nobody gives back.
        if (strDep == strName || std::find(lst.begin(), lst.end(), strDep) != lst.end()) {
            MLOG_ERROR_FMT("Manifest lists {0} twice or as its own dependency, for {1}; dropped", strDep, strName);
            continue;
        }
        lst.push_back(std::move(strDep));
    }
    if (!lst.empty()) AssetBundleCache::SetDependCache(strName, lst);
    return lst;
}

void AssetManager::SetBundleInfo(AssetBundleInfo& info) const {
    info.bDoNotRelease = !DoNotReleaseTitle.empty() && info.assetBundleName.find(DoNotReleaseTitle) != std::string::npos;
    info.bLog = Log;
    if (Log) MLOG_ERROR("LoadBundle " + info.assetBundleName);
}

std::shared_ptr<AssetBundleInfo> AssetManager::doLoadAssetBundle(const std::string& strName, bool bUnloadAllLoadedObjects) {
    if (auto pInfo = AssetBundleCache::GetBundleCache(strName)) {
        pInfo->Retain();
        return pInfo;
    }
    std::string strPath;
    if (!VersionManager::Instance().IsResFileExist(FolderPath + strName, strPath, true)) {
        MLOG_ERROR_FMT("doLoadAssetBundle file not exist: {0}  {1}", strName, strPath);
        return nullptr;
    }
    auto pBundle = Platform::AssetBundle::LoadFromFile(strPath);
    if (!pBundle) {
        MLOG_ERROR_FMT("doLoadAssetBundle asset is null: {0}  {1}", strName, strPath);
        return nullptr;
    }
    auto pInfo = AssetBundleInfo::Make(pBundle, strName);
    SetBundleInfo(*pInfo);
    pInfo->bDependenciesHeld = false;  // LoadAssetBundle claims them for a direct open
    AssetBundleCache::SetBundleCache(strName, pInfo);
    if (bUnloadAllLoadedObjects) pInfo->SetUnloadAllLoadedObjects();
    return pInfo;
}

void AssetManager::ClaimDependencies(const std::string& strName, AssetBundleInfo& info) {
    if (info.bDependenciesHeld) return;
    // Open so far only as another bundle's dependency: nothing counts its own dependencies yet,
    // and the bundle that needed it may close them while this direct open still uses them.
    info.bDependenciesHeld = true;
    info.lstHeldDependencies = LoadDependencies(strName);
}

std::vector<std::string> AssetManager::LoadDependencies(const std::string& strName) {
    std::vector<std::string> lstOpened;
    if (!Manifest) {
        MLOG_ERROR("Manifest is null!");
        return lstOpened;
    }
    const auto lst = GetDependencies(strName);
    if (!lst) return lstOpened;
    for (const auto& strDep : *lst)
        if (doLoadAssetBundle(strDep, false)) lstOpened.push_back(strDep);
    return lstOpened;
}

std::shared_ptr<AssetBundleInfo> AssetManager::LoadAssetBundle(const std::string& strName, bool bUnloadAllLoadedObjects) {
    if (auto pInfo = AssetBundleCache::GetBundleCache(strName)) {
        pInfo->Retain();
        ClaimDependencies(strName, *pInfo);
        return pInfo;
    }
    std::vector<std::string> lstDeps = LoadDependencies(strName);
    auto pInfo = doLoadAssetBundle(strName, bUnloadAllLoadedObjects);
    if (pInfo) {
        pInfo->bDependenciesHeld = true;
        pInfo->lstHeldDependencies = std::move(lstDeps);
    }
    return pInfo;
}

std::shared_ptr<AssetAsynLoader> AssetManager::JoinOrStart(const std::string& strName, const std::shared_ptr<LoadTicket>& pTicket) {
    for (const auto& p : lstAsyncLoaderLoading) {
        if (p->IsLoading() && p->assertName() == strName) {
            p->Retain(pTicket);
            return p;
        }
    }
    auto p = AssetAsynLoader::Make(weak_from_this(), strName);
    p->LoadAsyn(pTicket);
    lstAsyncLoaderLoading.push_back(p);
    return p;
}

void AssetManager::RemoveLoader(const std::shared_ptr<AssetAsynLoader>& pLoader) {
    auto it = std::find(lstAsyncLoaderLoading.begin(), lstAsyncLoaderLoading.end(), pLoader);
    if (it != lstAsyncLoaderLoading.end()) lstAsyncLoaderLoading.erase(it);
}

void AssetManager::LoadAssetBundleAsyn(const std::string& strName, BundleCallback callback, std::any param) {
    auto pHost = MonoHost.lock();
    if (!pHost) return;
    if (auto pInfo = AssetBundleCache::GetBundleCache(strName)) {
        pInfo->Retain();
        ClaimDependencies(strName, *pInfo);
        if (callback) callback(pInfo, param);
        return;
    }
    auto pTicket = AssetAsynLoader::MakeTicket(strName);
    m_lstTickets.push_back(pTicket);
    pHost->StartRoutine(OpenSequence(weak_from_this(), strName, std::move(callback), std::move(param), pTicket));
}

Platform::Routine AssetManager::OpenSequence(std::weak_ptr<AssetManager> wpSelf, std::string strName,
                                             BundleCallback callback, std::any param, std::shared_ptr<LoadTicket> pTicket) {
    std::vector<std::string> lstDeps;
    {
        auto pSelf = wpSelf.lock();
        if (!pSelf) co_return;
        if (auto lst = pSelf->GetDependencies(strName)) lstDeps = std::move(*lst);
    }
    for (size_t i = 0; i < lstDeps.size(); ++i) {
        std::shared_ptr<AssetAsynLoader> pLoader;
        {
            auto pSelf = wpSelf.lock();
            if (!pSelf) co_return;
            pLoader = pSelf->JoinOrStart(lstDeps[i], pTicket);
        }
        while (!pLoader->IsLoaded()) co_await Platform::WaitFrame{};
        if (auto pSelf = wpSelf.lock()) pSelf->RemoveLoader(pLoader);
        else co_return;
    }
    co_await Platform::WaitFrame{};
    std::shared_ptr<AssetAsynLoader> pLoader;
    {
        auto pSelf = wpSelf.lock();
        if (!pSelf) co_return;
        // Joinable, unlike a plain loader: two opens of one bundle in the same window share one file open.
        pLoader = pSelf->JoinOrStart(strName, pTicket);
    }
    while (!pLoader->IsLoaded()) co_await Platform::WaitFrame{};
    auto pSelf = wpSelf.lock();
    if (!pSelf) co_return;
    pSelf->RemoveLoader(pLoader);
    pTicket->bDone = true;
    auto& lstTickets = pSelf->m_lstTickets;
    lstTickets.erase(std::remove(lstTickets.begin(), lstTickets.end(), pTicket), lstTickets.end());

    const bool bHeld = std::find(pTicket->lstHeld.begin(), pTicket->lstHeld.end(), strName) != pTicket->lstHeld.end();
    std::shared_ptr<AssetBundleInfo> pInfo = bHeld ? AssetBundleCache::GetBundleCache(strName) : nullptr;
    if (pInfo && !pTicket->bFreshBundle && !pInfo->bDependenciesHeld) {
        // Open so far only as another bundle's dependency: the counts this sequence took on the
        // dependencies become the bundle's own, given back when it closes.
        pInfo->lstHeldDependencies.clear();
        for (const auto& strHeld : pTicket->lstHeld)
            if (strHeld != strName) pInfo->lstHeldDependencies.push_back(strHeld);
        pInfo->bDependenciesHeld = true;
        pTicket->bFreshBundle = true;
    } else if (pInfo && !pTicket->bFreshBundle) {
        // The bundle was already open: its dependencies are counted by its open life, so the
        // counts this sequence took on them are surplus.
        for (const auto& strHeld : pTicket->lstHeld)
            if (strHeld != strName) AssetBundleCache::UnloadAssetBundle(strHeld);
    }
    pSelf.reset();
    if (callback) callback(pInfo, param);
}

void AssetManager::LoadAssetBundleNameAsyn(const std::shared_ptr<AssetBundleInfo>& pInfo, std::string strAssetName,
                                           AssetCallback callback, std::any param) {
    auto pHost = MonoHost.lock();
    if (!pHost) return;
    pHost->StartRoutine(AssetSequence(pInfo, std::move(strAssetName), std::move(callback), std::move(param)));
}

Platform::Routine AssetManager::AssetSequence(std::shared_ptr<AssetBundleInfo> pInfo, std::string strAssetName,
                                              AssetCallback callback, std::any param) {
    if (!pInfo || !pInfo->assetBundle || pInfo->assetBundle->IsUnloaded()) {
        MLOG_ERROR("doLoadAssetBundleNameAsyn asset is null: " + strAssetName);
        co_return;
    }
    if (strAssetName.empty()) {
        co_await Platform::WaitFrame{};
        if (callback) callback(pInfo, strAssetName, nullptr, param);
        co_return;
    }
    auto pRequest = pInfo->assetBundle->LoadAssetAsync(strAssetName);
    while (!pRequest->isDone()) co_await Platform::WaitFrame{};
    if (callback) callback(pInfo, strAssetName, pRequest->asset(), param);
}

void AssetManager::LoadAssetBundleInNameAsyn(const std::string& strAssetBundleName, const std::string& strAssetName,
                                             AssetCallback callback, std::any param) {
    if (auto pInfo = AssetBundleCache::GetBundleCache(strAssetBundleName)) {
        // Open already: what the bundle open would do at once, with the callback and the param
        // handed on rather than wrapped and copied (a sound's every new copy comes this way).
        if (!MonoHost.lock()) return;
        pInfo->Retain();
        ClaimDependencies(strAssetBundleName, *pInfo);
        LoadAssetBundleNameAsyn(pInfo, strAssetName, std::move(callback), std::move(param));
        return;
    }
    std::weak_ptr<AssetManager> wpSelf = weak_from_this();
    LoadAssetBundleAsyn(
        strAssetBundleName,
        [wpSelf, strAssetName, callback](const std::shared_ptr<AssetBundleInfo>& pInfo, const std::any& p) {
            if (!pInfo) {
                if (callback) callback(nullptr, strAssetName, nullptr, p);
                return;
            }
            if (auto pSelf = wpSelf.lock()) pSelf->LoadAssetBundleNameAsyn(pInfo, strAssetName, callback, p);
        },
        std::move(param));
}

void AssetManager::UnloadAssetBundle(const std::string& strName) { AssetBundleCache::UnloadAssetBundle(strName); }

void AssetManager::GiveBack(LoadTicket& ticket) {
    if (ticket.bFreshBundle) {
        // Its dependency counts go with the bundle's own life.
        AssetBundleCache::UnloadAssetBundle(ticket.strBundle);
        return;
    }
    for (const auto& strHeld : ticket.lstHeld) AssetBundleCache::UnloadAssetBundle(strHeld);
}

void AssetManager::Clear() {
    lstAsyncLoaderLoading.clear();
    const auto lstTickets = std::move(m_lstTickets);
    m_lstTickets.clear();
    for (const auto& t : lstTickets) {
        if (t->bDone || t->bAbandoned) continue;
        t->bAbandoned = true;
        GiveBack(*t);
        t->lstHeld.clear();
    }
}

}  // namespace Engine
