#pragma once
#include <memory>
#include <string>

#include "platform/engine/Asset.h"

namespace Platform {

// The engine's built-in resources: assets shipped inside the program, loaded by path
// ("Manager/UIController"). The program (or a test) registers them at start.
class Resources {
public:
    static std::shared_ptr<Asset> Load(const std::string& strPath);  // null when not registered
    template <class T>
    static std::shared_ptr<T> Load(const std::string& strPath) { return std::dynamic_pointer_cast<T>(Load(strPath)); }
    static void Register(const std::string& strPath, std::shared_ptr<Asset> pAsset);
    static void Clear();
    // Frees every asset nobody refers to. Shared ownership already does that here, so the call
    // only counts, for tests that check when it is asked for.
    static void UnloadUnusedAssets();
    static int UnloadUnusedAssetsCount();
};

}  // namespace Platform
