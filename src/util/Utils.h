#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "platform/engine/Vector2.h"
#include "platform/engine/Vector3.h"
// Whole, not forward-declared: with an incomplete LuaArgs the GetInt/GetString overloads make
// nlohmann's conversion checks from a JSON value fail to compile.
#include "platform/lua/LuaArgs.h"

namespace Platform {
class SceneObject;
class Shader;
class Transform;
}  // namespace Platform

namespace Util {

// Small conversions used everywhere: typed reads of texts, XML attributes, JSON members and
// packed text lists; key/value splitting; Unix time; resource names; MD5; a few scene queries.
// No state; the scene operations belong to the main thread, the rest to any thread.
//
// "Lua" after an operation marks what the Lua interface is given (registered with the Lua host).
// Number reads never fail: a missing or malformed text reads 0. Numbers use the invariant form
// (a point as decimal separator) whatever the device's language.
class Utils {
public:
    // -- text reads --
    static int32_t GetInt(std::string_view strText);    // Lua. decimal, blanks and a sign accepted
    static uint32_t GetUInt(std::string_view strText);  // Lua
    static int64_t GetLong(std::string_view strText);   // Lua
    static float GetFloat(std::string_view strText);    // Lua. finite values only
    // Lua. False for a missing text and for exactly "0"; true otherwise, the empty text included.
    static bool GetBool(const char* strText) { return strText != nullptr && GetBool(std::string_view(strText)); }
    static bool GetBool(std::string_view strText) { return strText != "0"; }

    // The parser behind the reads: whole text, surrounding blanks and a leading sign allowed.
    template <class T>
    static bool TryParseNumber(std::string_view strText, T& out);

    // -- XML reads (an element) --
    // Lua. The attribute with each two-character "\n" turned into a line feed; empty when the node,
    // the attribute or its text is missing.
    static std::string GetString(const pugi::xml_node& node, const char* strName);
    static int32_t GetInt(const pugi::xml_node& node, const char* strName);  // Lua

    // -- JSON reads (a member of an object) --
    // Lua. A non-empty string member; empty otherwise (numbers, flags, nested values, missing).
    static std::string GetString(const nlohmann::json& obj, std::string_view strKey);
    static std::string GetString(const nlohmann::ordered_json& obj, std::string_view strKey);
    // A string member read as GetInt(text), or an integral number member within int32; else 0.
    static int32_t GetInt(const nlohmann::json& obj, std::string_view strKey);
    static int32_t GetInt(const nlohmann::ordered_json& obj, std::string_view strKey);
    // Lua. A flag member as it is; a string member as GetBool(text); a number is true unless 0.
    // A missing or null member reads false. Objects and arrays read true.
    static bool GetBool(const nlohmann::json& obj, std::string_view strKey);
    static bool GetBool(const nlohmann::ordered_json& obj, std::string_view strKey);

    // -- packed text lists (an empty list stands for a missing one) --
    static std::string GetString(std::span<const std::string> lst, int nIndex);  // empty outside
    static int32_t GetInt(std::span<const std::string> lst, int nIndex);         // 0 outside
    static int64_t GetLong(std::span<const std::string> lst, int nIndex);
    static float GetFloat(std::span<const std::string> lst, int nIndex);
    static bool GetBool(std::span<const std::string> lst, int nIndex);           // false outside

    // -- key and value texts --
    // Lua. False when the character is absent. Otherwise split at its first occurrence; a side
    // that is empty leaves its output as it was. True.
    static bool GetSplitString(std::string_view strSrc, char chSplit, std::string& strKey, std::string& strValue);
    static bool GetSplitStringByLast(std::string_view strSrc, char chSplit, std::string& strKey, std::string& strValue);  // Lua

    // -- bytes --
    // Lua. nullopt for null; a leading EF BB BF is skipped only when the buffer is longer than 3
    // bytes (the mark alone stays, as one character). The bytes are kept as they are.
    static std::optional<std::string> GetUTF8StringWithoutBom(const std::vector<uint8_t>* pBytes);
    static std::string GetUTF8StringWithoutBom(std::span<const uint8_t> bytes);
    // Lua. False for null bytes and, logged, for malformed XML (root then empty); else true.
    static bool TryParse(const std::vector<uint8_t>* pBytes, pugi::xml_document& root);

    // -- time --
    static std::tm GetDateTime(int32_t nTimeStamp);         // local date and time of Unix seconds
    static int32_t GetTimeStamp(const std::tm& localDate);  // Unix seconds of a local date, truncated
    static std::tm GetLocalTimeWithDateTime();              // now, local
    static int32_t GetLocalTimeWithTimeStamp();             // now, Unix seconds

    // -- digest --
    // Lua. MD5 of the text's ASCII bytes (each character outside ASCII counts as one "?"), as 32
    // upper-case hexadecimal digits.
    static std::string Md5Hash(std::string_view strText);

    // -- JSON --
    template <class T>
    static std::string ToJson(const T& obj) { return nlohmann::json(obj).dump(); }

    // -- resources --
    // Lua. From "UI/Icon/Hero01.png": name "hero01", path "android/res/ui/icon/hero01.bin" (the path
    // cut after its last dot plus "bin"; without a dot the whole path), both lower case. A name that
    // is not a safe relative path (absolute, backslash, "." or ".." segment) is refused: false,
    // logged, outputs empty.
    static bool GetResName(std::string_view strName, std::string& strResName, std::string& strResPath);
    static bool IsLoadResFromAssetBundle() { return true; }  // Lua
    static bool IsLoadLuaFromAssetBundle() { return true; }  // Lua
    static bool IsLoadUIFromAssetBundle() { return true; }   // Lua
    // Lua. The engine's shader of that name, else what the shader manager holds (its fallback when
    // it has none either).
    static std::shared_ptr<Platform::Shader> GetShader(const std::string& strName);
    // The shader manager sits above this library, so the game instance installs its lookup at
    // start-up. Until then a name the engine does not know gets the engine's fallback.
    using ShaderLookup = std::shared_ptr<Platform::Shader> (*)(const std::string& strName);
    static void SetShaderLookup(ShaderLookup fnLookup);
    static void SetEditorShader(Platform::SceneObject* pObject) { (void)pObject; }  // Lua. an editor-only fix-up
    // SkillFootIndicatorType 1 hero, 2 Morvane, 3 both -> the foot indicator effect id; 0 otherwise.
    static int GetSkillEffectIDBySkillFootIndicator(int nType);

    // -- scene --
    // Lua. The child by the engine's path lookup, else depth-first through the children, each
    // searched the same way; null when none or for a null transform.
    static Platform::Transform* FindTransform(Platform::Transform* pTransform, std::string_view strName);
    // Lua. Destroys every child's scene object, then detaches the children.
    static void DestroyChildren(Platform::Transform* pTransform);
    // Lua. The unsigned angle when the up component of from x to is above 0, else 360 minus it:
    // equal directions (and zero vectors) give 360.
    static float AngleVector360(const Platform::Vector3& from, const Platform::Vector3& to);

    // -- Lua arguments (of the registered function being called) --
    // Lua. Argument nPos as a 32-bit integer (a fraction is cut toward zero); anything else, a
    // number outside 32 bits included, raises a Lua error in the calling script.
    static int32_t GetInt(const Platform::Lua::LuaArgs& args, int nPos);
    // Lua. Argument nPos as a text (a number is not taken for one); anything else raises a Lua error.
    static std::string GetString(const Platform::Lua::LuaArgs& args, int nPos);

    // -- interface and device --
    // Lua. Screen size over the interface root's design size, per axis (1, 1 at 1280 x 720).
    static Platform::Vector2 UIScale();
    // Lua. The world point that the interface camera shows at the root's local point (x, y),
    // in design pixels from the top left; screen y runs from the bottom, hence the flip.
    static Platform::Vector3 ToWorld(float x, float y);
    // Lua. True when the network is reached through a local area network (Wi-Fi or cable).
    static bool IsWIFI();
    // Lua. The battery level as the engine reports it, 0 to 1.
    static float GetBatteryLevel();

private:
    template <class J>
    static std::string JsonString(const J& obj, std::string_view strKey);
    template <class J>
    static int32_t JsonInt(const J& obj, std::string_view strKey);
    template <class J>
    static bool JsonBool(const J& obj, std::string_view strKey);
};

template <class T>
bool Utils::TryParseNumber(std::string_view strText, T& out) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!strText.empty() && isBlank(strText.front())) strText.remove_prefix(1);
    while (!strText.empty() && isBlank(strText.back())) strText.remove_suffix(1);
    bool bNegative = false;
    if (!strText.empty() && (strText.front() == '+' || strText.front() == '-')) {
        bNegative = strText.front() == '-';
        strText.remove_prefix(1);
    }
    // from_chars takes no sign of its own here: the one sign was consumed above.
    if (strText.empty() || strText.front() == '+' || strText.front() == '-') return false;
    if constexpr (std::is_floating_point_v<T>) {
        T value{};
        const auto res = std::from_chars(strText.data(), strText.data() + strText.size(), value);
        if (res.ec != std::errc() || res.ptr != strText.data() + strText.size() || !std::isfinite(value)) return false;
        out = bNegative ? -value : value;
        return true;
    } else {
        // Parse the magnitude wide, then check the range of T with the sign applied.
        uint64_t nMag = 0;
        const auto res = std::from_chars(strText.data(), strText.data() + strText.size(), nMag);
        if (res.ec != std::errc() || res.ptr != strText.data() + strText.size()) return false;
        if constexpr (std::is_signed_v<T>) {
            const uint64_t nMaxPos = static_cast<uint64_t>(std::numeric_limits<T>::max());
            if (!bNegative && nMag > nMaxPos) return false;
            if (bNegative && nMag > nMaxPos + 1) return false;
            out = bNegative ? static_cast<T>(0 - nMag) : static_cast<T>(nMag);
        } else {
            if (bNegative && nMag != 0) return false;
            if (nMag > static_cast<uint64_t>(std::numeric_limits<T>::max())) return false;
            out = static_cast<T>(nMag);
        }
        return true;
    }
}

}  // namespace Util
