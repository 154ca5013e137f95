#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Asset.h"
#include "platform/engine/AsyncOperation.h"

namespace Platform {

class AssetBundleCreateRequest;
class AssetBundleRequest;

// A bundle in our "SBF1" format: magic "SBF1", u32 little-endian header length, a UTF-8 JSON
// header {"bundle": name, "assets": [{"name", "type", "offset", "size"}]} (offsets into the
// payload that follows), then the payload. Asset names match case-insensitively, by the whole
// name or by its last path part without extension.
//
// An open bundle stays open until Unload, even when nobody holds it (as on the device). In
// strict mode (the default, as on a device) opening a bundle whose name is already open fails.
// Main thread only.
class AssetBundle : public std::enable_shared_from_this<AssetBundle> {
public:
    // Opens at once; null (and one log line) when the file is missing, malformed or, in strict
    // mode, already open. A path may be a file path or an in-package bundle path (see Application).
    static std::shared_ptr<AssetBundle> LoadFromFile(const std::string& strPath);
    static std::shared_ptr<AssetBundle> LoadFromMemory(std::vector<uint8_t> bytes);
    // Opens on a later frame (AsyncOperation latency); the request's assetBundle() is null on failure.
    static std::shared_ptr<AssetBundleCreateRequest> LoadFromFileAsync(const std::string& strPath);
    static std::shared_ptr<AssetBundleCreateRequest> LoadFromMemoryAsync(std::vector<uint8_t> bytes);
    // Parses a bundle image without opening it: the reason in strError on failure.
    static std::shared_ptr<AssetBundle> Parse(std::vector<uint8_t> bytes, std::string& strError);

    const std::string& name() const { return m_strName; }
    bool Contains(std::string_view strAsset) const;
    std::vector<std::string> GetAllAssetNames() const;
    // The asset (the same object on every call), or null when missing, malformed or unloaded.
    std::shared_ptr<Asset> LoadAsset(std::string_view strAsset);
    template <class T>
    std::shared_ptr<T> LoadAsset(std::string_view strAsset) { return std::dynamic_pointer_cast<T>(LoadAsset(strAsset)); }
    std::vector<std::shared_ptr<Asset>> LoadAllAssets();
    std::shared_ptr<AssetBundleRequest> LoadAssetAsync(std::string_view strAsset);
    std::shared_ptr<AssetBundleRequest> LoadAllAssetsAsync();
    // Closes the bundle; with true the assets it handed out are destroyed too.
    void Unload(bool bUnloadAllLoadedObjects);
    bool IsUnloaded() const { return m_bUnloaded; }

    // -- engine state and tests --
    static void SetStrictMode(bool bStrict);
    static bool StrictMode();
    static int OpenCount();                          // successful opens since the last reset
    static int OpenCount(const std::string& strName);
    static int UnloadCount();
    static int StrictRefusalCount();                 // opens refused because the bundle was open
    static std::vector<std::string> LoadedBundleNames();
    static bool IsLoaded(const std::string& strName);
    static void UnloadAll(bool bUnloadAllLoadedObjects);
    static void ResetCountersForTest();

private:
    friend class AssetBundleCreateRequest;
    struct Entry {
        std::string strName;
        AssetType eType;
        uint64_t nOffset;
        uint64_t nSize;
    };
    static std::shared_ptr<AssetBundle> Open(std::optional<std::vector<uint8_t>> bytes, const std::string& strWhere);
    const Entry* FindEntry(std::string_view strAsset) const;

    std::string m_strName;
    std::vector<Entry> m_lstEntries;
    std::vector<uint8_t> m_payload;  // the whole file: entry offsets count from its start
    std::map<std::string, std::shared_ptr<Asset>> m_mapLoaded;  // by entry name
    bool m_bUnloaded = false;
};

class AssetBundleCreateRequest : public AsyncOperation {
public:
    const std::shared_ptr<AssetBundle>& assetBundle() const { return m_pBundle; }
    const std::string& path() const { return m_strPath; }  // what was opened ("" from memory)
private:
    friend class AssetBundle;
    void Execute() override;
    std::string m_strPath;                     // empty for a memory open
    std::optional<std::vector<uint8_t>> m_bytes;
    std::shared_ptr<AssetBundle> m_pBundle;
};

class AssetBundleRequest : public AsyncOperation {
public:
    const std::shared_ptr<Asset>& asset() const { return m_pAsset; }            // null when missing
    const std::vector<std::shared_ptr<Asset>>& allAssets() const { return m_lstAll; }
private:
    friend class AssetBundle;
    void Execute() override;
    std::weak_ptr<AssetBundle> m_wpBundle;
    std::string m_strAsset;
    bool m_bAll = false;
    std::shared_ptr<Asset> m_pAsset;
    std::vector<std::shared_ptr<Asset>> m_lstAll;
};

}  // namespace Platform
