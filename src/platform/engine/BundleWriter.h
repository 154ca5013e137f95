#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/engine/Asset.h"

namespace Platform {

// Makes "SBF1" bundle images: tests build their fixtures with it, the bundle builder the
// content pack. Entries keep their insertion order.
class BundleWriter {
public:
    explicit BundleWriter(std::string strBundleName) : m_strBundle(std::move(strBundleName)) {}

    BundleWriter& Add(const std::string& strName, AssetType eType, const std::vector<uint8_t>& payload);
    BundleWriter& Add(const std::string& strName, AssetType eType, const std::string& strPayload);
    BundleWriter& AddText(const std::string& strName, const std::string& strText) { return Add(strName, AssetType::Text, strText); }
    BundleWriter& AddBytes(const std::string& strName, const std::vector<uint8_t>& bytes) { return Add(strName, AssetType::Bytes, bytes); }
    // A prefab tree as JSON text (see PrefabAsset); an empty text makes an empty object of that name.
    BundleWriter& AddPrefab(const std::string& strName, const std::string& strJson = "");
    BundleWriter& AddShader(const std::string& strShaderName);  // entry named after the shader's last part
    BundleWriter& AddTexture(const std::string& strName, int nWidth, int nHeight);
    BundleWriter& AddManifest(const std::map<std::string, std::vector<std::string>>& mapDeps,
                              const std::string& strName = "AssetBundleManifest");

    std::vector<uint8_t> Build() const;
    // Writes the image to the path (parent folders made), through a temporary file and a rename.
    bool WriteTo(const std::string& strPath) const;

private:
    struct Entry { std::string strName; AssetType eType; std::vector<uint8_t> payload; };
    std::string m_strBundle;
    std::vector<Entry> m_lstEntries;
};

}  // namespace Platform
