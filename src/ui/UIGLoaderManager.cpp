/*
 * Answers image requests of loader controls from a texture cache, by a direct read, or through a
 * queue. SyncLoadUIRes finishes before it returns; AsyncLoadUIRes only files a request, which Tick
 * later serves from the cache or hands to LoadSequence on the host component. That routine reads
 * the bundle, waits a frame, makes the texture and answers through LoadTextureDone. Requests can
 * be refilled and the manager disposed during that wait, so each load carries the fill number and
 * generation it began with. Init has to come before queued loads, since it makes the host they run
 * on.
 */
#include "ui/UIGLoaderManager.h"

#include <algorithm>

#include "util/EngineLogger.h"
#include "platform/engine/Asset.h"
#include "platform/engine/AssetBundle.h"
#include "platform/engine/SceneObject.h"
#include "platform/uikit/DisplayObject.h"
#include "resources/LoaderBehaviour.h"
#include "resources/VersionManager.h"
#include "ui/UIGLoader.h"
#include "util/Utils.h"

namespace Engine {

// Clears the pointer only when it is still its own, so a manager whose Init ran later stays
// registered.
UIGLoaderManager::~UIGLoaderManager() {
    if (s_pInstance == this) s_pInstance = nullptr;
}

void UIGLoaderManager::Init() {
    s_pInstance = this;
    // Loads reach the manager through a weak handle; without shared ownership none would.
    if (weak_from_this().expired()) MLOG_ERROR("UIGLoaderManager: not owned by a shared_ptr, queued images will never load");
    timerLoad.Startup(DEFAULT_LOAD_TIME, true);
    nResCacheLimit = MAX_UIRESIFNO_CACHE_AMOUNT_NORMAL;
    // A second Init restarts the timer but keeps a host that is still alive.
    if (MonoHost.lock()) return;
    Platform::SceneObject* pHost = Platform::SceneObject::CreatePersistentHost("UIGLoaderManager");
    MonoHost = pHost->AddComponent<LoaderBehaviour>()->Weak();
}

Platform::Component* UIGLoaderManager::Host() const { return MonoHost.lock().get(); }

// Running loads are not stopped: each holds its own request and still answers its control. The
// raised generation only keeps their textures out of the emptied cache.
void UIGLoaderManager::Dispose() {
    lstUIResLoad.clear();
    mapResTexture.clear();
    mapResTextureHit.clear();
    ++m_nGeneration;
}

bool UIGLoaderManager::Names(const std::string& strRequested, std::string& strName, std::string& strPath) {
    return Util::Utils::GetResName(strRequested, strName, strPath);
}

std::shared_ptr<Morvane::UI::UIGLoader> UIGLoaderManager::Control(const UIGLoaderLoad& load) { return load.texture.lock(); }

bool UIGLoaderManager::IsShown(const Morvane::UI::UIGLoader* pLoader) {
    return pLoader && pLoader->displayObject() && pLoader->displayObject()->visible();
}

std::shared_ptr<Platform::Texture2D> UIGLoaderManager::Cached(const std::string& strPath) const {
    for (const auto& [strKey, pTexture] : mapResTexture)
        if (strKey == strPath) return pTexture;
    return nullptr;
}

std::vector<std::string> UIGLoaderManager::CachedPaths() const {
    std::vector<std::string> lst;
    for (const auto& entry : mapResTexture) lst.push_back(entry.first);
    return lst;
}

// Uses find rather than the index operator, so asking about an unknown path adds no entry.
int32_t UIGLoaderManager::HitCount(const std::string& strPath) const {
    auto it = mapResTextureHit.find(strPath);
    return it == mapResTextureHit.end() ? 0 : it->second;
}

std::shared_ptr<Platform::Texture2D> UIGLoaderManager::TextureFromBytes(std::vector<uint8_t> bytes, const std::string& strName) {
    auto pBundle = Platform::AssetBundle::LoadFromMemory(std::move(bytes));
    if (!pBundle) return nullptr;
    auto pTexture = pBundle->LoadAsset<Platform::Texture2D>(strName);
    pBundle->Unload(false);
    return pTexture;
}

// Filter and wrap modes are set on the texture itself, so they hold for every control that later
// gets the same one from the cache.
void UIGLoaderManager::ApplyOptions(Morvane::UI::UIGLoader* pLoader, const std::shared_ptr<Platform::Texture2D>& pTexture,
                                    bool bAdjustPixel, bool bFixMode) {
    if (bAdjustPixel && pLoader) pLoader->SetAutoSize(true);
    if (bFixMode && pTexture) {
        pTexture->SetFilterMode(Platform::FilterMode::Point);
        pTexture->SetWrapMode(Platform::TextureWrapMode::Clamp);
    }
}

void UIGLoaderManager::SyncLoadUIRes(const std::shared_ptr<Morvane::UI::UIGLoader>& loader, const std::string& strName,
                                     bool bAdjustPixel, bool bFixMode, bool bSave) {
    if (!loader || loader->isDisposed()) return;
    std::string strAsset, strPath;
    if (!Names(strName, strAsset, strPath)) {
        loader->OnLoadFail();
        return;
    }
    // Counted before the cache and the file are tried, so hits and failed reads count too, and a
    // newcomer's own request is included when it competes for a place in the cache.
    ++mapResTextureHit[strPath];
    if (auto pCached = Cached(strPath)) {
        loader->OnLoadSuccess(pCached);  // already sized and filtered by whoever stored it
        return;
    }
    std::vector<uint8_t> bytes;
    if (!VersionManager::Instance().ReadFileAllBytes(strPath, bytes)) {
        loader->OnLoadFail();
        return;
    }
    auto pTexture = TextureFromBytes(std::move(bytes), strAsset);
    ApplyOptions(loader.get(), pTexture, bAdjustPixel, bFixMode);
    // The texture may be null when the bundle did not yield it; the control treats that as a
    // failed load, and the cache refuses it.
    loader->OnLoadSuccess(pTexture);
    if (bSave) CheckAndSaveResTexture(strPath, pTexture);
}

void UIGLoaderManager::AsyncLoadUIRes(const std::shared_ptr<Morvane::UI::UIGLoader>& loader, const std::string& strName,
                                      bool bPriority, bool bAdjustPixel, bool bFixMode, bool bSave) {
    std::string strAsset, strPath;
    if (!Names(strName, strAsset, strPath)) {
        if (loader) loader->OnLoadFail();
        return;
    }
    ++mapResTextureHit[strPath];

    std::shared_ptr<UIGLoaderLoad> pLoad;
    if (loader) {
        // Matches by control id, including finished requests not yet swept out, which is why bDone
        // is reset below. A null loader skips the search, so each such call adds an entry of its
        // own.
        auto it = std::find_if(lstUIResLoad.begin(), lstUIResLoad.end(), [&](const auto& p) {
            auto pControl = p ? Control(*p) : nullptr;
            return pControl && pControl->id() == loader->id();
        });
        if (it != lstUIResLoad.end()) {
            pLoad = *it;
            // Taken out and put back in below, so a refilled request loses its old place.
            lstUIResLoad.erase(it);
            pLoad->bRun = false;
            pLoad->bDone = false;
            pLoad->nQueueWeight = 0;
            ++pLoad->nFill;  // a load still running for the old image no longer answers this request
        }
    }
    if (!pLoad) pLoad = std::make_shared<UIGLoaderLoad>();
    pLoad->texture = loader;
    pLoad->strName = strAsset;
    pLoad->strPath = strPath;
    pLoad->bSave = bSave;
    pLoad->bAdjustPixel = bAdjustPixel;
    pLoad->bFixMode = bFixMode;
    // Later priority requests go ahead of earlier ones: with A, B queued, priority C and then D
    // give D, C, A, B.
    if (bPriority) lstUIResLoad.insert(lstUIResLoad.begin(), pLoad);
    else lstUIResLoad.push_back(pLoad);
}

// Finished requests are swept on every call, but serving waits for the timer.
void UIGLoaderManager::Tick(float) {
    if (!lstUIResLoad.empty()) {
        lstUIResLoad.erase(std::remove_if(lstUIResLoad.begin(), lstUIResLoad.end(), [](const auto& p) { return !p || p->bDone; }),
                           lstUIResLoad.end());
    }
    if (lstUIResLoad.empty() || !timerLoad.ToNextTime()) return;

    const bool bAnyShown = std::any_of(lstUIResLoad.begin(), lstUIResLoad.end(), [](const auto& p) {
        auto pControl = Control(*p);
        return IsShown(pControl.get());
    });
    // A snapshot: completing a request answers its control, whose handler may queue more.
    const auto lstQueue = lstUIResLoad;
    int32_t nStarted = 0;
    for (const auto& pLoad : lstQueue) {
        auto pControl = Control(*pLoad);
        if (!pControl || !pControl->displayObject() || IsShown(pControl.get())) {
            // Hidden controls give way only while some queued control is shown. With a limit of
            // 40, a hidden one is passed over on the first 40 checks that reach it and served on
            // the 41st, roughly 1.2 seconds at 0.03 a check.
            pLoad->nQueueWeight = 0;
        } else if (bAnyShown && ++pLoad->nQueueWeight <= MAX_QUEUE_WEIGHT) {
            continue;
        }
        // A cache hit costs no start and never ends the loop, so any number can be answered in one
        // check.
        if (auto pCached = Cached(pLoad->strPath)) {
            LoadTextureDone(*pLoad, pCached);
            continue;
        }
        if (!pLoad->bRun) {
            pLoad->bRun = true;
            StartLoad(pLoad);
            // With five uncached, saved requests and no control hidden, three start on this check;
            // the next one passes over those still running and starts the other two.
            ++nStarted;
        }
        // A request kept out of the cache holds back everything behind it until it is done.
        if (nStarted >= MAX_SAVE_LOAD_TIMES || !pLoad->bSave) break;
    }
}

void UIGLoaderManager::StartLoad(const std::shared_ptr<UIGLoaderLoad>& pLoad) {
    auto pHost = MonoHost.lock();
    if (!pHost) {
        pLoad->bDone = true;  // nowhere to run: fail it rather than hold the queue for good
        if (auto pControl = Control(*pLoad)) pControl->OnLoadFail();
        return;
    }
    pHost->StartRoutine(LoadSequence(weak_from_this(), pLoad, pLoad->nFill, m_nGeneration));
}

// Static, with parameters taken by value, because they must survive the wait: the weak handle lets
// the manager go meanwhile, and the shared one keeps a request that has left the queue.
Platform::Routine UIGLoaderManager::LoadSequence(std::weak_ptr<UIGLoaderManager> wpSelf, std::shared_ptr<UIGLoaderLoad> pLoad,
                                                 uint32_t nFill, uint64_t nGeneration) {
    // What this load is for, taken now: a refill changes the request while we wait.
    const std::string strPath = pLoad->strPath;
    const std::string strName = pLoad->strName;
    const bool bSave = pLoad->bSave;
    std::vector<uint8_t> bytes;
    const bool bRead = VersionManager::Instance().ReadFileAllBytes(strPath, bytes);
    co_await Platform::WaitFrame{};

    // Compared after the wait, when a refill may have happened. A stale load must not set bDone,
    // or the sweep would drop the request before its new image was loaded.
    const bool bCurrent = pLoad->nFill == nFill;
    if (!bRead) {
        if (bCurrent) {
            if (auto pControl = Control(*pLoad)) pControl->OnLoadFail();
            pLoad->bDone = true;
        }
        co_return;
    }
    auto pTexture = TextureFromBytes(std::move(bytes), strName);
    if (bCurrent) LoadTextureDone(*pLoad, pTexture);
    // A stale load still offers what it read, under the path it was read for.
    auto pSelf = wpSelf.lock();
    if (bSave && pSelf && pSelf->m_nGeneration == nGeneration) pSelf->CheckAndSaveResTexture(strPath, pTexture);
}

void UIGLoaderManager::LoadTextureDone(UIGLoaderLoad& load, const std::shared_ptr<Platform::Texture2D>& pTexture) {
    // Set before the answer: the control's handler may refill this very request, and marking it
    // done afterwards would discard the new image.
    load.bDone = true;
    auto pControl = Control(load);
    if (!pControl) return;
    pControl->OnLoadSuccess(pTexture);
    ApplyOptions(pControl.get(), pTexture, load.bAdjustPixel, load.bFixMode);
}

void UIGLoaderManager::CheckAndSaveResTexture(const std::string& strPath, const std::shared_ptr<Platform::Texture2D>& pTexture) {
    // An empty result in the cache would fail every later request for the path until Dispose.
    if (!pTexture || Cached(strPath)) return;
    if (static_cast<int32_t>(mapResTexture.size()) >= nResCacheLimit) {
        const int32_t nHit = HitCount(strPath);
        // Takes the first entry with fewer hits, not the one with the fewest. For a newcomer with
        // 3 hits and stored entries with 5, 2 and 1, the one with 2 is replaced. On a tie the
        // newcomer stays out.
        auto it = std::find_if(mapResTexture.begin(), mapResTexture.end(),
                               [&](const auto& entry) { return HitCount(entry.first) < nHit; });
        if (it == mapResTexture.end()) return;
        *it = {strPath, pTexture};
        return;
    }
    mapResTexture.emplace_back(strPath, pTexture);
}

}  // namespace Engine
