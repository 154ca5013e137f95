/*
 * Keeps a process-wide map from path to shared asset, which Register fills and Load reads, beside
 * a counter of unload requests; Clear resets both.
 */
#include "platform/engine/Resources.h"

#include <map>

namespace Platform {
namespace {
std::map<std::string, std::shared_ptr<Asset>>& Builtins() {
    static std::map<std::string, std::shared_ptr<Asset>> s_map;
    return s_map;
}
int g_nUnloadUnused = 0;
}  // namespace

std::shared_ptr<Asset> Resources::Load(const std::string& strPath) {
    // Uses find because operator[] would add an empty entry for an unknown path.
    auto it = Builtins().find(strPath);
    return it == Builtins().end() ? nullptr : it->second;
}

// A path registered twice keeps the later asset.
void Resources::Register(const std::string& strPath, std::shared_ptr<Asset> pAsset) { Builtins()[strPath] = std::move(pAsset); }
void Resources::Clear() {
    Builtins().clear();
    g_nUnloadUnused = 0;
}
void Resources::UnloadUnusedAssets() { ++g_nUnloadUnused; }
int Resources::UnloadUnusedAssetsCount() { return g_nUnloadUnused; }

}  // namespace Platform
