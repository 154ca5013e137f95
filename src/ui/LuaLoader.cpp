/*
 * Serves script text from asset bundles: each registered bundle is held both in a list, for
 * closing, and in a search callback that reads from it on request.
 */
#include "ui/LuaLoader.h"

#include "platform/engine/Asset.h"
#include "platform/engine/AssetBundle.h"

namespace Morvane::UI {

void LuaLoader::AddSearchBundle(const std::string& strName, std::shared_ptr<Platform::AssetBundle> bundle) {
    if (!bundle) return;
    // Copied before the next statement moves the pointer into the callback.
    m_lstBundles.push_back(bundle);
    AddSearchSource(strName, [bundle = std::move(bundle)](const std::string& strPath) -> std::optional<std::string> {
        // An unloaded bundle (a restart tore everything down) serves nothing rather than stale bytes.
        if (bundle->IsUnloaded() || !bundle->Contains(strPath)) return std::nullopt;
        auto pText = bundle->LoadAsset<Platform::TextAsset>(strPath);
        if (!pText) return std::nullopt;
        return pText->text();
    });
}

void LuaLoader::UnloadBundles() {
    for (const auto& bundle : m_lstBundles)
        if (bundle && !bundle->IsUnloaded()) bundle->Unload(true);
    // Drops only the list's references; the callbacks hold their own and see the unloaded state.
    m_lstBundles.clear();
}

std::string LuaLoader::BundleNameOf(const std::string& strFileName) {
    const size_t nSlash = strFileName.find_last_of('/');
    const size_t nDot = strFileName.find_last_of('.');
    // A dot inside a directory is no extension: "a.b/c" has its dot at 1, before the slash at 3,
    // and returns whole.
    if (nDot == std::string::npos || (nSlash != std::string::npos && nDot < nSlash)) return strFileName;
    return strFileName.substr(0, nDot);
}

}  // namespace Morvane::UI
