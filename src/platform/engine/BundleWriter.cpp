/*
 * Collects named entries and turns them into one bundle image. The typed helpers each make a
 * payload, mostly small JSON text, and pass it to Add, which appends it. Build walks the entries
 * twice in the same order, first to describe them in the header and then to append their bytes,
 * and WriteTo puts Build's result on disk.
 */
#include "platform/engine/BundleWriter.h"

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

namespace Platform {

BundleWriter& BundleWriter::Add(const std::string& strName, AssetType eType, const std::vector<uint8_t>& payload) {
    // The payload is copied, and names are not compared: adding a name twice makes two entries.
    m_lstEntries.push_back({strName, eType, payload});
    return *this;
}

BundleWriter& BundleWriter::Add(const std::string& strName, AssetType eType, const std::string& strPayload) {
    return Add(strName, eType, std::vector<uint8_t>(strPayload.begin(), strPayload.end()));
}

BundleWriter& BundleWriter::AddPrefab(const std::string& strName, const std::string& strJson) {
    return Add(strName, AssetType::Prefab, strJson.empty() ? nlohmann::json{{"name", strName}}.dump() : strJson);
}

BundleWriter& BundleWriter::AddShader(const std::string& strShaderName) {
    const size_t nSlash = strShaderName.rfind('/');
    // "Custom/Lit" becomes the entry "Lit", while the payload keeps the full shader name.
    const std::string strEntry = nSlash == std::string::npos ? strShaderName : strShaderName.substr(nSlash + 1);
    return Add(strEntry, AssetType::Shader, nlohmann::json{{"name", strShaderName}}.dump());
}

BundleWriter& BundleWriter::AddTexture(const std::string& strName, int nWidth, int nHeight) {
    return Add(strName, AssetType::Texture, nlohmann::json{{"width", nWidth}, {"height", nHeight}}.dump());
}

BundleWriter& BundleWriter::AddManifest(const std::map<std::string, std::vector<std::string>>& mapDeps,
                                        const std::string& strName) {
    nlohmann::json j;
    // Set up front so that an empty map still gives an empty "bundles" object instead of a null
    // document.
    j["bundles"] = nlohmann::json::object();
    for (const auto& [k, v] : mapDeps) j["bundles"][k] = v;
    return Add(strName, AssetType::Manifest, j.dump());
}

std::vector<uint8_t> BundleWriter::Build() const {
    nlohmann::json header;
    header["bundle"] = m_strBundle;
    header["assets"] = nlohmann::json::array();
    uint64_t nOffset = 0;
    // Offsets count from the start of the payload, as the header's own length is not known yet:
    // payloads of 3 and 5 bytes get offsets 0 and 3.
    for (const auto& e : m_lstEntries) {
        header["assets"].push_back({{"name", e.strName}, {"type", AssetTypeName(e.eType)},
                                    {"offset", nOffset}, {"size", static_cast<uint64_t>(e.payload.size())}});
        nOffset += e.payload.size();
    }
    const std::string strHeader = header.dump();
    std::vector<uint8_t> out = {'S', 'B', 'F', '1'};
    const uint32_t n = static_cast<uint32_t>(strHeader.size());
    // Lowest byte first, whatever the host's byte order: a length of 300 is written as 44, 1, 0,
    // 0.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(n >> (8 * i)));
    out.insert(out.end(), strHeader.begin(), strHeader.end());
    // Must keep the order of the header loop, or the offsets point at the wrong bytes.
    for (const auto& e : m_lstEntries) out.insert(out.end(), e.payload.begin(), e.payload.end());
    return out;
}

bool BundleWriter::WriteTo(const std::string& strPath) const {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path path(strPath);
    // The error is not looked at here: if the folder could not be made, opening the temporary file
    // fails below.
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    const fs::path tmp = path.string() + ".tmp";
    {
        // The inner scope closes the stream before the rename, as Windows may refuse to rename an
        // open file.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        const auto bytes = Build();
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Also catches a failed write, since the stream keeps its error state.
        if (!out.flush()) {
            out.close();
            fs::remove(tmp, ec);
            return false;
        }
    }
    // Until this succeeds, a file already at the path keeps its old content.
    fs::rename(tmp, path, ec);
    if (ec) {
        fs::remove(tmp, ec);
        return false;
    }
    return true;
}

}  // namespace Platform
