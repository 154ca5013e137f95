/*
 * Carries one bundle's count from Make through Retain to the Release that closes it. Closing
 * unloads the platform bundle and empties the cache entry, but leaves the dependencies to the
 * caller, which acts on the returned true.
 */
#include "resources/AssetBundleInfo.h"

#include "util/EngineLogger.h"
#include "platform/engine/AssetBundle.h"
#include "resources/AssetBundleCache.h"
#include "resources/KeptRecords.h"

namespace Engine {

std::shared_ptr<AssetBundleInfo> AssetBundleInfo::Make(std::shared_ptr<Platform::AssetBundle> pBundle, const std::string& strName) {
    auto p = KeptRecords<AssetBundleInfo>::Take([] { return new AssetBundleInfo(nullptr, std::string()); });
    p->assetBundle = std::move(pBundle);
    p->assetBundleName.assign(strName);
    return p;
}

// Make sets only the bundle and the name, so every other field has to return to its starting value
// here, or a reused record would carry a pin, flag or count into another bundle.
void AssetBundleInfo::ResetForReuse() {
    assetBundle.reset();
    assetBundleName.clear();
    bDoNotRelease = false;
    bUnloadAllLoadedObjects = false;
    bLog = false;
    bDependenciesHeld = true;
    lstHeldDependencies.clear();
    m_referencedCount = 1;
}

void AssetBundleInfo::Retain() {
    ++m_referencedCount;
    if (bLog) MLOG_ERROR("LoadBundle " + assetBundleName);
}

bool AssetBundleInfo::Release() {
    --m_referencedCount;
    if (bLog) MLOG_ERROR("UnLoadBundle " + assetBundleName);
    // Only exactly 0 closes: 2 to 1 stays open, 1 to 0 unloads, and 0 to -1 does nothing more.
    if (m_referencedCount != 0 || bDoNotRelease) return false;
    if (bLog) MLOG_ERROR("ReleaseBundle " + assetBundleName + " " + (bUnloadAllLoadedObjects ? "True" : "False"));
    if (assetBundle) assetBundle->Unload(bUnloadAllLoadedObjects);
    assetBundle.reset();
    // Only our own entry goes: a later open of the same name may already sit in the cache.
    if (AssetBundleCache::GetBundleCache(assetBundleName).get() == this) AssetBundleCache::FreeBundle(assetBundleName);
    return true;
}

}  // namespace Engine
