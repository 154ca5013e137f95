#include "resources/ModelManager.h"

#include <algorithm>
#include <cctype>

#include "util/ConstDefine.h"
#include "util/EngineLogger.h"
#include "platform/engine/Asset.h"
#include "platform/engine/AssetBundle.h"
#include "platform/engine/KeptBlocks.h"
#include "platform/engine/Resources.h"
#include "platform/engine/SceneObject.h"
#include "resources/AssetBundleCache.h"
#include "resources/AssetBundleInfo.h"
#include "resources/AssetManager.h"
#include "resources/KeptRecords.h"
#include "resources/LoaderBehaviour.h"
#include "resources/ShaderMgr.h"
#include "resources/VersionManager.h"
#include "util/Utils.h"
#include "core/Notices.h"
#include "core/RunReport.h"

namespace Engine {
namespace {
std::string Lower(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}
std::string OsDir() { return std::string(ConstDefine::osDir); }

// Request and group records: a battle's loads come one or two at a time, and each fresh record
// took its block, its names and its list anew.
template <class T>
using ModelRecords = KeptRecords<T, 64>;

// The request fields every asynchronous load sets the same way; the caller names what to load.
std::shared_ptr<ModelLoad> NewLoad(std::any param, LoadDelegate onComplete, int32_t nLoadIndex, std::weak_ptr<const void> wpTarget) {
    auto pLoad = ModelRecords<ModelLoad>::Take([] { return new ModelLoad(); });
    pLoad->onComplete = std::move(onComplete);
    pLoad->bHaveTargetByOnComplete = !wpTarget.expired();
    pLoad->wpTarget = std::move(wpTarget);
    pLoad->param = std::move(param);
    pLoad->nLoadIndex = nLoadIndex;
    return pLoad;
}
}  // namespace

void ModelLoad::ResetForReuse() {
    nType = MODEL_LOAD_TYPE_NONE;
    strAssetName.clear();
    strAssetBundle.clear();
    onComplete = nullptr;
    bHaveTargetByOnComplete = false;
    wpTarget.reset();
    param.reset();
    nLoadIndex = -1;
}

void AsyncModelLoad::ResetForReuse() {
    strAssetBundle.clear();
    nState = STATE_INIT;
    lstLoad.clear();
    pInfo.reset();
}

ModelManager::~ModelManager() {
    if (s_pInstance == this) s_pInstance = nullptr;
}

void ModelManager::Init() {
    s_pInstance = this;
    // Completions reach the manager through a weak handle; without shared ownership none would.
    if (weak_from_this().expired()) MLOG_ERROR("ModelManager: not owned by a shared_ptr, loads will never complete");
    if (MonoHost.lock()) return;
    Platform::SceneObject* pHost = Platform::SceneObject::CreatePersistentHost("ModelManager");
    MonoHost = pHost->AddComponent<LoaderBehaviour>()->Weak();
}

Platform::Component* ModelManager::Host() const { return MonoHost.lock().get(); }

void ModelManager::InitManifest() {
    m_assetManagerModel = std::make_shared<AssetManager>(MonoHost, OsDir() + "/model/", "model");
    m_assetManagerModel->Init();
    SeedBundleEntries();
    m_assetManagerUI = std::make_shared<AssetManager>(MonoHost, OsDir() + "/ui/", "ui");
    m_assetManagerUI->Init();
    m_strAssetBundleCommonPath = OsDir() + "/common.ver";
}

void ModelManager::SeedBundleEntries() {
    // Every bundle the model family can open gets its count entries now, at zero (read as no
    // entry): a battle's first load of a model then finds them instead of making a name and a
    // node in each table mid-fight. The manifest names them all, and entries are never dropped.
    if (!m_assetManagerModel || !m_assetManagerModel->Manifest) return;
    for (auto& strName : m_assetManagerModel->Manifest->GetAllAssetBundles()) {
        m_cacheAssetBundle.try_emplace(strName, 0);
        m_heldAssetBundle.try_emplace(strName, 0);
        m_setUnLoadAssetBundle.try_emplace(std::move(strName), 0);
    }
}

void ModelManager::LoadCommonRes() {
    m_nState = STATE_LOADCOMMON;
    // The interface's shared package, before any panel of the scripts asks for it.
    Engine::Notices().AddPackageIfNot("Common");
    ShaderMgr::Instance().Precache();
}

std::string ModelManager::GetAssetBundleName(int32_t nType, std::string_view strName) {
    std::string s;
    AssignAssetBundleName(s, nType, strName);
    return s;
}

void ModelManager::AssignAssetBundleName(std::string& strOut, int32_t nType, std::string_view strName) {
    std::string_view strFolder;
    switch (nType) {
        case MODEL_LOAD_TYPE_CHARACTER: strFolder = "character/"; break;
        case MODEL_LOAD_TYPE_CHARACTER_HIGH: strFolder = "characterhigh/"; break;
        case MODEL_LOAD_TYPE_EFFECT: strFolder = "effect/"; break;
        case MODEL_LOAD_TYPE_TERRAIN: strFolder = "terrain/"; break;
        case MODEL_LOAD_TYPE_MAPELEMENT: strFolder = "mapelements/"; break;
        case MODEL_LOAD_TYPE_UIEFFECT: strFolder = "effect/ui/"; break;
        default: break;
    }
    strOut.assign(strFolder);
    const size_t nStart = strOut.size();
    strOut.append(strName);
    for (size_t i = nStart; i < strOut.size(); ++i) strOut[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(strOut[i])));
    strOut.append(".bin");
}

std::string ModelManager::GetUIAssetBundleName(int32_t nType, std::string_view strName) {
    const std::string s = Lower(strName);
    switch (nType) {
        case MODEL_LOAD_TYPE_UIPANEL: return "uipanel/" + s + ".ui";
        case MODEL_LOAD_TYPE_UILANG: return "uilang/" + s + ".ui";
        default: return s + ".ui";
    }
}

std::string ModelManager::GetRealAssetName(std::string_view strName) { return std::string(RealAssetName(strName)); }

std::string_view ModelManager::RealAssetName(std::string_view strName) {
    const size_t n = strName.rfind('/');
    return n == std::string_view::npos ? strName : strName.substr(n + 1);
}

std::shared_ptr<ModelLoad> ModelManager::AsyncLoadModel(MODEL_LOAD_TYPE nType, const std::string& strAssetBundle, std::any param,
                                                        LoadDelegate onComplete, const std::string& strAssetName,
                                                        int32_t nLoadIndex, bool priority, bool commonres,
                                                        std::weak_ptr<const void> wpTarget) {
    auto pLoad = NewLoad(std::move(param), std::move(onComplete), nLoadIndex, std::move(wpTarget));
    pLoad->nType = nType;
    AssignAssetBundleName(pLoad->strAssetBundle, nType, strAssetBundle);
    pLoad->strAssetName.assign(strAssetName.empty() ? strAssetBundle : strAssetName);
    AddAsyncModelLoad(pLoad, priority, commonres);
    return pLoad;
}

std::shared_ptr<ModelLoad> ModelManager::AsyncLoadBundle(const std::string& strAssetBundle, std::any param, LoadDelegate onComplete,
                                                         int32_t nLoadIndex, bool priority, bool commonres,
                                                         std::weak_ptr<const void> wpTarget) {
    auto pLoad = NewLoad(std::move(param), std::move(onComplete), nLoadIndex, std::move(wpTarget));
    pLoad->nType = MODEL_LOAD_TYPE_NONE;
    pLoad->strAssetBundle.assign(strAssetBundle);
    AddAsyncModelLoad(pLoad, priority, commonres);
    return pLoad;
}

void ModelManager::AddAsyncModelLoad(const std::shared_ptr<ModelLoad>& pLoad, bool priority, bool commonres) {
    auto& lst = (m_nState == STATE_LOADNORMAL || commonres) ? m_lstAsyncLoader : m_lstAsyncLoaderWait;
    auto it = std::find_if(lst.begin(), lst.end(), [&](const auto& g) { return g->strAssetBundle == pLoad->strAssetBundle; });
    std::shared_ptr<AsyncModelLoad> pGroup;
    if (it == lst.end()) {
        pGroup = ModelRecords<AsyncModelLoad>::Take([] { return new AsyncModelLoad(); });
        pGroup->strAssetBundle.assign(pLoad->strAssetBundle);
        lst.push_back(pGroup);
        it = lst.end() - 1;
    } else {
        pGroup = *it;
    }
    pGroup->lstLoad.push_back(pLoad);
    if (priority && it != lst.begin()) {
        lst.erase(it);
        lst.insert(lst.begin(), pGroup);
    }
}

void ModelManager::LoadAssetBundleByTick() {
    if (m_lstAsyncLoader.empty() || !m_assetManagerModel) return;
    // A snapshot: a cached bundle answers inside LoadAssetBundleAsyn and may change the list.
    // It is refilled in the member's storage at each tick while loads wait, so a frame that
    // only waits on them allocates nothing; a tick inside a tick takes a copy of its own.
    std::vector<std::shared_ptr<AsyncModelLoad>> lstNested;
    const bool bNested = m_bInLoadTick;
    std::vector<std::shared_ptr<AsyncModelLoad>>& lstGroups = bNested ? lstNested : m_lstLoadTickScratch;
    lstGroups.assign(m_lstAsyncLoader.begin(), m_lstAsyncLoader.end());
    struct TickScope {
        ModelManager& self;
        bool bNested;
        ~TickScope() {
            if (bNested) return;
            self.m_bInLoadTick = false;
            self.m_lstLoadTickScratch.clear();  // the groups' lifetimes are the run list's, not the snapshot's
        }
    } scope{*this, bNested};
    m_bInLoadTick = true;
    const uint64_t nGeneration = m_nGeneration;
    int nStarted = 0;
    for (const auto& pGroup : lstGroups) {
        if (nStarted >= MAX_LOAD_AMOUNT || nGeneration != m_nGeneration) break;
        if (pGroup->nState != STATE_INIT) continue;
        pGroup->nState = STATE_LOADING;
        ++nStarted;
        std::weak_ptr<ModelManager> wpSelf = weak_from_this();
        // The group rides in the completion, not in the value handed through: a value that
        // holds a shared handle does not fit std::any's own storage and took a block per load.
        m_assetManagerModel->LoadAssetBundleAsyn(
            pGroup->strAssetBundle,
            [wpSelf, nGeneration, pGroup](const std::shared_ptr<AssetBundleInfo>& pInfo, const std::any&) {
                auto pSelf = wpSelf.lock();
                if (!pSelf || pSelf->m_nGeneration != nGeneration) return;
                pSelf->OnBundleDone(pGroup, pInfo);
            },
            std::any{});
    }
}

void ModelManager::RerocdAssetBundleLoad(const std::string& strName) {
    const bool bNormal = m_nState == STATE_LOADNORMAL;
    ++(bNormal ? m_cacheAssetBundle : m_cacheAssetBundleCommon)[strName];
    ++(bNormal ? m_heldAssetBundle : m_heldAssetBundleCommon)[strName];
}

void ModelManager::RemoveGroup(const std::shared_ptr<AsyncModelLoad>& pGroup) {
    auto it = std::find(m_lstAsyncLoader.begin(), m_lstAsyncLoader.end(), pGroup);
    if (it != m_lstAsyncLoader.end()) m_lstAsyncLoader.erase(it);
}

void ModelManager::Complete(const std::shared_ptr<ModelLoad>& pLoad, const std::shared_ptr<AssetBundleInfo>& pInfo,
                            const std::shared_ptr<Platform::Asset>& pAsset) {
    if (!pLoad || !pLoad->onComplete) return;
    if (pLoad->bHaveTargetByOnComplete && pLoad->wpTarget.expired()) return;  // its receiver is gone
    try {
        pLoad->onComplete(pLoad, pInfo, pAsset);
    } catch (const std::exception& e) {
        MLOG_ERROR(std::string("ModelManager load completion failed: ") + e.what());
    }
}

void ModelManager::OnBundleDone(const std::shared_ptr<AsyncModelLoad>& pGroup, const std::shared_ptr<AssetBundleInfo>& pInfo) {
    pGroup->nState = STATE_LOADBUNDLEDONE;
    if (pInfo) {
        pGroup->pInfo = pInfo;
        RerocdAssetBundleLoad(pGroup->strAssetBundle);
        AsyncLoadBundleNameByLoader(pGroup);
        return;
    }
    RemoveGroup(pGroup);
    const auto lst = std::move(pGroup->lstLoad);
    pGroup->lstLoad.clear();
    for (const auto& pLoad : lst) Complete(pLoad, nullptr, nullptr);
}

void ModelManager::AsyncLoadBundleNameByLoader(const std::shared_ptr<AsyncModelLoad>& pGroup) {
    auto& lst = pGroup->lstLoad;
    lst.erase(std::remove(lst.begin(), lst.end(), nullptr), lst.end());
    if (lst.empty()) {
        pGroup->nState = STATE_LOADED;
        RemoveGroup(pGroup);
        return;
    }
    if (!m_assetManagerModel) return;
    std::weak_ptr<ModelManager> wpSelf = weak_from_this();
    const uint64_t nGeneration = m_nGeneration;
    m_assetManagerModel->LoadAssetBundleNameAsyn(
        pGroup->pInfo, GetRealAssetName(lst.front()->strAssetName),
        [wpSelf, nGeneration, pGroup](const std::shared_ptr<AssetBundleInfo>&, const std::string& strName,
                                      const std::shared_ptr<Platform::Asset>& pAsset, const std::any&) {
            auto pSelf = wpSelf.lock();
            if (!pSelf || pSelf->m_nGeneration != nGeneration) return;
            pSelf->OnAssetDone(pGroup, strName, pAsset);
        },
        std::any{});
}

void ModelManager::OnAssetDone(const std::shared_ptr<AsyncModelLoad>& pGroup, const std::string& strLoaded,
                               const std::shared_ptr<Platform::Asset>& pAsset) {
    // Newest first; taken out before any completion runs, since a completion may queue more.
    // The list's storage is the member's spare one, handed back after the completions (a
    // completion that lands here again finds none and makes its own).
    std::vector<std::shared_ptr<ModelLoad>> lstDone;
    lstDone.swap(m_lstDoneSpare);
    struct SpareScope {
        ModelManager& self;
        std::vector<std::shared_ptr<ModelLoad>>& lst;
        ~SpareScope() {
            lst.clear();
            if (lst.capacity() > self.m_lstDoneSpare.capacity()) self.m_lstDoneSpare.swap(lst);
        }
    } spare{*this, lstDone};
    auto& lst = pGroup->lstLoad;
    for (size_t i = lst.size(); i-- > 0;) {
        if (lst[i] && RealAssetName(lst[i]->strAssetName) == strLoaded) {
            lstDone.push_back(lst[i]);
            lst.erase(lst.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    const uint64_t nGeneration = m_nGeneration;
    for (const auto& pLoad : lstDone) {
        if (!strLoaded.empty() && !pAsset) {
            MLOG_ERROR_FMT("assetBundle assetname is null! {0}", pLoad->strAssetName);
            Complete(pLoad, nullptr, nullptr);
        } else {
            Complete(pLoad, pGroup->pInfo, pAsset);
        }
    }
    if (nGeneration != m_nGeneration) return;  // a completion cleaned the manager up
    AsyncLoadBundleNameByLoader(pGroup);
}

void ModelManager::ClearModel(const std::string& strAssetBundle) {
    // Entries stay at zero once released (see the release step): a bundle given back again
    // finds its entry instead of making one.
    int32_t& n = m_setUnLoadAssetBundle[strAssetBundle];
    if (n++ != 0) return;
    // The release step's scratch takes its room here, with the request, not in the step: that
    // runs in frames that only release, and would grow it whenever more releases are due at
    // once than before, or a longer name comes than its entry held.
    if (++m_nPendingReleases > m_lstUnLoadScratch.size()) AddUnLoadScratch(strAssetBundle.size());
}

void ModelManager::AddUnLoadScratch(size_t nNameChars) {
    m_lstUnLoadScratch.emplace_back().first.reserve(std::max(nNameChars, kUnLoadNameRoom));
}

bool ModelManager::IsModelLoading(const std::string& strName) const {
    return std::any_of(m_lstAsyncLoader.begin(), m_lstAsyncLoader.end(),
                       [&](const auto& g) { return g->strAssetBundle == strName; });
}

void ModelManager::UnLoadAssetBundleByTick() {
    if (m_nPendingReleases == 0) return;
    // The releases due are copied out first, in name order, into scratch entries whose text
    // buffers are refilled from step to step: a step that releases allocates nothing once it
    // has released as many names of such lengths.
    size_t nDue = 0;
    for (const auto& [strName, n] : m_setUnLoadAssetBundle) {
        if (n == 0 || IsModelLoading(strName)) continue;
        if (nDue == m_lstUnLoadScratch.size()) AddUnLoadScratch(strName.size());  // ClearModel made them; kept as a guard
        m_lstUnLoadScratch[nDue].first.assign(strName);
        m_lstUnLoadScratch[nDue].second = n;
        ++nDue;
    }
    for (size_t iDue = 0; iDue < nDue; ++iDue) {
        const std::string& strName = m_lstUnLoadScratch[iDue].first;
        const int32_t n = m_lstUnLoadScratch[iDue].second;
        // The tables keep a released bundle's entries at zero, read as no entry: the same
        // bundle taken and given back in a later load finds them and allocates none.
        if (auto itDue = m_setUnLoadAssetBundle.find(strName); itDue != m_setUnLoadAssetBundle.end() && itDue->second != 0) {
            itDue->second = 0;
            --m_nPendingReleases;
        }
        const std::pair<std::map<std::string, int32_t>*, std::map<std::string, int32_t>*> tables[] = {
            {&m_cacheAssetBundle, &m_heldAssetBundle}, {&m_cacheAssetBundleCommon, &m_heldAssetBundleCommon}};
        for (const auto& [pTable, pHeld] : tables) {
            auto it = pTable->find(strName);
            if (it == pTable->end() || it->second == 0) continue;
            if (n < it->second) {
                it->second -= n;
                continue;
            }
            // Each group load took one count on the bundle: all of them go back, not just one,
            // however many frames the uses took to come back.
            it->second = 0;
            auto itHeld = pHeld->find(strName);
            const int32_t nTaken = itHeld == pHeld->end() ? 0 : itHeld->second;
            if (itHeld != pHeld->end()) itHeld->second = 0;
            if (m_assetManagerModel)
                for (int32_t i = 0; i < nTaken; ++i) m_assetManagerModel->UnloadAssetBundle(strName);
        }
    }
}

void ModelManager::Tick(float) {
    LoadAssetBundleByTick();
    UnLoadAssetBundleByTick();
}

void ModelManager::ReleaseUses(std::map<std::string, int32_t>& mapUses, std::map<std::string, int32_t>& mapHeld) {
    if (m_assetManagerModel) {
        for (const auto& [strName, nCount] : mapHeld)
            for (int32_t i = 0; i < nCount; ++i) m_assetManagerModel->UnloadAssetBundle(strName);
    }
    // Kept at zero, not dropped: the entries serve the next battle's loads of the same bundles.
    for (auto& [strName, n] : mapUses) n = 0;
    for (auto& [strName, n] : mapHeld) n = 0;
}

void ModelManager::Cleanup(bool bReleaseCommonRes) {
    if (m_nState == STATE_LOADNORMAL) {
        ++m_nGeneration;
        if (auto pHost = MonoHost.lock()) pHost->StopAllRoutines();
        m_lstAsyncLoader.clear();
        // Gives back what the stopped loads had already taken, partly opened bundles included.
        if (m_assetManagerModel) m_assetManagerModel->Clear();
    }
    for (auto& [strName, n] : m_setUnLoadAssetBundle) n = 0;
    m_nPendingReleases = 0;
    ReleaseUses(m_cacheAssetBundle, m_heldAssetBundle);
    if (bReleaseCommonRes) {
        ShaderMgr::Instance().Cleanup();
        ReleaseUses(m_cacheAssetBundleCommon, m_heldAssetBundleCommon);
    }
    Platform::Resources::UnloadUnusedAssets();
    m_bCommonLoaded = false;
}

std::shared_ptr<Platform::AssetBundle> ModelManager::SyncLoadBundleUI(int32_t nType, const std::string& strAssetBundle) {
    if (!m_assetManagerUI) return nullptr;
    const std::string strName = GetUIAssetBundleName(nType, strAssetBundle);
    auto pInfo = m_assetManagerUI->LoadAssetBundle(strName, false);
    if (pInfo) {
        // The caller owns the platform bundle from now on; the cache forgets it (and its deps).
        AssetBundleCache::FreeAssetBundle(strName);
        return pInfo->assetBundle;
    }
    MLOG_ERROR_FMT("ui assetBundle bundle is null!: {0}", strAssetBundle);
    return nullptr;
}

std::shared_ptr<AssetBundleInfo> ModelManager::SyncLoadAssetBundle(const ModelLoad& request) {
    std::shared_ptr<AssetBundleInfo> pInfo;
    if (m_assetManagerModel) pInfo = m_assetManagerModel->LoadAssetBundle(request.strAssetBundle, false);
    if (pInfo) {
        RerocdAssetBundleLoad(request.strAssetBundle);
        return pInfo;
    }
    MLOG_ERROR_FMT("assetBundle bundle is null!  {0}", request.strAssetBundle);
    return nullptr;
}

std::shared_ptr<AssetBundleInfo> ModelManager::SyncLoadBundle(const std::string& strAssetBundle) {
    ModelLoad request;
    request.strAssetBundle = strAssetBundle;
    auto pInfo = SyncLoadAssetBundle(request);
    if (!pInfo) MLOG_ERROR_FMT("assetBundle bundle is null!  {0}", strAssetBundle);
    return pInfo;
}

std::shared_ptr<Platform::Asset> ModelManager::SyncLoadModel(MODEL_LOAD_TYPE nType, const std::string& strAssetName) {
    auto pInfo = SyncLoadBundle(GetAssetBundleName(nType, strAssetName));
    if (!pInfo || !pInfo->assetBundle) return nullptr;
    auto pAsset = pInfo->assetBundle->LoadAsset(GetRealAssetName(strAssetName));
    if (!pAsset) MLOG_ERROR_FMT("assetBundle assetname is null!  {0}", strAssetName);
    return pAsset;
}

void ModelManager::OnLoadShaderDone() {
    if (m_bCommonLoaded) return;
    m_lstAssetBundleCommonName.clear();
    std::vector<uint8_t> bytes;
    if (VersionManager::Instance().ReadFileAllBytes(m_strAssetBundleCommonPath, bytes)) {
        const std::string strText = Util::Utils::GetUTF8StringWithoutBom(std::span<const uint8_t>(bytes));
        size_t nStart = 0;
        while (nStart <= strText.size()) {
            const size_t n = std::min(strText.find('\n', nStart), strText.size());
            if (n > nStart) m_lstAssetBundleCommonName.push_back(strText.substr(nStart, n - nStart));
            nStart = n + 1;
        }
    }
    m_bCommonLoaded = true;
    if (m_lstAssetBundleCommonName.empty()) {
        EndCommonPhase();
        return;
    }
    std::weak_ptr<ModelManager> wpSelf = weak_from_this();
    const auto lstNames = m_lstAssetBundleCommonName;
    for (const auto& strName : lstNames) {
        AsyncLoadModel(MODEL_LOAD_TYPE_NONE, strName, {},
                       [wpSelf](const std::shared_ptr<ModelLoad>& pLoad, const std::shared_ptr<AssetBundleInfo>& pBundle,
                                const std::shared_ptr<Platform::Asset>&) {
                           // A failed one still ends its part of the phase; only an opened bundle counts as loaded.
                           if (pLoad && pBundle) RunReport::Instance().Count("common bundle loaded");
                           if (pBundle && pBundle->assetBundle) ReadyCommonTemplates(*pBundle->assetBundle);
                           if (auto pSelf = wpSelf.lock()) pSelf->OnCommonLoaded(pLoad);
                       },
                       "", -1, false, true);
    }
}

void ModelManager::ReadyCommonTemplates(Platform::AssetBundle& bundle) {
    // Parsed now, at the launch, and copied ahead: a battle's first spawns from a held bundle
    // then find the template parsed and a copy of it made, instead of doing both mid-fight.
    for (const auto& pAsset : bundle.LoadAllAssets()) {
        auto* pPrefab = dynamic_cast<Platform::PrefabAsset*>(pAsset.get());
        if (pPrefab == nullptr || pPrefab->root() == nullptr) continue;
        const size_t nReserved = Platform::SceneObject::ReservedClones(*pPrefab->root());
        if (nReserved < COMMON_CLONE_RESERVE) Platform::SceneObject::ReserveClones(*pPrefab->root(), COMMON_CLONE_RESERVE - nReserved);
    }
}

void ModelManager::OnCommonLoaded(const std::shared_ptr<ModelLoad>& pLoad) {
    if (!pLoad) return;
    auto it = std::find(m_lstAssetBundleCommonName.begin(), m_lstAssetBundleCommonName.end(), pLoad->strAssetName);
    if (it != m_lstAssetBundleCommonName.end()) m_lstAssetBundleCommonName.erase(it);
    if (m_lstAssetBundleCommonName.empty()) EndCommonPhase();
}

void ModelManager::EndCommonPhase() {
    m_nState = STATE_LOADNORMAL;
    for (auto& pGroup : m_lstAsyncLoaderWait) m_lstAsyncLoader.push_back(std::move(pGroup));
    m_lstAsyncLoaderWait.clear();
}

int32_t ModelManager::UseCount(const std::string& strName, bool bCommon) const {
    const auto& map = bCommon ? m_cacheAssetBundleCommon : m_cacheAssetBundle;
    auto it = map.find(strName);
    return it == map.end() ? 0 : it->second;
}

std::vector<ASYNC_LOAD_STATE> ModelManager::RunListStates() const {
    std::vector<ASYNC_LOAD_STATE> lst;
    for (const auto& g : m_lstAsyncLoader) lst.push_back(g->nState);
    return lst;
}

int32_t ModelManager::PendingReleaseCount(const std::string& strName) const {
    auto it = m_setUnLoadAssetBundle.find(strName);
    return it == m_setUnLoadAssetBundle.end() ? 0 : it->second;
}

}  // namespace Engine
