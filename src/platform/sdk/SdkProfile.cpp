/*
 * Builds, from JSON text, the table that decides how each activity method answers on the desktop.
 * Default parses the built-in text; Parse starts from that result or from an empty profile, and
 * both hand their JSON to Apply. Apply merges the top-level keys and sends each method through
 * ParseMethod, which returns either a whole entry or nothing. A bad part is therefore logged and
 * left out while the rest still loads. Find then looks entries up by name.
 */
#include "platform/sdk/SdkProfile.h"

#include <climits>

#include "platform/engine/Debug.h"

namespace Platform {
namespace {

using Json = nlohmann::json;

// The activity a desktop launch needs: no platform SDK (code 9999, so nothing is reported and
// no update server is asked), the expansion file complete, an empty SDK configuration ready
// at once, the system language "en". content/sdk/default-profile.json holds the same text.
const char* const kDefaultProfileJson = R"json(
{
  "activity": true,
  "replyObject": "SDKInterface",
  "packageFolder": "",
  "files": {},
  "methods": {
    "GetPlatform": { "args": [], "returns": "int", "result": 9999 },
    "GetDeviceName": { "args": [], "returns": "string", "result": "Desktop" },
    "GetDeviceID": { "args": [], "returns": "string", "result": "desktop-0000" },
    "GetChannelName": { "args": [], "returns": "string", "result": "desktop" },
    "GetSystemVersion": { "args": [], "returns": "string", "result": "10.0" },
    "GetSystemLanguage": { "args": [], "returns": "string", "result": "en" },
    "GetPlatformParam1": { "args": [], "returns": "string", "result": "" },
    "CheckAndroidOBBFull": { "args": [], "returns": "bool", "result": true },
    "CopyToClipboard": { "args": ["string"] },
    "JumpToAppStore": { "args": ["string"] },
    "ExecuteBigPackage": { "args": ["string"] },
    "InitSDK": {
      "args": ["string", "bool", "bool", "bool"],
      "replies": [
        { "operation": "InitNotchFitModeResult", "items": ["0", "0", "0"], "delay": 1 },
        { "operation": "InitSDKResult", "items": ["1", "{}", "0"], "delay": 1 }
      ]
    },
    "UnInitSDK": { "args": [] },
    "SDKLoadConfig": {
      "args": [],
      "replies": [ { "operation": "LoadConfigResult", "items": ["1", "{}", "0"], "delay": 1 } ]
    },
    "SDKChangeLanguage": { "args": ["string"] },
    "SDKLogin": {
      "args": [],
      "replies": [ { "operation": "LoginResult", "items": ["1", "100001", "desktop-session", "0"], "delay": 1 } ]
    },
    "SDKLoginWithType": {
      "args": ["int"],
      "replies": [ { "operation": "LoginWithTypeResult", "items": ["1", "0", "0", ""], "delay": 1 } ]
    },
    "SDKConfirmLoginWithType": { "args": ["int", "bool"] },
    "SDKBindWithType": {
      "args": ["int"],
      "replies": [ { "operation": "BindWithTypeResult", "items": ["2", "", "", ""], "delay": 1 } ]
    },
    "SDKConfirmBindWithType": { "args": ["int", "bool"] },
    "SDKGetProductItems": { "args": [], "returns": "string", "result": "[]" },
    "SDKPay": {
      "args": ["string"],
      "replies": [ { "operation": "PayResult", "items": ["2", "no store on this device", ""], "delay": 1 } ]
    },
    "SDKRequestAgreementSigningStatus": { "args": [] },
    "SDKSignAgreementSigning": { "args": [] },
    "SDKGetAgreementURL": { "args": ["int"], "returns": "string", "result": "" },
    "SDKRequestServiceURL": {
      "args": [],
      "replies": [ { "operation": "ServiceURLResult", "items": ["2", ""], "delay": 1 } ]
    },
    "SDKTranslateText": {
      "args": ["string", "string", "string"],
      "replies": [ { "operation": "TranslateTextResult", "items": ["2", "$0", "1"], "delay": 1 } ]
    },
    "SDKGetComplianceState": { "args": [] },
    "SDKRealNameVerification": { "args": [] },
    "SDKLogout": { "args": [], "returns": "bool", "result": true },
    "LoadFile": { "args": ["string"], "returns": "bytes", "source": "package" }
  }
}
)json";

// bAllowVoid admits both "void" and "bytes", which are valid only as return types; arguments are
// parsed with it false. Names must match exactly, so "Int" gives nullopt.
std::optional<SdkType> ParseType(const Json& j, bool bAllowVoid) {
    if (!j.is_string()) return std::nullopt;
    const std::string& str = j.get_ref<const std::string&>();
    if (str == "bool") return SdkType::Bool;
    if (str == "int") return SdkType::Int;
    if (str == "string") return SdkType::String;
    if (str == "bytes" && bAllowVoid) return SdkType::Bytes;
    if (str == "void" && bAllowVoid) return SdkType::Void;
    return std::nullopt;
}

// Void accepts no result, not even null, so an entry with a "result" but no "returns" is refused.
// For Int, 2147483647 passes and 2147483648 does not; 1.0 is refused because the JSON library
// holds it as a floating-point number.
bool ResultFits(const Json& j, SdkType eType) {
    switch (eType) {
    case SdkType::Bool: return j.is_boolean();
    case SdkType::Int:
        if (j.is_number_integer()) {
            const auto n = j.get<int64_t>();
            return n >= INT32_MIN && n <= INT32_MAX;
        }
        return j.is_number_unsigned() && j.get<uint64_t>() <= static_cast<uint64_t>(INT32_MAX);
    case SdkType::String:
    case SdkType::Bytes: return j.is_string() || j.is_null();
    case SdkType::Void: return false;
    }
    return false;
}

// A reply item in the profile: texts as they are, numbers in decimal, flags "1"/"0", objects
// and arrays as their JSON text (an SDK configuration can be written inline).
std::optional<std::string> ItemText(const Json& j) {
    if (j.is_string()) return j.get<std::string>();
    if (j.is_boolean()) return std::string(j.get<bool>() ? "1" : "0");
    if (j.is_number_integer() || j.is_number_unsigned()) return j.dump();
    // dump adds no spaces and the library keeps object keys sorted, so { "b": 1, "a": 2 } becomes
    // {"a":2,"b":1}.
    if (j.is_object() || j.is_array()) return j.dump();
    return std::nullopt;
}

void Warn(std::string_view strMethod, std::string_view strWhy) {
    Debug::LogWarning("SDK profile: method " + std::string(strMethod) + " skipped, " + std::string(strWhy));
}

// The first fault logs a reason and drops the whole method, so a half-read entry never reaches the
// table. "returns" must be read before the result and "source" checks, which compare against
// entry.eReturns. Keys not looked for here are ignored without a warning.
std::optional<SdkMethodEntry> ParseMethod(const std::string& strName, const Json& j) {
    if (!j.is_object()) { Warn(strName, "its entry is not an object"); return std::nullopt; }
    SdkMethodEntry entry;
    if (auto it = j.find("args"); it != j.end()) {
        if (!it->is_array()) { Warn(strName, "\"args\" is not an array"); return std::nullopt; }
        std::vector<SdkType> args;
        for (const Json& a : *it) {
            const std::optional<SdkType> eType = ParseType(a, false);
            if (!eType) { Warn(strName, "an argument type is not string, int or bool"); return std::nullopt; }
            args.push_back(*eType);
        }
        // Set only when the key is present: a missing "args" leaves nullopt, which accepts any
        // arguments, while "args": [] stores an empty list, a method declared to take none.
        entry.args = std::move(args);
    }
    if (auto it = j.find("returns"); it != j.end()) {
        const std::optional<SdkType> eType = ParseType(*it, true);
        if (!eType) { Warn(strName, "\"returns\" is not void, bool, int, string or bytes"); return std::nullopt; }
        entry.eReturns = *eType;
    }
    const auto itResult = j.find("result");
    const auto itResults = j.find("results");
    if (itResult != j.end() && itResults != j.end()) { Warn(strName, "it has both \"result\" and \"results\""); return std::nullopt; }
    if (itResult != j.end()) entry.results.push_back(*itResult);
    if (itResults != j.end()) {
        if (!itResults->is_array() || itResults->empty()) { Warn(strName, "\"results\" is not a non-empty array"); return std::nullopt; }
        entry.results.assign(itResults->begin(), itResults->end());
    }
    for (const Json& r : entry.results) {
        if (!ResultFits(r, entry.eReturns)) {
            Warn(strName, std::string("a result does not fit its return type ") + SdkTypeName(entry.eReturns));
            return std::nullopt;
        }
    }
    if (auto it = j.find("source"); it != j.end()) {
        // Argument 0 names the package file, so the argument list must be declared and start with
        // a string. The tests need this order because front() requires a list that exists and is
        // not empty. A "source" that is not a string compares unequal to "package" and is refused
        // too.
        if (*it != "package" || entry.eReturns != SdkType::Bytes || !entry.args || entry.args->empty() ||
            entry.args->front() != SdkType::String) {
            Warn(strName, "\"source\" \"package\" needs bytes returned and a text first argument");
            return std::nullopt;
        }
        entry.bPackageSource = true;
    }
    if (auto it = j.find("fail"); it != j.end()) {
        // An empty text still sets strFail. The flag true makes a message from the name, such as
        // "java.lang.RuntimeException: SDKPay failed", and false leaves it unset.
        if (it->is_string()) entry.strFail = it->get<std::string>();
        else if (it->is_boolean()) { if (it->get<bool>()) entry.strFail = "java.lang.RuntimeException: " + strName + " failed"; }
        else { Warn(strName, "\"fail\" is not a text or a flag"); return std::nullopt; }
    }
    if (auto it = j.find("failCount"); it != j.end()) {
        // The range is checked in 64 bits before the cast to int below. 0 is accepted, but -1, the
        // default meaning every call, comes only from leaving the key out.
        if (!it->is_number_integer() || it->get<int64_t>() < 0 || it->get<int64_t>() > INT_MAX) {
            Warn(strName, "\"failCount\" is not a count");
            return std::nullopt;
        }
        entry.nFailCount = static_cast<int>(it->get<int64_t>());
    }
    if (auto it = j.find("replies"); it != j.end()) {
        if (!it->is_array()) { Warn(strName, "\"replies\" is not an array"); return std::nullopt; }
        for (const Json& r : *it) {
            // The order matters: r is const, so a missing key must not be indexed, and get_ref
            // throws when the value is not a string.
            if (!r.is_object() || !r.contains("operation") || !r["operation"].is_string() ||
                r["operation"].get_ref<const std::string&>().empty()) {
                Warn(strName, "a reply has no operation name");
                return std::nullopt;
            }
            SdkReplyEntry reply;
            reply.strOperation = r["operation"].get<std::string>();
            if (auto itItems = r.find("items"); itItems != r.end()) {
                // 99 is the most that the two count digits of PackedParam can announce.
                if (!itItems->is_array() || itItems->size() > 99) { Warn(strName, "reply items are not an array of at most 99"); return std::nullopt; }
                for (const Json& item : *itItems) {
                    std::optional<std::string> strItem = ItemText(item);
                    if (!strItem) { Warn(strName, "a reply item is null or a fraction"); return std::nullopt; }
                    reply.items.push_back(std::move(*strItem));
                }
            }
            if (auto itDelay = r.find("delay"); itDelay != r.end()) {
                // A delay of 0 is refused because a reply must not arrive inside the call; a
                // missing one keeps the default of 1 frame.
                if (!itDelay->is_number_integer() || itDelay->get<int64_t>() < 1 || itDelay->get<int64_t>() > 1000000) {
                    Warn(strName, "a reply delay is not a frame count of 1 or more");
                    return std::nullopt;
                }
                reply.nDelayFrames = static_cast<int>(itDelay->get<int64_t>());
            }
            entry.replies.push_back(std::move(reply));
        }
    }
    return entry;
}

}  // namespace

const char* SdkTypeName(SdkType eType) {
    switch (eType) {
    case SdkType::Void: return "void";
    case SdkType::Bool: return "bool";
    case SdkType::Int: return "int";
    case SdkType::String: return "string";
    case SdkType::Bytes: return "bytes";
    }
    return "?";
}

// The variant holds a text, an integer or a flag, so what is neither of the first two must be a
// flag. Void and Bytes are never returned.
SdkType SdkArg::Type() const {
    if (IsString()) return SdkType::String;
    if (Int()) return SdkType::Int;
    return SdkType::Bool;
}

std::string SdkArg::ToText() const {
    if (const std::string* p = String()) return *p;
    if (const int32_t* p = Int()) return std::to_string(*p);
    // Bool() is not null here, since the returns above have ruled out the other kinds. SdkArg(-5)
    // gives "-5" and SdkArg(true) gives "1".
    return *Bool() ? "1" : "0";
}

const char* SdkProfile::DefaultJson() { return kDefaultProfileJson; }

// Goes to Apply directly because Parse calls Default for a text without "inherit", and the
// built-in text has none, so using Parse here would recurse without end. Exceptions stay on for
// this parse: a syntax error in the built-in text would throw.
SdkProfile SdkProfile::Default() {
    SdkProfile profile;
    profile.Apply(Json::parse(kDefaultProfileJson));
    return profile;
}

std::optional<SdkProfile> SdkProfile::Parse(std::string_view strJson, std::string* pError) {
    // The last argument turns exceptions off, so bad text comes back as a discarded value to test.
    // *pError is written only on failure.
    Json root = Json::parse(strJson.begin(), strJson.end(), nullptr, false);
    if (root.is_discarded()) {
        if (pError) *pError = "not valid JSON";
        return std::nullopt;
    }
    if (!root.is_object()) {
        if (pError) *pError = "not a JSON object";
        return std::nullopt;
    }
    const auto itInherit = root.find("inherit");
    if (itInherit != root.end() && !itInherit->is_boolean())
        Debug::LogWarning("SDK profile: \"inherit\" is not a flag, the default profile is inherited");
    // Inherits unless the key is exactly false; a wrong type such as 0 counts as true. The
    // is_boolean test must come before get<bool>, which throws on other types.
    const bool bInherit = itInherit == root.end() || !itInherit->is_boolean() || itInherit->get<bool>();
    SdkProfile profile = bInherit ? Default() : SdkProfile();
    profile.Apply(root);
    return profile;
}

// Changes only what root names, so a key that is missing or of the wrong type keeps its earlier
// value. False means something was refused, but the good parts have been applied by then.
bool SdkProfile::Apply(const Json& root) {
    bool bClean = true;
    if (auto it = root.find("activity"); it != root.end()) {
        if (it->is_boolean()) bActivity = it->get<bool>();
        else { Debug::LogWarning("SDK profile: \"activity\" is not a flag, kept"); bClean = false; }
    }
    if (auto it = root.find("replyObject"); it != root.end()) {
        if (it->is_string()) strReplyObject = it->get<std::string>();
        else { Debug::LogWarning("SDK profile: \"replyObject\" is not a text, kept"); bClean = false; }
    }
    if (auto it = root.find("packageFolder"); it != root.end()) {
        if (it->is_string()) strPackageFolder = it->get<std::string>();
        else { Debug::LogWarning("SDK profile: \"packageFolder\" is not a text, kept"); bClean = false; }
    }
    if (auto it = root.find("files"); it != root.end()) {
        if (!it->is_object()) { Debug::LogWarning("SDK profile: \"files\" is not an object, kept"); bClean = false; }
        else {
            for (const auto& [strName, value] : it->items()) {
                if (value.is_string()) files[strName] = value.get<std::string>();
                else { Debug::LogWarning("SDK profile: file " + strName + " skipped, its content is not a text"); bClean = false; }
            }
        }
    }
    if (auto it = root.find("methods"); it != root.end()) {
        if (!it->is_object()) { Debug::LogWarning("SDK profile: \"methods\" is not an object, kept"); bClean = false; }
        else {
            for (const auto& [strName, value] : it->items()) {
                std::optional<SdkMethodEntry> entry = ParseMethod(strName, value);
                // The new entry is not merged with the old one: an overlay "SDKPay": { "args":
                // ["string"] } also drops the inherited PayResult reply.
                if (entry) methods[strName] = std::move(*entry);
                else bClean = false;
            }
        }
    }
    return bClean;
}

// The pointer refers into the methods map, so it must not outlive the profile or the entry, and a
// later entry of the same name overwrites what it points to. The map's std::less<> compares the
// string_view without building a string.
const SdkMethodEntry* SdkProfile::Find(std::string_view strMethod) const {
    const auto it = methods.find(strMethod);
    return it == methods.end() ? nullptr : &it->second;
}

}  // namespace Platform
