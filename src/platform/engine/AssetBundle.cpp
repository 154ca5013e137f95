#include "platform/engine/AssetBundle.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "platform/engine/Application.h"
#include "platform/engine/Debug.h"

namespace Platform {
namespace {

struct BundleState {
    bool bStrict = true;
    std::vector<std::shared_ptr<AssetBundle>> lstOpen;  // open bundles stay alive until Unload
    int nOpens = 0;
    int nUnloads = 0;
    int nRefusals = 0;
    std::map<std::string, int> mapOpens;
};

BundleState& State() {
    static BundleState s_state;
    return s_state;
}

std::string Lower(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

std::string_view StemView(std::string_view s) {
    const size_t nSlash = s.rfind('/');
    if (nSlash != std::string_view::npos) s = s.substr(nSlash + 1);
    const size_t nDot = s.rfind('.');
    if (nDot != std::string_view::npos && nDot > 0) s = s.substr(0, nDot);
    return s;
}
std::string Stem(std::string_view s) { return std::string(StemView(s)); }
// Letters compared without case, in place: every asset load looks its entry up this way.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

std::optional<std::vector<uint8_t>> ReadFile(const std::string& strPath) {
    std::ifstream in(strPath, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

std::optional<std::vector<uint8_t>> ReadBundleFile(const std::string& strPath) {
    const auto strFile = Application::ResolvePackagePath(strPath);
    if (!strFile) return std::nullopt;
    return ReadFile(*strFile);
}

}  // namespace

std::shared_ptr<AssetBundle> AssetBundle::Parse(std::vector<uint8_t> bytes, std::string& strError) {
    if (bytes.size() < 8 || bytes[0] != 'S' || bytes[1] != 'B' || bytes[2] != 'F' || bytes[3] != '1') {
        strError = "not an SBF1 bundle";
        return nullptr;
    }
    const uint64_t nHeader = static_cast<uint64_t>(bytes[4]) | (static_cast<uint64_t>(bytes[5]) << 8) |
                             (static_cast<uint64_t>(bytes[6]) << 16) | (static_cast<uint64_t>(bytes[7]) << 24);
    if (nHeader > bytes.size() - 8) {
        strError = "header longer than the file";
        return nullptr;
    }
    const auto itHeader = bytes.begin() + 8;
    const nlohmann::json j = nlohmann::json::parse(itHeader, itHeader + static_cast<std::ptrdiff_t>(nHeader), nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("bundle") || !j["bundle"].is_string() ||
        !j.contains("assets") || !j["assets"].is_array()) {
        strError = "header is not a bundle description";
        return nullptr;
    }
    auto pBundle = std::shared_ptr<AssetBundle>(new AssetBundle());
    pBundle->m_strName = j["bundle"].get<std::string>();
    const uint64_t nPayload = bytes.size() - 8 - nHeader;
    for (const auto& a : j["assets"]) {
        if (!a.is_object() || !a.contains("name") || !a["name"].is_string() || !a.contains("type") ||
            !a["type"].is_string() || !a.contains("offset") || !a["offset"].is_number_unsigned() ||
            !a.contains("size") || !a["size"].is_number_unsigned()) {
            strError = "asset entry is incomplete";
            return nullptr;
        }
        Entry e{a["name"].get<std::string>(), AssetType::Bytes, a["offset"].get<uint64_t>(), a["size"].get<uint64_t>()};
        if (!ParseAssetType(a["type"].get<std::string>(), e.eType)) {
            strError = "asset " + e.strName + " has an unknown type";
            return nullptr;
        }
        if (e.nOffset > nPayload || e.nSize > nPayload - e.nOffset) {
            strError = "asset " + e.strName + " lies outside the payload";
            return nullptr;
        }
        pBundle->m_lstEntries.push_back(std::move(e));
    }
    pBundle->m_payload.assign(itHeader + static_cast<std::ptrdiff_t>(nHeader), bytes.end());
    return pBundle;
}

std::shared_ptr<AssetBundle> AssetBundle::Open(std::optional<std::vector<uint8_t>> bytes, const std::string& strWhere) {
    if (!bytes) {
        Debug::LogError("Unable to open archive file: " + strWhere);
        return nullptr;
    }
    std::string strError;
    auto pBundle = Parse(std::move(*bytes), strError);
    if (!pBundle) {
        Debug::LogError("AssetBundle " + strWhere + " is malformed: " + strError);
        return nullptr;
    }
    auto& st = State();
    if (st.bStrict && IsLoaded(pBundle->m_strName)) {
        ++st.nRefusals;
        Debug::LogError("The AssetBundle '" + strWhere +
                        "' can't be loaded because another AssetBundle with the same files is already loaded.");
        return nullptr;
    }
    st.lstOpen.push_back(pBundle);
    ++st.nOpens;
    ++st.mapOpens[pBundle->m_strName];
    return pBundle;
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromFile(const std::string& strPath) {
    return Open(ReadBundleFile(strPath), strPath);
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromMemory(std::vector<uint8_t> bytes) {
    return Open(std::move(bytes), "<memory>");
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromFileAsync(const std::string& strPath) {
    auto p = std::make_shared<AssetBundleCreateRequest>();
    p->m_strPath = strPath;
    p->Schedule();
    return p;
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromMemoryAsync(std::vector<uint8_t> bytes) {
    auto p = std::make_shared<AssetBundleCreateRequest>();
    p->m_bytes = std::move(bytes);
    p->Schedule();
    return p;
}

void AssetBundleCreateRequest::Execute() {
    if (m_bytes) m_pBundle = AssetBundle::Open(std::move(m_bytes), "<memory>");
    else m_pBundle = AssetBundle::Open(ReadBundleFile(m_strPath), m_strPath);
    m_bytes.reset();
}

const AssetBundle::Entry* AssetBundle::FindEntry(std::string_view strAsset) const {
    for (const auto& e : m_lstEntries)
        if (EqualsNoCase(e.strName, strAsset)) return &e;
    for (const auto& e : m_lstEntries)
        if (EqualsNoCase(StemView(e.strName), strAsset)) return &e;
    return nullptr;
}

bool AssetBundle::Contains(std::string_view strAsset) const { return !m_bUnloaded && FindEntry(strAsset) != nullptr; }

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
    std::vector<std::string> lst;
    for (const auto& e : m_lstEntries) lst.push_back(Lower(e.strName));
    return lst;
}

std::shared_ptr<Asset> AssetBundle::LoadAsset(std::string_view strAsset) {
    if (m_bUnloaded) return nullptr;
    const Entry* pEntry = FindEntry(strAsset);
    if (!pEntry) return nullptr;
    auto it = m_mapLoaded.find(pEntry->strName);
    if (it != m_mapLoaded.end()) return it->second;
    const auto itBegin = m_payload.begin() + static_cast<std::ptrdiff_t>(pEntry->nOffset);
    std::vector<uint8_t> bytes(itBegin, itBegin + static_cast<std::ptrdiff_t>(pEntry->nSize));
    std::string strError;
    auto pAsset = MakeAsset(Stem(pEntry->strName), pEntry->eType, std::move(bytes), strError);
    if (!pAsset) {
        Debug::LogError("asset " + pEntry->strName + " of bundle " + m_strName + " is malformed: " + strError);
        return nullptr;
    }
    m_mapLoaded[pEntry->strName] = pAsset;
    return pAsset;
}

std::vector<std::shared_ptr<Asset>> AssetBundle::LoadAllAssets() {
    std::vector<std::shared_ptr<Asset>> lst;
    if (m_bUnloaded) return lst;
    for (const auto& e : m_lstEntries)
        if (auto p = LoadAsset(e.strName)) lst.push_back(std::move(p));
    return lst;
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetAsync(std::string_view strAsset) {
    auto p = std::make_shared<AssetBundleRequest>();
    p->m_wpBundle = weak_from_this();
    p->m_strAsset = std::string(strAsset);
    p->Schedule();
    return p;
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAllAssetsAsync() {
    auto p = std::make_shared<AssetBundleRequest>();
    p->m_wpBundle = weak_from_this();
    p->m_bAll = true;
    p->Schedule();
    return p;
}

void AssetBundleRequest::Execute() {
    auto pBundle = m_wpBundle.lock();
    if (!pBundle || pBundle->IsUnloaded()) return;  // closed meanwhile: no asset
    if (m_bAll) {
        m_lstAll = pBundle->LoadAllAssets();
        if (!m_lstAll.empty()) m_pAsset = m_lstAll.front();
    } else {
        m_pAsset = pBundle->LoadAsset(m_strAsset);
    }
}

void AssetBundle::Unload(bool bUnloadAllLoadedObjects) {
    if (m_bUnloaded) return;
    m_bUnloaded = true;
    if (bUnloadAllLoadedObjects)
        for (auto& [k, p] : m_mapLoaded) p->MarkDestroyed();
    m_mapLoaded.clear();
    m_payload.clear();
    m_payload.shrink_to_fit();
    auto& st = State();
    ++st.nUnloads;
    auto pKeep = shared_from_this();  // the open list may hold the last reference
    st.lstOpen.erase(std::remove(st.lstOpen.begin(), st.lstOpen.end(), pKeep), st.lstOpen.end());
}

void AssetBundle::SetStrictMode(bool bStrict) { State().bStrict = bStrict; }
bool AssetBundle::StrictMode() { return State().bStrict; }
int AssetBundle::OpenCount() { return State().nOpens; }
int AssetBundle::OpenCount(const std::string& strName) {
    auto it = State().mapOpens.find(strName);
    return it == State().mapOpens.end() ? 0 : it->second;
}
int AssetBundle::UnloadCount() { return State().nUnloads; }
int AssetBundle::StrictRefusalCount() { return State().nRefusals; }

std::vector<std::string> AssetBundle::LoadedBundleNames() {
    std::vector<std::string> lst;
    for (const auto& p : State().lstOpen) lst.push_back(p->m_strName);
    return lst;
}

bool AssetBundle::IsLoaded(const std::string& strName) {
    for (const auto& p : State().lstOpen)
        if (p->m_strName == strName) return true;
    return false;
}

void AssetBundle::UnloadAll(bool bUnloadAllLoadedObjects) {
    const auto lst = State().lstOpen;
    for (const auto& p : lst) p->Unload(bUnloadAllLoadedObjects);
}

void AssetBundle::ResetCountersForTest() {
    auto& st = State();
    st.nOpens = 0;
    st.nUnloads = 0;
    st.nRefusals = 0;
    st.mapOpens.clear();
}

}  // namespace Platform
