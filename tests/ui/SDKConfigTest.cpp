/*
 * Checks how the SDK's JSON configuration is turned into notices and version limits, and how its
 * time texts are read. Apply takes the text and the running platform, fills the two structures
 * passed by reference and returns false when the text is not a JSON object. The table tests seed
 * those structures with known values first, which tells a field that was written apart from one
 * that was left alone. ParseTime is tested apart from Apply, on texts that end in a zone offset.
 */
#include "ui/SDKConfig.h"

#include <gtest/gtest.h>

#include "platform/engine/Application.h"

namespace {

using Platform::RuntimePlatform;

// In a raw string the two backslashes reach the JSON parser as they stand, so "down\\nsoon"
// decodes to a backslash followed by the letter n, not to a line break. Turning that pair into a
// real line break is left to Apply, which the checks on the message texts rely on.
const char* const kFull = R"({
  "Update": {"googleUrl": "https://store/g", "appleUrl": "https://store/a",
             "isMaintain": {"state": "1", "startAt": "2026-03-01 08:00:00", "endAt": "2026-03-01 10:00:00"}},
  "LoginBox": {"resUpdateUrl": "https://up", "forceVersion": "1.0.2", "nextVersion": "1.0.9", "resLimitVersion": "1.0.4:1008",
               "showLoginPop": "1", "startTime": "2026-03-01", "endTime": "2026-03-02", "maintenanceAwardNum": "20",
               "facebookUrl": "https://fb\\nx"},
  "Messages": {"content": {"maintain": "down\\nsoon", "login": "hi", "update": "new\\n", "forceUpdate": "old"}}
})";

TEST(SDKConfig, FullConfiguration) {
    SDKNotices notices;
    SDKVersionLimits limits;
    ASSERT_TRUE(SDKConfig::Apply(kFull, RuntimePlatform::Android, notices, limits));
    // The order of the fields differs from the order in the JSON: update address, forceVersion,
    // resLimitVersion, nextVersion, then the store address picked by platform.
    EXPECT_EQ(limits, (SDKVersionLimits{"https://up", "1.0.2", "1.0.4:1008", "1.0.9", "https://store/g"}));
    EXPECT_TRUE(notices.bMaintain);
    EXPECT_EQ(notices.strMaintainStartAt, "2026-03-01 08:00:00");
    EXPECT_EQ(notices.strMaintainEndAt, "2026-03-01 10:00:00");
    EXPECT_EQ(notices.strMaintainContent, "down\nsoon");
    EXPECT_EQ(notices.strMaintainURL, "https://fb\\nx") << "line breaks only in the message texts";
    EXPECT_TRUE(notices.bLoginBox);
    EXPECT_EQ(notices.strLoginBoxContent, "hi");
    EXPECT_EQ(notices.strLoginBoxStartAt, "2026-03-01");
    EXPECT_EQ(notices.nUpdateAwardAmonut, 20);
    EXPECT_EQ(notices.strUpdateContent, "new\n");
    EXPECT_EQ(notices.strForceUpdateContent, "old");

    SDKVersionLimits ios;
    ASSERT_TRUE(SDKConfig::Apply(kFull, RuntimePlatform::IPhonePlayer, notices, ios));
    EXPECT_EQ(ios.strAppStoreURL, "https://store/a");
    SDKVersionLimits other;
    // A platform that is neither Android nor iPhone gets no store address, yet Apply still
    // succeeds.
    ASSERT_TRUE(SDKConfig::Apply(kFull, RuntimePlatform::WindowsPlayer, notices, other));
    EXPECT_EQ(other.strAppStoreURL, "");
}

// Pins what missing or mistyped values do. A switch is off only for the text "0": a missing state,
// or the number 0, leaves it on. A section that is present rewrites its fields, so an empty
// LoginBox turns the award from 5 into 0, while a section that is absent or not an object leaves
// the earlier values.
TEST(SDKConfig, ReadingRules) {
    struct Case {
        const char* strName;
        const char* strJson;
        bool bMaintain;
        bool bLoginBox;
        int nAward;
        const char* strMaintainContent;
    };
    // Each starts from notices with maintenance and the login box off, award 5, content "earlier".
    const Case kCases[] = {
        {"isMaintain without state is on", R"({"Update": {"isMaintain": {}}})", true, false, 5, "earlier"},
        {"state 0 is off", R"({"Update": {"isMaintain": {"state": "0"}}})", false, false, 5, "earlier"},
        {"a number is not a text: on", R"({"Update": {"isMaintain": {"state": 0}}})", true, false, 5, "earlier"},
        {"isMaintain not an object is skipped", R"({"Update": {"isMaintain": "1"}})", false, false, 5, "earlier"},
        {"Update not an object is skipped", R"({"Update": [1]})", false, false, 5, "earlier"},
        {"empty LoginBox: popup on, award 0", R"({"LoginBox": {}})", false, true, 0, "earlier"},
        {"award not a number", R"({"LoginBox": {"showLoginPop": "0", "maintenanceAwardNum": "lots"}})", false, false, 0, "earlier"},
        {"award as a JSON number reads empty", R"({"LoginBox": {"showLoginPop": "0", "maintenanceAwardNum": 20}})", false, false, 0, "earlier"},
        {"no Messages keeps the texts", R"({"Other": 1})", false, false, 5, "earlier"},
        {"Messages without content keeps them", R"({"Messages": {"x": 1}})", false, false, 5, "earlier"},
        {"content with missing keys empties them", R"({"Messages": {"content": {"login": "l"}}})", false, false, 5, ""},
        {"non-text message reads empty", R"({"Messages": {"content": {"maintain": ["x"]}}})", false, false, 5, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        SDKNotices notices;
        notices.nUpdateAwardAmonut = 5;
        notices.strMaintainContent = "earlier";
        // Seeding each limit with "old" makes the later comparison with an empty structure prove
        // that Apply cleared them.
        SDKVersionLimits limits{"old", "old", "old", "old", "old"};
        ASSERT_TRUE(SDKConfig::Apply(c.strJson, RuntimePlatform::Android, notices, limits));
        EXPECT_EQ(notices.bMaintain, c.bMaintain);
        EXPECT_EQ(notices.bLoginBox, c.bLoginBox);
        EXPECT_EQ(notices.nUpdateAwardAmonut, c.nAward);
        EXPECT_EQ(notices.strMaintainContent, c.strMaintainContent);
        // Cases with a LoginBox section are left out because that section is a source of limits.
        if (std::string(c.strJson).find("LoginBox") == std::string::npos) {
            EXPECT_EQ(limits, SDKVersionLimits{}) << "the limits start empty with every configuration";
        }
    }
}

// Both broken JSON and valid JSON of another kind, such as a number, an array or null, must return
// false and leave both structures as they were.
TEST(SDKConfig, TextThatIsNotAnObjectChangesNothing) {
    for (const char* pText : {"", "not json", "[]", "3", "\"text\"", "null", "{\"a\":"}) {
        SCOPED_TRACE(pText);
        SDKNotices notices;
        notices.strLoginBoxContent = "kept";
        SDKVersionLimits limits{"kept", "", "", "", ""};
        EXPECT_FALSE(SDKConfig::Apply(pText, RuntimePlatform::Android, notices, limits));
        EXPECT_EQ(notices.strLoginBoxContent, "kept");
        EXPECT_EQ(limits.strUpdateURL, "kept");
    }
}

TEST(SDKConfig, TimeTexts) {
    // nMs is the moment in Unix milliseconds, or nullopt for a text that must be refused. The
    // offset at the end is subtracted: 08:30 at -5:00 is 13:30 UTC, giving 1772371800000. Refused
    // are days that don't exist (29 February 2026), hour 24, minute 60, mixed separators, a
    // missing or doubled offset, and an offset of fifteen hours.
    struct Case { const char* strText; std::optional<int64_t> nMs; };
    const Case kCases[] = {
        {"2026-03-01 08:30:00-5:00", 1772371800000},
        {"2026-03-01T08:30:00-5:00", 1772371800000},
        {"2026/03/01 08:30:00-5:00", 1772371800000},
        {"2026-3-1 8:30-5:00", 1772371800000},
        {"  2026-03-01 08:30:00 -5:00 ", 1772371800000},
        {"2026-03-01 08:30:00.123-5:00", 1772371800123},
        {"2024-02-29-5:00", 1709182800000},
        {"2024-02-29 -5:00", 1709182800000},
        {"2026-12-31 23:59:59+05:30", 1798741799000},
        {"0001-01-01 00:00:00+0", -62135596800000},
        {"", std::nullopt},
        {"-5:00", std::nullopt},
        {"2026-02-29 00:00:00-5:00", std::nullopt},
        {"2026-13-01 00:00:00-5:00", std::nullopt},
        {"2026-03-01 24:00:00-5:00", std::nullopt},
        {"2026-03-01 08:60:00-5:00", std::nullopt},
        {"2026-03-01 08:30:00", std::nullopt},
        {"2026-03-01 08:30:00Z-5:00", std::nullopt},
        {"2026-03-01 08:30:00-05:00-5:00", std::nullopt},
        {"2026-03-01 08:30:00-15:00", std::nullopt},
        {"2026-03-01 08:30:00-5:00x", std::nullopt},
        {"2026-03/01 08:30:00-5:00", std::nullopt},
        {"0000-01-01 00:00:00-5:00", std::nullopt},
        {"tomorrow-5:00", std::nullopt},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strText);
        EXPECT_EQ(SDKConfig::ParseTime(c.strText), c.nMs);
    }
}

}  // namespace
