#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/lua/ScriptLoader.h"

namespace Platform { class AssetBundle; }

namespace Morvane::UI {

// The client's script loader: with the bundle flag on (always, in this client) `require` is served
// from the registered script bundles, asked in the order they were registered. Main thread only.
class LuaLoader : public Platform::Lua::ScriptLoader {
public:
    explicit LuaLoader(bool bBundleMode) : m_bBundleMode(bBundleMode) {}

    // Registers a loaded script bundle as a search source under strName ("lua_ui" for
    // "lua_ui.bundle"); the loader shares the bundle. A later bundle of the same name replaces it.
    void AddSearchBundle(const std::string& strName, std::shared_ptr<Platform::AssetBundle> bundle);
    bool IsBundleMode() const { return m_bBundleMode; }
    // Closes every registered bundle (the host ends; a new host opens them again).
    void UnloadBundles();
    ~LuaLoader() override { UnloadBundles(); }

    // "lua_ui.bundle" -> "lua_ui": the name without its last extension.
    static std::string BundleNameOf(const std::string& strFileName);

private:
    bool m_bBundleMode;
    std::vector<std::shared_ptr<Platform::AssetBundle>> m_lstBundles;  // shared with the search sources
};

}  // namespace Morvane::UI
