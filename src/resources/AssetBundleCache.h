#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "resources/AssetBundleInfo.h"

namespace Engine {

// The process-wide tables shared by every bundle family: the open bundles by family-relative
// name, and the dependency list of each bundle (the manifest's full list). Main thread only.
//
// Counting rule: a caller that opens a bundle fresh holds one count on it and one on each of
// its dependencies; a caller that finds it cached holds one count on it alone. The dependency
// counts belong to the bundle's open life, so they are given back when the bundle really closes
// (a release that leaves 0), not at some earlier release while other holders keep it open.
class AssetBundleCache {
public:
    static std::shared_ptr<AssetBundleInfo> GetBundleCache(const std::string& strName);
    static void SetBundleCache(const std::string& strName, std::shared_ptr<AssetBundleInfo> pInfo);
    static bool InCache(const std::string& strName);
    // Empty entries for names a family may open (its manifest's): read as none until set.
    static void Reserve(const std::vector<std::string>& lstNames);
    static void FreeBundle(const std::string& strName);       // drops the entry: no unload, no count
    static void FreeAssetBundle(const std::string& strName);  // FreeBundle of each cached dependency, then of the name
    static bool UnloadAssetBundleInternal(const std::string& strName);  // one release; true when it closed
    static void UnloadDependencies(const std::string& strName);  // one release of each dependency the open life holds
    // One release of the bundle; when that closes it, its dependencies get theirs.
    static void UnloadAssetBundle(const std::string& strName);
    static const std::vector<std::string>* GetDependCache(const std::string& strName);
    static void SetDependCache(const std::string& strName, std::vector<std::string> lstDeps);
    static void ClearDepend();
    static std::vector<std::string> CachedNames();

    // -- tests --
    static void ClearForTest();  // forgets every entry without unloading
    static size_t EntryCountForTest();  // entries kept, empty ones included
};

}  // namespace Engine
