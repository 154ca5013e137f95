#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Component.h"

namespace Morvane::UI {

// Loads the script bundles that the script manifest lists and registers each with the Lua
// host's loader; tells its listeners once, when the last one is in. Sits beside the LuaManager.
// Main thread only; bundle completions arrive on later frames, in any order.
class LuaAssetBundleLoader : public Platform::Component {
public:
    using Action = std::function<void()>;
    using FailAction = std::function<void(const std::string& strReason)>;

    // Reads the manifest now (blocking) and starts one asynchronous load per listed bundle.
    void LoadLuaBundles();
    void StartLoad() { LoadLuaBundles(); }
    void OnLoadLuaBundlesSuccess();     // fires and clears OnBundleLoaded
    void CheckLoadLuaBundlesSuccess();  // the same, once nothing is awaited
    // Logs "OnLoadLuaBundlesFail Fail. " and hands the reason to OnBundleFailed (once).
    void OnLoadLuaBundlesFail(const std::string& strReason = std::string());

    // "android/lua64/lua64" on a 64-bit process, ".../lua32/lua32" otherwise; the bundle folder.
    static std::string ManifestName();
    static std::string BundleFolder();

    std::vector<Action> OnBundleLoaded;  // fired once when every listed bundle is registered
    FailAction OnBundleFailed;           // the manifest or a listed bundle could not be had
    // Tests: frames until the open of that bundle completes (any order of completions).
    std::function<int(const std::string& strFileName)> fnLatencyFramesForTest;

    int BundleCount() const { return m_bundleCount; }
    const char* TypeName() const override { return "LuaAssetBundleLoader"; }

private:
    static Platform::Routine LoadSingleBundle(std::weak_ptr<Platform::Component> wpSelf, std::string strFileName,
                                              std::string strPath);
    void OnSingleBundle(const std::string& strFileName, const std::string& strPath, bool bLoaded);

    int m_bundleCount = 0;   // bundles still awaited
    bool m_bFailed = false;  // a failure ended this load: later completions change nothing
};

}  // namespace Morvane::UI
