#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Platform { class AssetBundle; }

namespace Engine {

// One open bundle in the process-wide cache, with its reference count. Opened with count 1;
// every retain adds 1, every release takes 1; a release that leaves exactly 0 unloads the
// platform bundle and drops the cache entry, unless bDoNotRelease. Main thread only.
class AssetBundleInfo {
public:
    AssetBundleInfo(std::shared_ptr<Platform::AssetBundle> pBundle, std::string strName)
        : assetBundle(std::move(pBundle)), assetBundleName(std::move(strName)) {}
    // An info from the kept ones: each bundle open made its record, name and list anew.
    static std::shared_ptr<AssetBundleInfo> Make(std::shared_ptr<Platform::AssetBundle> pBundle, const std::string& strName);
    void ResetForReuse();  // as new, its storage kept (see KeptRecords)

    void Retain();
    // True when this release closed the bundle (count exactly 0, not pinned).
    bool Release();
    void SetDoNotRelease(bool bDoNotRelease) { this->bDoNotRelease = bDoNotRelease; }
    void SetUnloadAllLoadedObjects() { bUnloadAllLoadedObjects = true; }
    int32_t ReferencedCount() const { return m_referencedCount; }

    std::shared_ptr<Platform::AssetBundle> assetBundle;  // null once unloaded
    std::string assetBundleName;                         // family-relative name; the cache key
    bool bDoNotRelease = false;                          // pinned: never unloaded, even at 0
    bool bUnloadAllLoadedObjects = false;                // handed to the platform's unload
    bool bLog = false;                                   // log retains, releases and the unload
    // The bundle's open life holds one count on each of its dependencies, given back when it
    // closes. False for a bundle opened only as another's dependency: that one's own
    // dependencies are counted by the bundle that needed it, until a direct open claims them.
    bool bDependenciesHeld = true;
    // The dependencies whose counts this life holds, given back when it closes. Kept with the
    // bundle rather than in the shared dependency table: another open's close must not be able
    // to forget them while this life still holds the counts.
    std::vector<std::string> lstHeldDependencies;

private:
    int32_t m_referencedCount = 1;
};

}  // namespace Engine
