/*
 * Turns loosely typed input (texts, XML attributes, JSON members, list entries) into plain values,
 * and adds helpers for digests, resource names, shaders, the scene and the screen. The integer and
 * float reads from those sources end in the text overloads and through them in TryParseNumber, so
 * a single set of rules decides what counts as a number. A value that cannot be read becomes 0,
 * false or empty; only the Lua argument read of an integer throws here instead, so that the script
 * sees the mistake. The one piece of changeable state is the shader lookup pointer, which has to
 * be installed before GetShader can reach beyond the engine's own shaders.
 */
#include "util/Utils.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>

#include "util/ConstDefine.h"
#include "util/EngineLogger.h"
#include "platform/engine/Application.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Shader.h"
#include "platform/engine/Transform.h"
#include "platform/lua/LuaArgs.h"
#include "platform/engine/Camera.h"
#include "platform/uikit/GRoot.h"
#include "platform/uikit/StageCamera.h"
#include "util/PathUtil.h"

namespace Util {

// -- text reads ----------------------------------------------------------------------------------

int32_t Utils::GetInt(std::string_view strText) {
    // The whole text has to be a number in range, and nothing is clamped or cut: "12abc" reads 0,
    // and so does "2147483648", one above the int32 maximum.
    int32_t n = 0;
    return TryParseNumber(strText, n) ? n : 0;
}
uint32_t Utils::GetUInt(std::string_view strText) {
    // A minus sign is accepted only on zero: "-0" reads 0 as a success, while "-1" is refused and
    // reads 0 through the fallback.
    uint32_t n = 0;
    return TryParseNumber(strText, n) ? n : 0;
}
int64_t Utils::GetLong(std::string_view strText) {
    int64_t n = 0;
    return TryParseNumber(strText, n) ? n : 0;
}
float Utils::GetFloat(std::string_view strText) {
    // Exponents are accepted, so "1e3" reads 1000. "1,5" stops at the comma and reads 0, as do
    // "inf" and values too large for a float.
    float f = 0;
    return TryParseNumber(strText, f) ? f : 0.f;
}

// -- XML -----------------------------------------------------------------------------------------

std::string Utils::GetString(const pugi::xml_node& node, const char* strName) {
    if (!node || !strName) return {};
    const pugi::xml_attribute attr = node.attribute(strName);
    if (!attr) return {};
    const std::string_view strValue = attr.value();
    std::string out;
    // Unescaping only shortens the text, so this one reservation is enough.
    out.reserve(strValue.size());
    for (size_t i = 0; i < strValue.size(); ++i) {
        // The pair is matched from left to right and there is no escape for the backslash itself.
        // Two backslashes followed by n give one backslash and a line feed: the first is copied
        // because its neighbour is not n, the second forms the pair. A backslash at the very end
        // is kept.
        if (strValue[i] == '\\' && i + 1 < strValue.size() && strValue[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += strValue[i];
        }
    }
    return out;
}

int32_t Utils::GetInt(const pugi::xml_node& node, const char* strName) {
    if (!node || !strName) return 0;
    const pugi::xml_attribute attr = node.attribute(strName);
    return attr ? GetInt(attr.value()) : 0;
}

// -- JSON ----------------------------------------------------------------------------------------

template <class J>
std::string Utils::JsonString(const J& obj, std::string_view strKey) {
    // The three JSON templates serve both the sorted and the ordered JSON type. Their bodies are
    // in this source file, so only the overloads below can instantiate them; a further JSON type
    // needs its own overload here.
    if (!obj.is_object()) return {};
    auto it = obj.find(strKey);
    if (it == obj.end() || !it->is_string()) return {};
    return it->template get<std::string>();
}

template <class J>
int32_t Utils::JsonInt(const J& obj, std::string_view strKey) {
    if (!obj.is_object()) return 0;
    auto it = obj.find(strKey);
    if (it == obj.end()) return 0;
    // The reference avoids a copy; the view made from it is valid because obj holds the text
    // during the parse.
    if (it->is_string()) return GetInt(it->template get_ref<const std::string&>());
    // Lobby messages carry numbers as numbers; reading those as 0 would lose every value.
    if (it->is_number_integer()) {
        // Unsigned values count as integers too and need their own branch. Read as int64,
        // 18446744073709551615 would become -1 and pass the range check below.
        if (it->is_number_unsigned()) {
            const uint64_t n = it->template get<uint64_t>();
            return n <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) ? static_cast<int32_t>(n) : 0;
        }
        const int64_t n = it->template get<int64_t>();
        // Out of range gives 0 and not the low 32 bits: a bare cast would turn 4294967297 into a
        // believable 1.
        return (n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max()) ? static_cast<int32_t>(n) : 0;
    }
    // Fractional numbers land here as well, so a member written 3.0 reads 0, as do flags, null and
    // nested values.
    return 0;
}

template <class J>
bool Utils::JsonBool(const J& obj, std::string_view strKey) {
    if (!obj.is_object()) return false;
    auto it = obj.find(strKey);
    if (it == obj.end() || it->is_null()) return false;
    if (it->is_boolean()) return it->template get<bool>();
    // The text rule knows only "0" as false, so the string "false" reads true although the JSON
    // flag false reads false.
    if (it->is_string()) return GetBool(std::string_view(it->template get_ref<const std::string&>()));
    if (it->is_number()) return it->template get<double>() != 0.0;
    return true;
}

std::string Utils::GetString(const nlohmann::json& obj, std::string_view strKey) { return JsonString(obj, strKey); }
std::string Utils::GetString(const nlohmann::ordered_json& obj, std::string_view strKey) { return JsonString(obj, strKey); }
int32_t Utils::GetInt(const nlohmann::json& obj, std::string_view strKey) { return JsonInt(obj, strKey); }
int32_t Utils::GetInt(const nlohmann::ordered_json& obj, std::string_view strKey) { return JsonInt(obj, strKey); }
bool Utils::GetBool(const nlohmann::json& obj, std::string_view strKey) { return JsonBool(obj, strKey); }
bool Utils::GetBool(const nlohmann::ordered_json& obj, std::string_view strKey) { return JsonBool(obj, strKey); }

// -- lists ---------------------------------------------------------------------------------------

namespace {
// Returns a pointer so that callers can tell an index outside the list from an entry that is an
// empty text. It points into the caller's list and is valid only while that list is unchanged.
const std::string* At(std::span<const std::string> lst, int nIndex) {
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= lst.size()) return nullptr;
    return &lst[static_cast<size_t>(nIndex)];
}
}  // namespace

std::string Utils::GetString(std::span<const std::string> lst, int nIndex) {
    const std::string* p = At(lst, nIndex);
    return p ? *p : std::string();
}
int32_t Utils::GetInt(std::span<const std::string> lst, int nIndex) {
    const std::string* p = At(lst, nIndex);
    return p ? GetInt(*p) : 0;
}
int64_t Utils::GetLong(std::span<const std::string> lst, int nIndex) {
    const std::string* p = At(lst, nIndex);
    return p ? GetLong(*p) : 0;
}
float Utils::GetFloat(std::span<const std::string> lst, int nIndex) {
    const std::string* p = At(lst, nIndex);
    return p ? GetFloat(*p) : 0.f;
}
bool Utils::GetBool(std::span<const std::string> lst, int nIndex) {
    const std::string* p = At(lst, nIndex);
    // The null test has to come first: an entry holding an empty text reads true, an index outside
    // the list reads false.
    return p && GetBool(std::string_view(*p));
}

// -- key and value -------------------------------------------------------------------------------

namespace {
// Splitting "a=" with strValue holding "x" sets the key to "a", leaves "x" in place and still
// returns true, so a caller that reuses its strings must clear them first. strSrc must not view
// into strKey, because the key is assigned before the value is cut from strSrc.
bool SplitAt(std::string_view strSrc, size_t nAt, std::string& strKey, std::string& strValue) {
    if (nAt == std::string_view::npos) return false;
    if (nAt > 0) strKey = std::string(strSrc.substr(0, nAt));
    if (nAt + 1 < strSrc.size()) strValue = std::string(strSrc.substr(nAt + 1));
    return true;
}
}  // namespace

// "a=b=c" gives "a" and "b=c" here, and "a=b" and "c" in the by-last form.
bool Utils::GetSplitString(std::string_view strSrc, char chSplit, std::string& strKey, std::string& strValue) {
    return SplitAt(strSrc, strSrc.find(chSplit), strKey, strValue);
}

bool Utils::GetSplitStringByLast(std::string_view strSrc, char chSplit, std::string& strKey, std::string& strValue) {
    return SplitAt(strSrc, strSrc.rfind(chSplit), strKey, strValue);
}

// -- bytes ---------------------------------------------------------------------------------------

std::string Utils::GetUTF8StringWithoutBom(std::span<const uint8_t> bytes) {
    if (bytes.size() > 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) bytes = bytes.subspan(3);
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::optional<std::string> Utils::GetUTF8StringWithoutBom(const std::vector<uint8_t>* pBytes) {
    if (!pBytes) return std::nullopt;
    return GetUTF8StringWithoutBom(std::span<const uint8_t>(*pBytes));
}

bool Utils::TryParse(const std::vector<uint8_t>* pBytes, pugi::xml_document& root) {
    // Cleared before the null test, so no path out of here leaves an earlier document in root.
    root.reset();
    if (!pBytes) return false;
    const std::string strText = GetUTF8StringWithoutBom(std::span<const uint8_t>(*pBytes));
    // load_buffer parses its own copy, so the nodes do not depend on strText, which ends with this
    // call. Offsets in the error log count from after a skipped byte order mark, 3 less than in
    // the raw bytes.
    const pugi::xml_parse_result res = root.load_buffer(strText.data(), strText.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!res) {
        MLOG_ERROR_FMT("Utils: XML parse error at offset {0}: {1}", static_cast<int64_t>(res.offset), res.description());
        // After an error pugixml can keep the part parsed so far; the reset stops callers from
        // using half a tree.
        root.reset();
        return false;
    }
    return true;
}

// -- time ----------------------------------------------------------------------------------------

std::tm Utils::GetDateTime(int32_t nTimeStamp) {
    const std::time_t t = static_cast<std::time_t>(nTimeStamp);
    std::tm out{};
    // The reentrant form fills our own struct, where localtime would share one static buffer
    // between threads.
    localtime_r(&t, &out);
    return out;
}

int32_t Utils::GetTimeStamp(const std::tm& localDate) {
    // The daylight saving flag is taken from the caller's date. A date from GetDateTime carries
    // the right one; a date filled in by hand must set it, or use -1 to let the C library decide.
    std::tm copy = localDate;  // mktime normalises its argument
    const std::time_t t = std::mktime(&copy);
    return static_cast<int32_t>(t);
}

std::tm Utils::GetLocalTimeWithDateTime() { return GetDateTime(GetLocalTimeWithTimeStamp()); }

int32_t Utils::GetLocalTimeWithTimeStamp() { return static_cast<int32_t>(std::time(nullptr)); }

// -- digest --------------------------------------------------------------------------------------

std::string Utils::Md5Hash(std::string_view strText) {
    // One "?" per character outside ASCII: skip the continuation bytes of a UTF-8 sequence.
    std::string ascii;
    ascii.reserve(strText.size());
    for (size_t i = 0; i < strText.size();) {
        const unsigned char c = static_cast<unsigned char>(strText[i]);
        if (c < 0x80) {
            ascii += static_cast<char>(c);
            ++i;
            continue;
        }
        ascii += '?';
        size_t nLen = 1;
        // The lead byte gives the length of the sequence; a stray continuation byte keeps length 1
        // and becomes its own "?".
        if ((c & 0xE0) == 0xC0) nLen = 2;
        else if ((c & 0xF0) == 0xE0) nLen = 3;
        else if ((c & 0xF8) == 0xF0) nLen = 4;
        size_t j = 1;
        while (j < nLen && i + j < strText.size() && (static_cast<unsigned char>(strText[i + j]) & 0xC0) == 0x80) ++j;
        // Only real continuation bytes are skipped, so a broken sequence never swallows the next
        // character: E4 B8 41 announces three bytes, stops after two and gives "?A".
        i += j;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int nDigest = 0;
    // The digest length comes back in nDigest, 16 for MD5, and drives the loop below. On failure
    // the result is empty, which cannot be mistaken for a digest of 32 digits.
    if (EVP_Digest(ascii.data(), ascii.size(), digest, &nDigest, EVP_md5(), nullptr) != 1) {
        MLOG_ERROR("Utils: MD5 digest failed");
        return {};
    }
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(nDigest * 2);
    for (unsigned int i = 0; i < nDigest; ++i) {
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 0xF];
    }
    return out;
}

// -- resources -----------------------------------------------------------------------------------

namespace {
// Changes A to Z only and ignores the locale, so the bytes of UTF-8 characters pass through
// unchanged.
std::string ToLowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}
}  // namespace

bool Utils::GetResName(std::string_view strName, std::string& strResName, std::string& strResPath) {
    strResName.clear();
    strResPath.clear();
    if (!PathUtil::IsSafeRelative(strName)) {
        MLOG_ERROR_FMT("Utils: GetResName refused the resource name \"{0}\"", strName);
        return false;
    }
    const size_t nSlash = strName.rfind('/');
    const size_t nDot = strName.rfind('.');
    // Signed positions: no slash is -1, no dot is the length.
    const int64_t s = nSlash == std::string_view::npos ? -1 : static_cast<int64_t>(nSlash);
    const int64_t d = nDot == std::string_view::npos ? static_cast<int64_t>(strName.size()) : static_cast<int64_t>(nDot);
    // For "UI/Icon/Hero01.png" s is 7 and d is 14, so 6 characters from position 8 give "Hero01".
    // When nothing lies between slash and dot ("a/.png"), or the last dot comes before the last
    // slash ("a.b/c"), the whole name is used; the length would otherwise be zero or negative, and
    // a negative one would wrap to a huge size.
    if (d - 1 < s + 1) strResName = std::string(strName);
    else strResName = std::string(strName.substr(static_cast<size_t>(s + 1), static_cast<size_t>(d - s - 1)));

    const std::string strRel = nDot == std::string_view::npos ? std::string(strName)
                                                             : std::string(strName.substr(0, nDot + 1)) + "bin";
    const std::string strBase = std::string(Engine::ConstDefine::osDir) + "/res";
    const std::optional<std::string> joined = PathUtil::Join(strBase, strRel);
    if (!joined) {  // "a/." + "bin" cannot fail, but the join is the one place that decides
        MLOG_ERROR_FMT("Utils: GetResName refused the resource name \"{0}\"", strName);
        // strResPath is still empty at this point, so only the name has to be cleared.
        strResName.clear();
        return false;
    }
    strResName = ToLowerAscii(std::move(strResName));
    // The lowering covers the joined path, base directory included.
    strResPath = ToLowerAscii(*joined);
    return true;
}

namespace {
Utils::ShaderLookup g_fnShaderLookup = nullptr;  // main thread; set once at start-up
}  // namespace

void Utils::SetShaderLookup(ShaderLookup fnLookup) { g_fnShaderLookup = fnLookup; }

std::shared_ptr<Platform::Shader> Utils::GetShader(const std::string& strName) {
    // The engine is asked first, so the installed lookup never sees a name that the engine knows.
    if (auto pShader = Platform::Shader::Find(strName)) return pShader;
    if (g_fnShaderLookup == nullptr) return Platform::Shader::Fallback();
    return g_fnShaderLookup(strName);
}

int Utils::GetSkillEffectIDBySkillFootIndicator(int nType) {
    switch (nType) {
        case 1: return Engine::ConstDefine::SKILLFOOTINDICATOR_HERO;
        case 2: return Engine::ConstDefine::SKILLFOOTINDICATOR_MORVANE;
        case 3: return Engine::ConstDefine::SKILLFOOTINDICATOR_ALL;
        default: return 0;
    }
}

// -- scene ---------------------------------------------------------------------------------------

Platform::Transform* Utils::FindTransform(Platform::Transform* pTransform, std::string_view strName) {
    if (!pTransform) return nullptr;
    // A match from this node's own lookup wins over deeper ones. After that the first child's
    // whole subtree is searched before the second child, so with duplicate names the order of the
    // children decides. A null child is handled by the test at the top of the recursive call.
    if (Platform::Transform* p = pTransform->Find(strName)) return p;
    for (int i = 0; i < pTransform->childCount(); ++i) {
        if (Platform::Transform* p = FindTransform(pTransform->GetChild(i), strName)) return p;
    }
    return nullptr;
}

void Utils::DestroyChildren(Platform::Transform* pTransform) {
    if (!pTransform) return;
    for (int i = 0; i < pTransform->childCount(); ++i) {
        if (Platform::Transform* pChild = pTransform->GetChild(i)) Platform::SceneObject::Destroy(pChild->gameObject());
    }
    // Detaching has to wait for the end of the loop, which walks the children by index; removing
    // them on the way would shift the indices and skip some.
    pTransform->DetachChildren();
}

float Utils::AngleVector360(const Platform::Vector3& from, const Platform::Vector3& to) {
    const float fAngle = Platform::Vector3::Angle(from, to);
    // The sign of y tells the side: from (0,0,1) to (1,0,0) it is 1 and the result is 90, the
    // other way round it is -1 and the result is 270. Opposite directions give 0, and 360 - 180 is
    // again 180.
    return Platform::Vector3::Cross(from, to).y > 0 ? fAngle : 360.f - fAngle;
}

int32_t Utils::GetInt(const Platform::Lua::LuaArgs& args, int nPos) {
    const int64_t n = args.Int(nPos);
    // Checked before the cast, which would otherwise hand the script's 4294967297 on as 1.
    if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max()) {
        throw Platform::Lua::LuaArgError("bad argument #" + std::to_string(nPos) + " to '" + args.Function() +
                                         "' (number has no 32-bit integer representation)");
    }
    return static_cast<int32_t>(n);
}

std::string Utils::GetString(const Platform::Lua::LuaArgs& args, int nPos) { return args.String(nPos); }

Platform::Vector2 Utils::UIScale() {
    const Platform::UI::GRoot& root = Platform::UI::GRoot::inst();
    // Both sides are cast before dividing: 1920 over 1280 gives 1.5, where integer division would
    // give 1.
    return Platform::Vector2(static_cast<float>(root.screenWidth()) / static_cast<float>(root.designWidth()),
                             static_cast<float>(root.screenHeight()) / static_cast<float>(root.designHeight()));
}

Platform::Vector3 Utils::ToWorld(float x, float y) {
    const Platform::UI::GRoot& root = Platform::UI::GRoot::inst();
    const Platform::Vector2 screen = root.LocalToGlobal(Platform::Vector2(x, y));
    // The flip must follow LocalToGlobal, because it uses the height in screen pixels and not in
    // design pixels: with a height of 1080, y 100 from the top becomes 980 from the bottom.
    const float fScreenY = static_cast<float>(root.screenHeight()) - screen.y;
    return Platform::UI::StageCamera::main()->ScreenToWorldPoint(Platform::Vector3(screen.x, fScreenY, 0.f));
}

bool Utils::IsWIFI() {
    return Platform::Application::internetReachability() == Platform::NetworkReachability::ReachableViaLocalAreaNetwork;
}

float Utils::GetBatteryLevel() { return Platform::Application::batteryLevel(); }

}  // namespace Util
