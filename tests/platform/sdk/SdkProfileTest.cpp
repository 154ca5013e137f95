/*
 * Checks the JSON profile that says how SDK methods answer: argument types, return type, results,
 * failures and delayed replies. Default gives the built-in profile, and Parse lays a JSON text
 * over it unless the text sets inherit to false. Errors have two levels: a text that is no JSON
 * object is refused as a whole with an error message, while a wrong method entry is skipped with a
 * warning and the rest stays usable. Tests look entries up with Find, which gives null for an
 * unknown method, so they assert the pointer before using it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/sdk/SdkProfile.h"
#include "support/LogCapture.h"

using Platform::SdkProfile;
using Platform::SdkType;

namespace {

// The launch calls these; a default profile without one of them would stop a desktop launch
// with a failed call.
TEST(SdkProfile, DefaultAnswersWhatAHeadlessLaunchAsks) {
    const SdkProfile profile = SdkProfile::Default();
    EXPECT_TRUE(profile.bActivity);
    EXPECT_EQ(profile.strReplyObject, "SDKInterface");
    struct Case { const char* strMethod; SdkType eReturns; nlohmann::json result; };
    const Case kCases[] = {
        {"CheckAndroidOBBFull", SdkType::Bool, true},
        {"GetSystemLanguage", SdkType::String, "en"},
        {"GetPlatform", SdkType::Int, 9999},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strMethod);
        const Platform::SdkMethodEntry* pEntry = profile.Find(c.strMethod);
        ASSERT_NE(pEntry, nullptr);
        EXPECT_EQ(pEntry->eReturns, c.eReturns);
        ASSERT_EQ(pEntry->results.size(), 1u);
        EXPECT_EQ(pEntry->results[0], c.result);
    }
    const Platform::SdkMethodEntry* pInit = profile.Find("InitSDK");
    ASSERT_NE(pInit, nullptr);
    // The argument list is optional, and having none differs from having an empty one, so its
    // presence is checked before its content.
    ASSERT_TRUE(pInit->args.has_value());
    EXPECT_EQ(*pInit->args, (std::vector<SdkType>{SdkType::String, SdkType::Bool, SdkType::Bool, SdkType::Bool}));
    ASSERT_EQ(pInit->replies.size(), 2u);
    // Only the last of the two replies is examined, so the order of replies in the default profile
    // matters to this test.
    const Platform::SdkReplyEntry& reply = pInit->replies.back();
    EXPECT_EQ(reply.strOperation, "InitSDKResult");
    ASSERT_EQ(reply.items.size(), 3u);
    EXPECT_EQ(reply.items[0], "1");
    // The item is itself JSON carried as text. parse throws on malformed text, which also fails
    // the test.
    EXPECT_TRUE(nlohmann::json::parse(reply.items[1]).is_object());
    const Platform::SdkMethodEntry* pLoad = profile.Find("LoadFile");
    ASSERT_NE(pLoad, nullptr);
    EXPECT_TRUE(pLoad->bPackageSource);
}

TEST(SdkProfile, ShippedFileMatchesTheBuiltInDefault) {
    std::ifstream file(std::string(MORVANE_CONTENT_DIR) + "/sdk/default-profile.json");
    // Stops here when the file cannot be opened, so that a wrong content directory does not show
    // up as a JSON parse error.
    ASSERT_TRUE(file.good());
    std::stringstream text;
    text << file.rdbuf();
    // Compares parsed values rather than texts, so layout and key order may differ between the
    // two. A change to a value in one has to be made in the other as well.
    EXPECT_EQ(nlohmann::json::parse(text.str()), nlohmann::json::parse(SdkProfile::DefaultJson()));
}

TEST(SdkProfile, OverridesReplaceWholeEntriesAndKeepTheRest) {
    // Covers three cases at once: GetPlatform exists in the default and is replaced, Extra is new,
    // and CheckAndroidOBBFull is not mentioned and must survive.
    const std::optional<SdkProfile> profile = SdkProfile::Parse(R"({
        "replyObject": "Other",
        "files": {"a.txt": "A"},
        "methods": {"GetPlatform": {"returns": "int", "results": [0, 1001]},
                    "Extra": {"args": ["int"], "fail": "boom", "failCount": 2}}})");
    ASSERT_TRUE(profile.has_value());
    EXPECT_EQ(profile->strReplyObject, "Other");
    // at throws when the name is missing, so a lost file entry fails the test instead of comparing
    // an empty string.
    EXPECT_EQ(profile->files.at("a.txt"), "A");
    const Platform::SdkMethodEntry* pPlatform = profile->Find("GetPlatform");
    ASSERT_NE(pPlatform, nullptr);
    EXPECT_FALSE(pPlatform->args.has_value());  // replaced whole: the default's empty list went too
    EXPECT_EQ(pPlatform->results, (std::vector<nlohmann::json>{0, 1001}));
    const Platform::SdkMethodEntry* pExtra = profile->Find("Extra");
    ASSERT_NE(pExtra, nullptr);
    EXPECT_EQ(pExtra->strFail, "boom");
    EXPECT_EQ(pExtra->nFailCount, 2);
    EXPECT_NE(profile->Find("CheckAndroidOBBFull"), nullptr);
}

TEST(SdkProfile, WithoutInheritOnlyTheListedMethodsExist) {
    // This entry uses the single "result" form, where the override test above uses the "results"
    // list. An entry may hold one or the other, and having both is refused further down.
    const std::optional<SdkProfile> profile =
        SdkProfile::Parse(R"({"inherit": false, "methods": {"GetPlatform": {"returns": "int", "result": 1}}})");
    ASSERT_TRUE(profile.has_value());
    EXPECT_NE(profile->Find("GetPlatform"), nullptr);
    EXPECT_EQ(profile->Find("CheckAndroidOBBFull"), nullptr);
    // The exact size shows that nothing of the default came along, beyond the one name looked up
    // above.
    EXPECT_EQ(profile->methods.size(), 1u);
}

TEST(SdkProfile, TextsThatAreNoProfile) {
    struct Case { const char* strName; const char* strJson; };
    // Two kinds of refusal: the empty, cut and trailing comma texts are not valid JSON, while the
    // array and the number are valid JSON but not an object.
    const Case kCases[] = {
        {"empty", ""}, {"cut object", "{\"methods\": {"}, {"array", "[1, 2]"},
        {"number", "42"}, {"trailing comma", "{\"activity\": true,}"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        std::string strError;
        EXPECT_FALSE(SdkProfile::Parse(c.strJson, &strError).has_value());
        EXPECT_FALSE(strError.empty());
    }
}

// A wrong entry is dropped with a line naming the method; an inherited entry of that name stays.
TEST(SdkProfile, WrongEntriesAreSkippedWithALogLine) {
    struct Case { const char* strName; const char* strEntry; };
    // Each row breaks one rule. An entry without "returns" counts as void, which is why a lone
    // "result" is wrong. 4294967296 is 2^32, which would turn into 0 if it were cut to 32 bits
    // instead of refused. The text "9999" is refused for an int although its digits match the
    // default value.
    const Case kCases[] = {
        {"entry not an object", R"("x")"},
        {"args not an array", R"({"args": "string"})"},
        {"unknown argument type", R"({"args": ["float"]})"},
        {"void as argument", R"({"args": ["void"]})"},
        {"unknown return type", R"({"returns": "long"})"},
        {"text result for int", R"({"returns": "int", "result": "9999"})"},
        {"int result out of range", R"({"returns": "int", "result": 4294967296})"},
        {"result for a void method", R"({"result": 1})"},
        {"both result and results", R"({"returns": "int", "result": 1, "results": [2]})"},
        {"empty results", R"({"returns": "int", "results": []})"},
        {"package source without bytes", R"({"args": ["string"], "returns": "string", "source": "package"})"},
        {"package source without a name", R"({"args": [], "returns": "bytes", "source": "package"})"},
        {"fail not a text", R"({"fail": 3})"},
        {"negative failCount", R"({"fail": "x", "failCount": -1})"},
        {"reply without operation", R"({"replies": [{"items": ["1"]}]})"},
        {"reply delay zero", R"({"replies": [{"operation": "R", "delay": 0}]})"},
        {"reply delay fraction", R"({"replies": [{"operation": "R", "delay": 1.5}]})"},
        {"null reply item", R"({"replies": [{"operation": "R", "items": [null]}]})"},
        {"too many reply items", R"({"replies": [{"operation": "R", "items": [)" "1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,"
                                 "1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,"
                                 "1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1]}]}"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        // A new capture for each row, so that a warning from an earlier row cannot satisfy the
        // checks of this one.
        TestSupport::LogCapture log;
        // Puts the same wrong entry under two names. GetPlatform has a default to fall back on, so
        // it must still answer 9999, while NewOne has none and must be absent. Parse itself still
        // succeeds.
        const std::string strJson =
            std::string(R"({"methods": {"GetPlatform": )") + c.strEntry + R"(, "NewOne": )" + c.strEntry + "}}";
        const std::optional<SdkProfile> profile = SdkProfile::Parse(strJson);
        ASSERT_TRUE(profile.has_value());
        EXPECT_EQ(profile->Find("NewOne"), nullptr);
        const Platform::SdkMethodEntry* pPlatform = profile->Find("GetPlatform");
        ASSERT_NE(pPlatform, nullptr);
        // Together with the next check this shows that the inherited entry is untouched, not
        // merged with parts of the wrong one.
        ASSERT_EQ(pPlatform->results.size(), 1u);
        EXPECT_EQ(pPlatform->results[0], 9999);
        EXPECT_TRUE(log.Contains("method GetPlatform skipped", Platform::ILogSink::Warning));
        EXPECT_TRUE(log.Contains("method NewOne skipped", Platform::ILogSink::Warning));
    }
}

TEST(SdkProfile, ReplyItemsOfAnyPlainKindBecomeTexts) {
    // Replies carry only texts, so other JSON kinds are converted: 7 becomes "7", true and false
    // become "1" and "0", and objects and arrays become compact JSON without spaces. Null has no
    // text form and is refused, as the table above shows.
    const std::optional<SdkProfile> profile = SdkProfile::Parse(R"({"methods": {"M": {"replies": [
        {"operation": "R", "items": ["a", 7, -3, true, false, {"k": [1]}, [2]], "delay": 4}]}}})");
    ASSERT_TRUE(profile.has_value());
    const Platform::SdkMethodEntry* pEntry = profile->Find("M");
    ASSERT_NE(pEntry, nullptr);
    ASSERT_EQ(pEntry->replies.size(), 1u);
    EXPECT_EQ(pEntry->replies[0].items, (std::vector<std::string>{"a", "7", "-3", "1", "0", R"({"k":[1]})", "[2]"}));
    // The delay is a count of frames and must be a whole number of at least 1, as the refused
    // values 0 and 1.5 above show.
    EXPECT_EQ(pEntry->replies[0].nDelayFrames, 4);
}

}  // namespace
