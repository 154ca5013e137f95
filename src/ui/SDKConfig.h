#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Platform { enum class RuntimePlatform; }

// The launch notices the SDK configuration carries. They keep their values until a later
// configuration sets them again.
struct SDKNotices {
    bool bMaintain = false;               // maintenance notice enabled
    std::string strMaintainStartAt;       // window bounds, time texts (SDKConfig::ParseTime)
    std::string strMaintainEndAt;
    std::string strMaintainContent;       // notice text, line breaks already turned into '\n'
    std::string strMaintainURL;           // link offered in the maintenance window
    bool bLoginBox = false;               // login pop-up enabled
    std::string strLoginBoxContent;
    std::string strLoginBoxStartAt;
    std::string strLoginBoxEndAt;
    int32_t nUpdateAwardAmonut = 0;       // reward shown with the update and maintenance notices
    std::string strUpdateContent;
    std::string strForceUpdateContent;

    bool operator==(const SDKNotices&) const = default;
};

// The five texts the version manager takes from one configuration (SetVersionLimit's order).
struct SDKVersionLimits {
    std::string strUpdateURL;        // "LoginBox"."resUpdateUrl"
    std::string strLimitAppVersion;  // "LoginBox"."forceVersion"
    std::string strLimitResVersion;  // "LoginBox"."resLimitVersion"
    std::string strReviewAppVersion; // "LoginBox"."nextVersion"
    std::string strAppStoreURL;      // "Update"."googleUrl" on Android, "appleUrl" on iOS

    bool operator==(const SDKVersionLimits&) const = default;
};

// Reading of the SDK configuration text the activity hands over at start and on reload, and of
// the time texts inside it. Pure: the configuration is outside input, so tests and the fuzzer
// reach it without a bridge.
class SDKConfig {
public:
    // Reads the configuration into the notices and fresh limits. Every value is taken as a
    // text: a missing key, a non-text value or an empty text reads as empty, an integer text
    // that is not a number as 0, and a flag is off only for the text "0" (missing reads on).
    // An object on the way to a key that is missing or not an object is skipped: the notices
    // it would set keep their values. False, with nothing changed, when the text is not a JSON
    // object.
    static bool Apply(std::string_view strJson, Platform::RuntimePlatform ePlatform, SDKNotices& notices,
                      SDKVersionLimits& limits);

    // A date-time with a UTC offset ("2026-03-01 08:30:00-5:00") as Unix milliseconds. The
    // date is year-month-day with '-' or '/', optionally followed by ' ' or 'T' and
    // hours:minutes[:seconds[.fraction]]; blanks may precede the offset, which is a sign, hours
    // and optional ":minutes". Surrounding blanks are allowed. nullopt for anything else, and
    // for dates, times and offsets that do not exist.
    static std::optional<int64_t> ParseTime(std::string_view strText);

    // Every two-character backslash-n turned into a line break.
    static std::string LineBreaks(std::string_view strText);
};
