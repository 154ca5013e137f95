/*
 * Keeps two process-wide maps, one from bundle name to its open info and one from bundle name to
 * its dependency list. Closing a bundle empties its entry instead of erasing it, so lookups have
 * to treat a null pointer the same as a missing name. The counts themselves live in
 * AssetBundleInfo: the unload calls go through its Release and pass on to dependencies when that
 * reports a close, while the free calls only drop entries and leave counts alone.
 */
#include "resources/AssetBundleCache.h"

namespace Engine {
namespace {
// Entries of closed bundles stay, empty (read as no entry): a bundle opened again, or one of a
// family's bundles named ahead by Reserve, finds its name and node instead of making both.
std::map<std::string, std::shared_ptr<AssetBundleInfo>>& Bundles() {
    static std::map<std::string, std::shared_ptr<AssetBundleInfo>> s_map;
    return s_map;
}
std::map<std::string, std::vector<std::string>>& Depends() {
    static std::map<std::string, std::vector<std::string>> s_map;
    return s_map;
}
}  // namespace

std::shared_ptr<AssetBundleInfo> AssetBundleCache::GetBundleCache(const std::string& strName) {
    auto it = Bundles().find(strName);
    return it == Bundles().end() ? nullptr : it->second;
}

void AssetBundleCache::SetBundleCache(const std::string& strName, std::shared_ptr<AssetBundleInfo> pInfo) {
    auto it = Bundles().find(strName);
    if (it != Bundles().end()) it->second = std::move(pInfo);
    else Bundles().emplace(strName, std::move(pInfo));
}

// try_emplace leaves an existing entry untouched, so reserving a name whose bundle is already open
// does not lose it.
void AssetBundleCache::Reserve(const std::vector<std::string>& lstNames) {
    for (const auto& strName : lstNames) Bundles().try_emplace(strName);
}

bool AssetBundleCache::InCache(const std::string& strName) {
    auto it = Bundles().find(strName);
    return it != Bundles().end() && it->second != nullptr;
}

void AssetBundleCache::FreeBundle(const std::string& strName) {
    auto it = Bundles().find(strName);
    if (it != Bundles().end()) it->second.reset();
}

void AssetBundleCache::FreeAssetBundle(const std::string& strName) {
    if (const auto* pDeps = GetDependCache(strName)) {
        // Works from the shared dependency table, one level deep, and not from the counts the
        // bundle holds.
        const auto lst = *pDeps;
        for (const auto& d : lst) FreeBundle(d);
    }
    FreeBundle(strName);
}

bool AssetBundleCache::UnloadAssetBundleInternal(const std::string& strName) {
    auto pInfo = GetBundleCache(strName);  // held: Release may drop the entry
    return pInfo ? pInfo->Release() : false;
}

void AssetBundleCache::UnloadDependencies(const std::string& strName) {
    auto pInfo = GetBundleCache(strName);
    if (!pInfo) return;
    const std::vector<std::string> lst = std::move(pInfo->lstHeldDependencies);
    // The list is emptied before the releases, so a second call or a later close cannot give the
    // same counts back twice.
    pInfo->lstHeldDependencies.clear();
    for (const auto& d : lst) UnloadAssetBundle(d);
}

// With A at count 2 and holding B, the first call leaves A at 1 and B untouched; the second closes
// A and releases B once, which may in turn close B and what B holds.
void AssetBundleCache::UnloadAssetBundle(const std::string& strName) {
    auto pInfo = GetBundleCache(strName);  // held: Release drops the entry
    if (!pInfo || !pInfo->Release()) return;
    // Only what this life holds: a bundle opened just as another's dependency holds nothing.
    const std::vector<std::string> lst = std::move(pInfo->lstHeldDependencies);
    pInfo->lstHeldDependencies.clear();
    for (const auto& d : lst) UnloadAssetBundle(d);
}

// The pointer leads into the table: SetDependCache for the same name changes what it shows, and
// ClearDepend leaves it dangling.
const std::vector<std::string>* AssetBundleCache::GetDependCache(const std::string& strName) {
    auto it = Depends().find(strName);
    return it == Depends().end() ? nullptr : &it->second;
}

void AssetBundleCache::SetDependCache(const std::string& strName, std::vector<std::string> lstDeps) {
    Depends()[strName] = std::move(lstDeps);
}

void AssetBundleCache::ClearDepend() { Depends().clear(); }

std::vector<std::string> AssetBundleCache::CachedNames() {
    std::vector<std::string> lst;
    for (const auto& [k, v] : Bundles())
        if (v) lst.push_back(k);
    return lst;
}

size_t AssetBundleCache::EntryCountForTest() { return Bundles().size(); }

void AssetBundleCache::ClearForTest() {
    Bundles().clear();
    Depends().clear();
}

}  // namespace Engine
