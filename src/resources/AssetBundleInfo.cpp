#include "resources/AssetBundleInfo.h"

#include "util/EngineLogger.h"
#include "platform/engine/AssetBundle.h"
#include "resources/AssetBundleCache.h"

namespace Engine {

void AssetBundleInfo::Retain() {
    ++m_referencedCount;
    if (bLog) MLOG_ERROR("LoadBundle " + assetBundleName);
}

bool AssetBundleInfo::Release() {
    --m_referencedCount;
    if (bLog) MLOG_ERROR("UnLoadBundle " + assetBundleName);
    if (m_referencedCount != 0 || bDoNotRelease) return false;
    if (bLog) MLOG_ERROR("ReleaseBundle " + assetBundleName + " " + (bUnloadAllLoadedObjects ? "True" : "False"));
    if (assetBundle) assetBundle->Unload(bUnloadAllLoadedObjects);
    assetBundle.reset();
    // Only our own entry goes: a later open of the same name may already sit in the cache.
    if (AssetBundleCache::GetBundleCache(assetBundleName).get() == this) AssetBundleCache::FreeBundle(assetBundleName);
    return true;
}

}  // namespace Engine
