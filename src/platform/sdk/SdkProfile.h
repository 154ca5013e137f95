#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace Platform {

// The kinds an activity method takes and gives, as its Java signature would.
enum class SdkType { Void, Bool, Int, String, Bytes };
const char* SdkTypeName(SdkType eType);

// One argument of a call into the activity: a text, a 32-bit integer or a flag.
// Separate constructors keep a string literal from turning into a flag.
class SdkArg {
public:
    SdkArg(const char* psz) : m_value(std::string(psz ? psz : "")) {}  // null reads as the empty text
    SdkArg(std::string str) : m_value(std::move(str)) {}
    SdkArg(int32_t n) : m_value(n) {}
    SdkArg(bool b) : m_value(b) {}

    SdkType Type() const;
    bool IsString() const { return std::holds_alternative<std::string>(m_value); }
    const std::string* String() const { return std::get_if<std::string>(&m_value); }
    const int32_t* Int() const { return std::get_if<int32_t>(&m_value); }
    const bool* Bool() const { return std::get_if<bool>(&m_value); }
    // As a reply item: texts as they are, integers in decimal, flags as "1"/"0" (a flag item
    // reads false only when it is "0", so "false" would read as true).
    std::string ToText() const;

    bool operator==(const SdkArg& other) const = default;

private:
    std::variant<std::string, int32_t, bool> m_value;
};

// A reply the activity sends after a call: operation name, items, frames until delivery.
// An item "$N" stands for the call's argument N (as ToText gives it); "$$..." is a literal "$...".
struct SdkReplyEntry {
    std::string strOperation;
    std::vector<std::string> items;
    int nDelayFrames = 1;  // at least 1: replies never arrive inside the call
};

// What one activity method does when called.
struct SdkMethodEntry {
    std::optional<std::vector<SdkType>> args;  // nullopt: any arguments are accepted
    SdkType eReturns = SdkType::Void;
    // Results given call after call (the last repeats); each a JSON bool, integer, text or null
    // matching eReturns. Empty: false, 0, the empty text, or null for bytes.
    std::vector<nlohmann::json> results;
    bool bPackageSource = false;  // bytes come from the package file named by argument 0
    std::optional<std::string> strFail;  // set: the call raises with this message
    int nFailCount = -1;                 // the first N calls raise; -1: every call
    std::vector<SdkReplyEntry> replies;   // sent after each successful call
};

// The desktop activity's behaviour, read from JSON (see content/sdk/default-profile.json):
// { "activity": true, "replyObject": "SDKInterface", "packageFolder": "", "inherit": true,
//   "files": { "<package name>": "<content>" },
//   "methods": { "<name>": { "args": ["string","int","bool"], "returns": "int",
//       "result": 1001 | "results": [..], "source": "package", "fail": "<message>",
//       "failCount": 1, "replies": [ { "operation": "LoginResult", "items": ["1", ...],
//       "delay": 2 } ] } } }
class SdkProfile {
public:
    static SdkProfile Default();
    static const char* DefaultJson();

    // A profile text laid over the default (unless its "inherit" is false); a method entry
    // replaces the default's entry of that name whole. nullopt with the reason in *pError when
    // the text is not JSON or not an object. An entry that is wrong in itself is logged and
    // skipped (the inherited entry, if any, stays).
    static std::optional<SdkProfile> Parse(std::string_view strJson, std::string* pError = nullptr);

    const SdkMethodEntry* Find(std::string_view strMethod) const;  // nullptr: no such method

    bool bActivity = true;                       // false: there is no current activity at all
    std::string strReplyObject = "SDKInterface";  // scene object the replies are addressed to
    std::string strPackageFolder;                 // empty: the engine's package assets folder
    std::map<std::string, SdkMethodEntry, std::less<>> methods;
    std::map<std::string, std::string, std::less<>> files;  // package files answered first

private:
    bool Apply(const nlohmann::json& root);
};

}  // namespace Platform
