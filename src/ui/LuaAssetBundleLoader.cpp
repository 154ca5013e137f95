/*
 * Opens the script manifest bundle in a blocking read, then starts one coroutine for each bundle
 * it names. Each coroutine waits for its bundle, hands it to the LuaLoader of the LuaManager on
 * the same object and reports to OnSingleBundle. m_bundleCount holds how many reports are still
 * due, and m_bFailed turns later reports into nothing after the first failure. Listeners have to
 * be set before LoadLuaBundles is called, because a missing file or an empty manifest is reported
 * before that call returns.
 */
#include "ui/LuaAssetBundleLoader.h"

#include "util/ConstDefine.h"
#include "util/EngineLogger.h"
#include "platform/engine/Asset.h"
#include "platform/engine/AssetBundle.h"
#include "platform/engine/AsyncOperation.h"
#include "platform/engine/SceneObject.h"
#include "resources/VersionManager.h"
#include "ui/LuaLoader.h"
#include "ui/LuaManager.h"

namespace Morvane::UI {

std::string LuaAssetBundleLoader::ManifestName() {
    // Appended: g++ 12's link-time pass reads the operator+ form as reading past the literal.
    std::string strName(Engine::ConstDefine::osDir);
    // BundleFolder makes the same pointer-size test. The two must agree, or the manifest of one
    // script build would name bundles looked up in the other's folder.
    strName += sizeof(void*) == 8 ? "/lua64/lua64" : "/lua32/lua32";
    return strName;
}

std::string LuaAssetBundleLoader::BundleFolder() {
    return std::string(Engine::ConstDefine::osDir) + (sizeof(void*) == 8 ? "/lua64/" : "/lua32/");
}

void LuaAssetBundleLoader::LoadLuaBundles() {
    m_bFailed = false;
    const std::string strManifest = ManifestName();
    std::string strPath;
    // Scripts come from the resource tree only: the update folder's copy (which the hot update
    // checked before installing it) first, else the package's own.
    if (!Engine::VersionManager::Instance().IsResFileExist(strManifest, strPath, true)) {
        Engine::EngineLogger::LogErrorFormat("Lua Manifest file not exist: {0} {1}", strManifest, strPath);
        OnLoadLuaBundlesFail("script manifest missing: " + strManifest);
        return;
    }
    std::shared_ptr<Platform::AssetBundle> manifestBundle = Platform::AssetBundle::LoadFromFile(strPath);
    if (!manifestBundle) {
        Engine::EngineLogger::LogErrorFormat("Load Manifest bundle fail: {0} {1}", strManifest, strPath);
        OnLoadLuaBundlesFail("script manifest bundle unreadable: " + strManifest);
        return;
    }
    std::shared_ptr<Platform::AssetBundleManifest> manifest;
    for (const auto& pAsset : manifestBundle->LoadAllAssets()) {
        // The assignment inside the condition keeps the first asset that is a manifest. When none
        // is, the pointer ends up null and the check below reports it.
        if ((manifest = std::dynamic_pointer_cast<Platform::AssetBundleManifest>(pAsset))) break;
    }
    if (!manifest) {
        manifestBundle->Unload(true);
        Engine::EngineLogger::LogErrorFormat("Load Manifest fail: {0} {1}", strManifest, strPath);
        OnLoadLuaBundlesFail("script manifest holds no manifest: " + strManifest);
        return;
    }
    // The names are copied out first, so nothing below depends on the manifest once its bundle is
    // closed.
    const std::vector<std::string> lstBundles = manifest->GetAllAssetBundles();
    manifestBundle->Unload(true);
    // Set to the full number before the first load starts. With three bundles it runs 3, 2, 1, 0;
    // counting up while starting them could reach zero after an early completion and launch with
    // scripts missing.
    m_bundleCount = static_cast<int>(lstBundles.size());
    if (m_bundleCount == 0) {
        // Nothing to wait for: launch now rather than never.
        CheckLoadLuaBundlesSuccess();
        return;
    }
    for (const std::string& strName : lstBundles) {
        const std::string strRel = BundleFolder() + strName;
        std::string strBundlePath;
        if (!Engine::VersionManager::Instance().IsResFileExist(strRel, strBundlePath, true)) {
            Engine::EngineLogger::LogErrorFormat("lua file not exist: {0}  {1}", strRel, strBundlePath);
            OnLoadLuaBundlesFail("script bundle missing: " + strName);
            return;
        }
        // The routine gets a weak pointer and its own copies of both strings, as it runs on after
        // this loop's variables are gone and must not keep the component alive.
        if (StartRoutine(LoadSingleBundle(Weak(), strName, strBundlePath)) == 0) {
            OnLoadLuaBundlesFail("script bundle load could not start: " + strName);
            return;
        }
        // Stops starting further loads if one has already failed by the time StartRoutine returns.
        if (m_bFailed) return;
    }
}

Platform::Routine LuaAssetBundleLoader::LoadSingleBundle(std::weak_ptr<Platform::Component> wpSelf, std::string strFileName,
                                                         std::string strPath) {
    std::shared_ptr<Platform::AssetBundleCreateRequest> req;
    {
        // Locked inside this block only, so no strong pointer is held across the frames spent
        // waiting below.
        auto pStart = std::static_pointer_cast<LuaAssetBundleLoader>(wpSelf.lock());
        const int nLatency = Platform::AsyncOperation::LatencyFrames();
        if (pStart && pStart->fnLatencyFramesForTest) Platform::AsyncOperation::SetLatencyFrames(pStart->fnLatencyFramesForTest(strFileName));
        req = Platform::AssetBundle::LoadFromFileAsync(strPath);
        // The latency is a setting shared by all asynchronous operations, so the test's value is
        // put back as soon as this one request is made.
        Platform::AsyncOperation::SetLatencyFrames(nLatency);
    }
    while (req && !req->isDone()) co_await Platform::WaitFrame{};
    // Locked afresh, because the component may have been destroyed during the wait. The bundle is
    // fetched before the check so that the early exit can still close it.
    auto pSelf = std::static_pointer_cast<LuaAssetBundleLoader>(wpSelf.lock());
    const std::shared_ptr<Platform::AssetBundle> bundle = req ? req->assetBundle() : nullptr;
    if (!pSelf || pSelf->IsDestroyed() || pSelf->m_bFailed) {
        // Nobody will serve scripts from it: close it, or the next host could not open it again.
        if (bundle) bundle->Unload(true);
        co_return;
    }
    if (bundle) {
        LuaManager* pManager = pSelf->gameObject() ? pSelf->gameObject()->GetComponent<LuaManager>() : nullptr;
        LuaLoader* pLoader = pManager ? pManager->Loader() : nullptr;
        if (!pLoader) {
            bundle->Unload(true);
            Engine::EngineLogger::LogErrorFormat("Load bundle fail: {0}  {1}", strFileName, strPath);
            pSelf->OnSingleBundle(strFileName, strPath, false);
            co_return;
        }
        // Registered before the report below: the last report fires OnBundleLoaded, and by then
        // each listed bundle has to be searchable.
        pLoader->AddSearchBundle(LuaLoader::BundleNameOf(strFileName), bundle);
    } else {
        Engine::EngineLogger::LogErrorFormat("Load bundle fail: {0}  {1}", strFileName, strPath);
    }
    pSelf->OnSingleBundle(strFileName, strPath, bundle != nullptr);
}

void LuaAssetBundleLoader::OnSingleBundle(const std::string& strFileName, const std::string& /*strPath*/, bool bLoaded) {
    if (m_bFailed) return;
    if (!bLoaded) {
        OnLoadLuaBundlesFail("script bundle unreadable: " + strFileName);
        return;
    }
    // Reached by successful loads only; a failed one has returned above, so the count cannot fall
    // to zero past a missing bundle.
    --m_bundleCount;
    CheckLoadLuaBundlesSuccess();
}

void LuaAssetBundleLoader::CheckLoadLuaBundlesSuccess() {
    if (m_bundleCount <= 0 && !m_bFailed) OnLoadLuaBundlesSuccess();
}

void LuaAssetBundleLoader::OnLoadLuaBundlesSuccess() {
    std::vector<Action> lst;
    lst.swap(OnBundleLoaded);  // cleared before it runs: fired once
    for (Action& fn : lst)
        if (fn) fn();
}

void LuaAssetBundleLoader::OnLoadLuaBundlesFail(const std::string& strReason) {
    // Logged on each call, even for a load that has already failed; the reason is handed on for
    // the first failure only.
    Engine::EngineLogger::LogError("OnLoadLuaBundlesFail Fail. ");
    if (m_bFailed) return;
    m_bFailed = true;
    OnBundleLoaded.clear();  // loads still in flight finish into nothing (m_bFailed)
    // Moved to a local and the member emptied before the call, so the callback can set
    // OnBundleFailed again without replacing the function that is running.
    FailAction fn = std::move(OnBundleFailed);
    OnBundleFailed = nullptr;
    if (fn) fn(strReason);
}

}  // namespace Morvane::UI
