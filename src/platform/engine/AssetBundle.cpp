/*
 * Opens bundle archives from a file or from memory, checks them and hands out their assets. Raw
 * bytes go through Parse, which turns the JSON header into an entry table, then through Open,
 * which applies the strict rule and adds the bundle to a process-wide list; the asynchronous
 * requests do the same work later, in Execute. Asset loads look up an entry, build the asset from
 * the payload and remember it in the bundle. The shared state and the static buffers have no lock,
 * so calls belong on one thread.
 */
#include "platform/engine/AssetBundle.h"

#include <algorithm>
#include <cctype>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "platform/engine/Application.h"
#include "platform/engine/Debug.h"
#include "platform/engine/KeptBlocks.h"

namespace Platform {
namespace {

struct BundleState {
    // When on, a bundle whose name is already in lstOpen is refused; when off, lstOpen may hold
    // several bundles of one name.
    bool bStrict = true;
    std::vector<std::shared_ptr<AssetBundle>> lstOpen;  // open bundles stay alive until Unload
    int nOpens = 0;
    int nUnloads = 0;
    int nRefusals = 0;
    // Successful opens per bundle name. Unload does not lower them, so this is a history and not
    // the set of open bundles.
    std::map<std::string, int> mapOpens;
};

BundleState& State() {
    static BundleState s_state;
    return s_state;
}

std::string Lower(std::string_view s) {
    std::string r(s);
    // The cast to unsigned char matters: tolower is undefined for the negative values a plain char
    // can hold.
    for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// Drops the folders and the last extension: "ui/Sword.png" gives "Sword" and "a.tar.gz" gives
// "a.tar". A dot in first place stays, so ".cfg" is not cut to nothing. The result points into the
// argument's characters and must not outlive them.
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

// Into one buffer of the file's size: a bundle open in battle then costs the heap once for its bytes.
std::optional<std::vector<uint8_t>> ReadFile(const std::string& strPath) {
    const int fd = ::open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<std::vector<uint8_t>> bytes;
    // If fstat fails, bytes stays disengaged and the caller sees the same result as for a file
    // that cannot be opened.
    if (::fstat(fd, &st) == 0) {
        bytes.emplace();
        // Not a regular file (a folder): no bytes, as a stream over it reads none.
        if (S_ISREG(st.st_mode)) {
            bytes->resize(static_cast<size_t>(st.st_size));
            size_t nDone = 0;
            // One read may deliver less than was asked for, so the loop goes on from nDone until
            // the size taken by fstat is reached. Bytes appended to the file after that are not
            // read.
            while (nDone < bytes->size()) {
                const ssize_t n = ::read(fd, bytes->data() + nDone, bytes->size() - nDone);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) {
                    // A failed read throws away what came before it, so a partial file is reported
                    // as unreadable and not parsed.
                    bytes.reset();
                    break;
                }
                if (n == 0) {
                    bytes->resize(nDone);  // shrank while being read
                    break;
                }
                nDone += static_cast<size_t>(n);
            }
        }
    }
    ::close(fd);
    return bytes;
}

// The header's fields read as they stream by: a tree of the whole header would cost the heap for
// every object, key and value. Duplicate keys keep the last value, as a parsed tree does.
class HeaderReader : public nlohmann::json_sax<nlohmann::json> {
public:
    // Each flag says that the latest value of its field had the right JSON type; the value beside
    // it counts only while the flag is set.
    struct Raw {
        std::string strName, strType;
        uint64_t nOffset = 0, nSize = 0;
        bool bObject = false, bName = false, bType = false, bOffset = false, bSize = false;
    };
    explicit HeaderReader(std::vector<Raw>& lst) : m_lst(lst) { m_lst.clear(); }

    bool bRootObject = false, bBundle = false, bAssets = false;
    std::string strBundle;

    bool null() override { return Scalar(Kind::Other, nullptr, 0); }
    bool boolean(bool) override { return Scalar(Kind::Other, nullptr, 0); }
    // The parser reports negative integers here and the others as unsigned, so an offset of -1
    // leaves bOffset false and Parse refuses the entry.
    bool number_integer(number_integer_t) override { return Scalar(Kind::Other, nullptr, 0); }
    bool number_unsigned(number_unsigned_t n) override { return Scalar(Kind::Unsigned, nullptr, n); }
    bool number_float(number_float_t, const string_t&) override { return Scalar(Kind::Other, nullptr, 0); }
    bool string(string_t& s) override { return Scalar(Kind::String, &s, 0); }
    bool binary(binary_t&) override { return Scalar(Kind::Other, nullptr, 0); }
    bool start_object(std::size_t) override { return Open(true); }
    bool start_array(std::size_t) override { return Open(false); }
    bool end_object() override { return Close(); }
    bool end_array() override { return Close(); }
    bool key(string_t& k) override {
        // Keys inside a skipped value must not change the current key: a "name" nested in an
        // unread object is not the asset's name.
        if (m_nSkip > 0) return true;
        if (m_nDepth == 1) m_eRootKey = k == "bundle" ? Key::Bundle : k == "assets" ? Key::Assets : Key::Other;
        else if (m_nDepth == 3)
            m_eAssetKey = k == "name" ? Key::Name : k == "type" ? Key::Type : k == "offset" ? Key::Offset : k == "size" ? Key::Size : Key::Other;
        return true;
    }
    // Returning false makes sax_parse return false, so malformed JSON ends as an ordinary error
    // string in Parse.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    enum class Kind { Other, Unsigned, String, Container };
    enum class Key { Other, Bundle, Assets, Name, Type, Offset, Size };

    // One value at the current place; a container's value is only its kind here.
    bool Scalar(Kind eKind, string_t* pString, uint64_t n) {
        if (m_nSkip > 0) return true;
        if (m_nDepth == 0) return false;  // the root is not an object
        if (m_nDepth == 1) {
            if (m_eRootKey == Key::Bundle) {
                // The flag follows the last duplicate, even one of the wrong type: "bundle": "a"
                // followed by "bundle": 5 leaves it false.
                bBundle = eKind == Kind::String;
                if (bBundle) strBundle.assign(*pString);
            } else if (m_eRootKey == Key::Assets) {
                // An "assets" value that is not an array cancels a list read earlier under the
                // same key.
                bAssets = false;
                m_lst.clear();
            }
        } else if (m_nDepth == 2) {
            // The placeholder keeps bObject false, so Parse refuses the bundle instead of quietly
            // losing an entry.
            m_lst.emplace_back();  // an entry that is not an object
        } else if (m_nDepth == 3) {
            Raw& r = m_lst.back();
            switch (m_eAssetKey) {
                case Key::Name:
                    // The single = is meant: it stores whether the type fits and tests it at once.
                    // The other fields work the same way.
                    if ((r.bName = eKind == Kind::String)) r.strName.assign(*pString);
                    break;
                case Key::Type:
                    if ((r.bType = eKind == Kind::String)) r.strType.assign(*pString);
                    break;
                case Key::Offset:
                    if ((r.bOffset = eKind == Kind::Unsigned)) r.nOffset = n;
                    break;
                case Key::Size:
                    if ((r.bSize = eKind == Kind::Unsigned)) r.nSize = n;
                    break;
                default: break;
            }
        }
        return true;
    }
    // Enters only the root object, the "assets" array and the objects directly in it; other
    // containers are skipped whole. In {"assets":[{"tags":[1,[2]]}]} the depth climbs to 3, "tags"
    // sets m_nSkip to 1, the inner array makes it 2, and two closes bring it back to 0 with the
    // depth still 3.
    bool Open(bool bObject) {
        if (m_nSkip > 0) {
            ++m_nSkip;
            return true;
        }
        const bool bRoot = m_nDepth == 0 && bObject;
        const bool bAssetList = m_nDepth == 1 && !bObject && m_eRootKey == Key::Assets;
        const bool bAsset = m_nDepth == 2 && bObject;
        if (bRoot || bAssetList || bAsset) {
            if (bRoot) bRootObject = true;
            if (bAssetList) {
                bAssets = true;
                m_lst.clear();
            }
            if (bAsset) m_lst.emplace_back().bObject = true;
            ++m_nDepth;
            return true;
        }
        if (m_nDepth == 0) return false;  // the root is not an object
        // Records the container as a value of the wrong type, so "name": {} clears bName. This has
        // to come before m_nSkip is set, because Scalar ignores everything while skipping.
        Scalar(Kind::Container, nullptr, 0);
        m_nSkip = 1;
        return true;
    }
    bool Close() {
        // Closes undo opens in reverse order, so while m_nSkip is above zero the closing bracket
        // belongs to the skipped value and the depth must stay.
        if (m_nSkip > 0) --m_nSkip;
        else --m_nDepth;
        return true;
    }

    std::vector<Raw>& m_lst;
    int m_nDepth = 0;  // 1 in the root, 2 in its asset list, 3 in one asset
    int m_nSkip = 0;   // inside a value nobody reads
    Key m_eRootKey = Key::Other;
    Key m_eAssetKey = Key::Other;
};

std::optional<std::vector<uint8_t>> ReadBundleFile(const std::string& strPath) {
    static std::string s_strFile;  // kept between opens (main thread)
    if (!Application::ResolvePackagePath(strPath, s_strFile)) return std::nullopt;
    return ReadFile(s_strFile);
}

}  // namespace

// Layout: the four characters SBF1, a four-byte little-endian header length, the JSON header, then
// the payload. Every null return sets strError first.
std::shared_ptr<AssetBundle> AssetBundle::Parse(std::vector<uint8_t> bytes, std::string& strError) {
    if (bytes.size() < 8 || bytes[0] != 'S' || bytes[1] != 'B' || bytes[2] != 'F' || bytes[3] != '1') {
        strError = "not an SBF1 bundle";
        return nullptr;
    }
    // Widened before shifting, so the top byte cannot overflow an int. Length bytes 0x2C, 0x01, 0,
    // 0 give 44 + 256 = 300.
    const uint64_t nHeader = static_cast<uint64_t>(bytes[4]) | (static_cast<uint64_t>(bytes[5]) << 8) |
                             (static_cast<uint64_t>(bytes[6]) << 16) | (static_cast<uint64_t>(bytes[7]) << 24);
    // The size check above guarantees at least 8 bytes, so this subtraction cannot wrap.
    if (nHeader > bytes.size() - 8) {
        strError = "header longer than the file";
        return nullptr;
    }
    const auto itHeader = bytes.begin() + 8;
    // Kept between opens (main thread): its entries' strings keep their room.
    static std::vector<HeaderReader::Raw> s_lstRaw;
    // The constructor empties the kept list, so entries from an earlier open, even a failed one,
    // do not reach this bundle.
    HeaderReader reader(s_lstRaw);
    const bool bParsed = nlohmann::json::sax_parse(itHeader, itHeader + static_cast<std::ptrdiff_t>(nHeader), &reader);
    if (!bParsed || !reader.bRootObject || !reader.bBundle || !reader.bAssets) {
        strError = "header is not a bundle description";
        return nullptr;
    }
    // Its handle block from kept ones: bundles closed before hand theirs on.
    auto pBundle = std::shared_ptr<AssetBundle>(new AssetBundle(), std::default_delete<AssetBundle>(), KeptBlocks<AssetBundle>{});
    pBundle->m_strName = std::move(reader.strBundle);
    const uint64_t nPayload = bytes.size() - 8 - nHeader;
    pBundle->m_lstEntries.reserve(s_lstRaw.size());
    for (auto& a : s_lstRaw) {
        // One incomplete entry refuses the whole bundle.
        if (!a.bObject || !a.bName || !a.bType || !a.bOffset || !a.bSize) {
            strError = "asset entry is incomplete";
            return nullptr;
        }
        Entry e{std::move(a.strName), AssetType::Bytes, a.nOffset, a.nSize};
        if (!ParseAssetType(a.strType, e.eType)) {
            strError = "asset " + e.strName + " has an unknown type";
            return nullptr;
        }
        // Written as a subtraction because nOffset + nSize could wrap around. With a payload of
        // 100, offset 90 and size 20 fail since 20 > 10, while offset 100 with size 0 passes.
        if (e.nOffset > nPayload || e.nSize > nPayload - e.nOffset) {
            strError = "asset " + e.strName + " lies outside the payload";
            return nullptr;
        }
        // From here on the offset counts from the start of the file: with a header of 300 bytes,
        // 16 becomes 324.
        e.nOffset += 8 + nHeader;  // the bundle keeps the file's bytes whole, header and all
        pBundle->m_lstEntries.push_back(std::move(e));
    }
    pBundle->m_payload = std::move(bytes);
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
    // The comparison uses the name in the header, not the path, so it can only follow Parse. A
    // refused bundle is dropped here and does not count as an open.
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
    auto p = std::allocate_shared<AssetBundleCreateRequest>(KeptBlocks<AssetBundleCreateRequest>{});  // one per open: its block is kept
    p->m_strPath = strPath;
    // Scheduled last, so Execute finds its input already set.
    p->Schedule();
    return p;
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromMemoryAsync(std::vector<uint8_t> bytes) {
    auto p = std::make_shared<AssetBundleCreateRequest>();
    p->m_bytes = std::move(bytes);
    p->Schedule();
    return p;
}

// Whether m_bytes is engaged picks the source, so even an empty buffer is treated as memory and
// not as a path. On failure Open has logged the reason and m_pBundle is null.
void AssetBundleCreateRequest::Execute() {
    if (m_bytes) m_pBundle = AssetBundle::Open(std::move(m_bytes), "<memory>");
    else m_pBundle = AssetBundle::Open(ReadBundleFile(m_strPath), m_strPath);
    // Moving from an optional leaves it engaged, so it is disengaged explicitly.
    m_bytes.reset();
}

// A full name anywhere in the table beats a stem: with "ui/icon.png" and "icon", asking for "ICON"
// gives the second. Only the entry is cut to its stem, so "icon.png" does not find "ui/icon.png".
// Among equal matches the first in header order wins.
const AssetBundle::Entry* AssetBundle::FindEntry(std::string_view strAsset) const {
    for (const auto& e : m_lstEntries)
        if (EqualsNoCase(e.strName, strAsset)) return &e;
    for (const auto& e : m_lstEntries)
        if (EqualsNoCase(StemView(e.strName), strAsset)) return &e;
    return nullptr;
}

bool AssetBundle::Contains(std::string_view strAsset) const { return !m_bUnloaded && FindEntry(strAsset) != nullptr; }

// The names come back in lower case and still work with LoadAsset, which ignores case. Unlike
// Contains, this also answers after Unload.
std::vector<std::string> AssetBundle::GetAllAssetNames() const {
    std::vector<std::string> lst;
    for (const auto& e : m_lstEntries) lst.push_back(Lower(e.strName));
    return lst;
}

std::shared_ptr<Asset> AssetBundle::LoadAsset(std::string_view strAsset) {
    if (m_bUnloaded) return nullptr;
    const Entry* pEntry = FindEntry(strAsset);
    if (!pEntry) return nullptr;
    // Keyed by the entry's own name, so asking by stem or by full name gives the same object.
    auto it = m_mapLoaded.find(pEntry->strName);
    if (it != m_mapLoaded.end()) return it->second;
    // Read where the bytes lie: only an asset that keeps its bytes copies them.
    const std::span<const uint8_t> bytes(m_payload.data() + pEntry->nOffset, static_cast<size_t>(pEntry->nSize));
    std::string strError;
    auto pAsset = MakeAsset(Stem(pEntry->strName), pEntry->eType, bytes, strError);
    // A failure is not remembered; the next request tries again and logs again.
    if (!pAsset) {
        Debug::LogError("asset " + pEntry->strName + " of bundle " + m_strName + " is malformed: " + strError);
        return nullptr;
    }
    m_mapLoaded[pEntry->strName] = pAsset;
    return pAsset;
}

// Keeps header order and leaves out malformed assets, so the result can be shorter than the entry
// table.
std::vector<std::shared_ptr<Asset>> AssetBundle::LoadAllAssets() {
    std::vector<std::shared_ptr<Asset>> lst;
    if (m_bUnloaded) return lst;
    for (const auto& e : m_lstEntries)
        if (auto p = LoadAsset(e.strName)) lst.push_back(std::move(p));
    return lst;
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetAsync(std::string_view strAsset) {
    auto p = std::allocate_shared<AssetBundleRequest>(KeptBlocks<AssetBundleRequest>{});  // one per asset load: its block is kept
    // A weak reference, so a waiting request does not keep a closed bundle alive.
    p->m_wpBundle = weak_from_this();
    // Copied, since the caller's characters may be gone when Execute runs.
    p->m_strAsset.assign(strAsset);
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
    // Both tests are needed: a user may still hold a bundle that has been unloaded.
    if (!pBundle || pBundle->IsUnloaded()) return;  // closed meanwhile: no asset
    if (m_bAll) {
        m_lstAll = pBundle->LoadAllAssets();
        if (!m_lstAll.empty()) m_pAsset = m_lstAll.front();
    } else {
        m_pAsset = pBundle->LoadAsset(m_strAsset);
    }
}

// Only the first call has an effect, so the unload count rises once per bundle. The bundle must be
// owned by a shared_ptr, as shared_from_this requires.
void AssetBundle::Unload(bool bUnloadAllLoadedObjects) {
    if (m_bUnloaded) return;
    m_bUnloaded = true;
    if (bUnloadAllLoadedObjects)
        for (auto& [k, p] : m_mapLoaded) p->MarkDestroyed();
    // Drops only the bundle's own references; assets still held elsewhere live on.
    m_mapLoaded.clear();
    m_payload.clear();
    // clear alone keeps the capacity; this asks for the memory back.
    m_payload.shrink_to_fit();
    auto& st = State();
    ++st.nUnloads;
    auto pKeep = shared_from_this();  // the open list may hold the last reference
    // Compares pointers, so another open bundle of the same name stays in the list.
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

// Case matters here, unlike in asset lookups.
bool AssetBundle::IsLoaded(const std::string& strName) {
    for (const auto& p : State().lstOpen)
        if (p->m_strName == strName) return true;
    return false;
}

void AssetBundle::UnloadAll(bool bUnloadAllLoadedObjects) {
    // A copy, because Unload erases from lstOpen and would invalidate a loop over it.
    const auto lst = State().lstOpen;
    for (const auto& p : lst) p->Unload(bUnloadAllLoadedObjects);
}

// Leaves the open bundles and the strict setting as they are.
void AssetBundle::ResetCountersForTest() {
    auto& st = State();
    st.nOpens = 0;
    st.nUnloads = 0;
    st.nRefusals = 0;
    st.mapOpens.clear();
}

}  // namespace Platform
