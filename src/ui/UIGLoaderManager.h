#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/CTimer.h"
#include "platform/engine/Routine.h"

namespace Morvane::UI { class UIGLoader; }
namespace Platform {
class Component;
class Texture2D;
}  // namespace Platform

namespace Engine {

// One queued request of a loader control.
struct UIGLoaderLoad {
    std::weak_ptr<Morvane::UI::UIGLoader> texture;  // the control served; expired or empty: none
    std::string strName;        // asset name inside the image bundle
    std::string strPath;        // the image bundle's file name, the cache key
    bool bRun = false;          // its load has been started
    bool bDone = false;         // finished (either way); removed at the next check
    bool bSave = false;         // offer the texture to the cache; also decides the queue rule
    bool bAdjustPixel = false;  // the control sizes itself to the texture
    bool bFixMode = false;      // point filtering and clamped wrapping
    int32_t nQueueWeight = 0;   // checks passed over while its control was hidden
    uint32_t nFill = 0;         // grows at every refill: a load started for an older fill is stale
};

// Loads the external images of the interface's loader controls: one small bundle holding one
// texture per image, under "res" of the resource tree. A control asks at once or through a queue
// served every DEFAULT_LOAD_TIME (real time), favouring controls on screen; the textures of the
// most asked-for paths are cached. Main thread only. Owned by the game instance as a shared
// object (loads hold it weakly).
class UIGLoaderManager : public std::enable_shared_from_this<UIGLoaderManager> {
public:
    static inline int32_t MAX_UIRESIFNO_CACHE_AMOUNT_NORMAL = 60;  // the cache limit
    static constexpr int32_t MAX_QUEUE_WEIGHT = 40;    // checks a hidden control may be passed over
    static constexpr float DEFAULT_LOAD_TIME = 0.03f;  // seconds between checks
    static constexpr int32_t MAX_SAVE_LOAD_TIMES = 3;  // loads started per check

    UIGLoaderManager() = default;
    ~UIGLoaderManager();
    UIGLoaderManager(const UIGLoaderManager&) = delete;
    UIGLoaderManager& operator=(const UIGLoaderManager&) = delete;

    static UIGLoaderManager* Instance() { return s_pInstance; }  // set by Init

    void Init();  // records the instance, starts the check timer, makes the host "UIGLoaderManager"
    void Tick(float fDeltaSeconds);
    void Dispose();  // forgets the queue, the cache and the hit counts; the host stays
    void ClearUIResLoad() { lstUIResLoad.clear(); }

    // Loads now and answers the control before returning. Nothing for an absent or disposed control.
    void SyncLoadUIRes(const std::shared_ptr<Morvane::UI::UIGLoader>& loader, const std::string& strName, bool bAdjustPixel,
                       bool bFixMode, bool bSave);
    // Queues (a control keeps at most one request, for its latest image); answered on a later
    // frame. A null loader only fills the cache.
    void AsyncLoadUIRes(const std::shared_ptr<Morvane::UI::UIGLoader>& loader, const std::string& strName, bool bPriority,
                        bool bAdjustPixel, bool bFixMode, bool bSave);

    // -- inspection and tests --
    Platform::Component* Host() const;
    const std::vector<std::shared_ptr<UIGLoaderLoad>>& Queue() const { return lstUIResLoad; }
    std::vector<std::string> CachedPaths() const;  // in storage order
    std::shared_ptr<Platform::Texture2D> Cached(const std::string& strPath) const;
    int32_t HitCount(const std::string& strPath) const;
    int32_t nResCacheLimit = 60;

private:
    // The request's control, or null when it has none or the control is gone.
    static std::shared_ptr<Morvane::UI::UIGLoader> Control(const UIGLoaderLoad& load);
    static bool IsShown(const Morvane::UI::UIGLoader* pLoader);
    void StartLoad(const std::shared_ptr<UIGLoaderLoad>& pLoad);
    static Platform::Routine LoadSequence(std::weak_ptr<UIGLoaderManager> wpSelf, std::shared_ptr<UIGLoaderLoad> pLoad,
                                          uint32_t nFill, uint64_t nGeneration);
    static void LoadTextureDone(UIGLoaderLoad& load, const std::shared_ptr<Platform::Texture2D>& pTexture);
    void CheckAndSaveResTexture(const std::string& strPath, const std::shared_ptr<Platform::Texture2D>& pTexture);
    // The texture asset of that name from bundle bytes; null when the bundle does not open or
    // holds no such texture. The bundle is unloaded again, keeping the texture.
    static std::shared_ptr<Platform::Texture2D> TextureFromBytes(std::vector<uint8_t> bytes, const std::string& strName);
    static void ApplyOptions(Morvane::UI::UIGLoader* pLoader, const std::shared_ptr<Platform::Texture2D>& pTexture,
                             bool bAdjustPixel, bool bFixMode);
    // Asset and bundle names of a requested image path; false (logged) for a refused path.
    static bool Names(const std::string& strRequested, std::string& strName, std::string& strPath);

    inline static UIGLoaderManager* s_pInstance = nullptr;

    std::weak_ptr<Platform::Component> MonoHost;            // the hidden host's LoaderBehaviour
    std::vector<std::shared_ptr<UIGLoaderLoad>> lstUIResLoad;  // the queue, in serving order
    // The cache in storage order: an eviction puts the newcomer in the evicted entry's place.
    std::vector<std::pair<std::string, std::shared_ptr<Platform::Texture2D>>> mapResTexture;
    std::map<std::string, int32_t> mapResTextureHit;        // requests per path since Dispose
    CTimer timerLoad;                                       // the check interval, real time
    uint64_t m_nGeneration = 0;                             // bumped by Dispose: older loads cache nothing
};

}  // namespace Engine
