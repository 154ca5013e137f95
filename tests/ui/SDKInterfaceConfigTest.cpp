/*
 * Checks the route from the SDK's start to event 101, which tells the launch that the
 * configuration step is over. The fake activity, or a direct call to InitSDKSuccess, delivers a
 * configuration and a server time; SDKInterface stores the text, passes the version limits to
 * VersionManager, keeps the notices and raises 101 on a later frame. Failures take the same route
 * with default limits, so the launch is not left waiting. The tests share nNowMs as the device
 * clock and lstReady as the running count of 101.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "SDKFixture.h"
#include "resources/HttpRequest.h"
#include "support/LogCapture.h"

namespace {

using Engine::VersionManager;

// 2026-03-01 13:30:00 UTC.
constexpr int64_t kNowUnix = 1772371800;

// The bounds carry no zone; they are read as UTC-5, so 09:00 here means 14:00 UTC.
const char* const kConfig = R"({
  "Update": {"googleUrl": "https://store/g",
             "isMaintain": {"state": "1", "startAt": "2026-03-01 09:00:00", "endAt": "2026-03-01 10:00:00"}},
  "LoginBox": {"resUpdateUrl": "https://update.example/Update/Android", "forceVersion": "1.0.2", "nextVersion": "1.0.9",
               "resLimitVersion": "1.0.4:1008", "showLoginPop": "0", "maintenanceAwardNum": "20"},
  "Messages": {"content": {"maintain": "down\\nfor a while", "update": "new"}}
})";

class SDKConfigFlow : public SDKTest::SDKFixture {
protected:
    void SetUp() override {
        SDKFixture::SetUp();
        // The device clock stands at kNowUnix, two hours east of UTC.
        SDK().SetWallClock({[this] { return nNowMs; }, [](int64_t) { return 7200; }});
    }

    // The activity answers "InitSDK" with this configuration and server time.
    void InitReply(const std::string& strConfig, int64_t nServerTime, const char* pResult = "1") {
        // Three plain strings make a JSON array, and dump() escapes the quotes inside strConfig,
        // so the whole configuration travels as one text item of the reply.
        const nlohmann::json items = {pResult, strConfig, std::to_string(nServerTime)};
        Profile(R"({"methods": {"GetPlatform": {"args": [], "returns": "int", "result": 1001},
            "GetPlatformParam1": {"args": [], "returns": "string", "result": "g-42"},
            "InitSDK": {"args": ["string", "bool", "bool", "bool"], "replies": [{"operation": "InitSDKResult", "items": )" +
                items.dump() + "}]}}}");
    }
    // Counts from the last clear of lstReady, so later waits in one test ask for 2, 3 and so on.
    // Being "at least n", it doesn't notice an extra event; tests that care compare the size as
    // well.
    bool ReadyCount(size_t n) { return PumpUntil([&] { return lstReady.size() >= n; }); }
    // The address used when the configuration gives none that is accepted. The ending is the app
    // version the base fixture loads.
    static std::string DefaultUpdateURL() { return std::string(VersionManager::STR_UPDATE_URL_ANDROID) + "/1.0.4"; }
    static VersionManager& VM() { return VersionManager::Instance(); }

    int64_t nNowMs = kNowUnix * 1000;
};

TEST_F(SDKConfigFlow, InitSdkRaisesReadyAfterATenthOfASecondWithTheLimits) {
    Engine::GameInstance::Instance();  // the start-up's: the SDK asks it for the language
    InitReply(kConfig, kNowUnix);
    SDK().InitSDK();
    ASSERT_EQ(Activity().CallsTo("InitSDK").size(), 1u);
    EXPECT_EQ(Activity().CallsTo("InitSDK")[0].args, (std::vector<Platform::SdkArg>{"en", false, false, false}));
    EXPECT_TRUE(SDK().IsInitSDK());
    const Platform::AttributionSdk& attribution = Platform::AttributionSdk::Instance();
    EXPECT_EQ(attribution.StartCount(), 1);
    EXPECT_EQ(attribution.StartKey(), "Hq7TbLx3NcVa9RkPw2MdFs");
    EXPECT_EQ(attribution.DeveloperKey(), "Hq7TbLx3NcVa9RkPw2MdFs");
    EXPECT_EQ(attribution.CustomerUserId(), R"({"g_id":"g-42"})");
    EXPECT_EQ(attribution.AppId(), "com.morvane.client");

    ASSERT_TRUE(ReadyCount(1));
    // The reply lands on the first frame; the step waits 0.1 s of game time after it.
    EXPECT_GE(lstReady[0], 0.1f + 1.0f / 60.0f - 1e-4f);
    // With frames of 1/60 s the two bounds allow 0.1167 s to 0.15 s, that is frames 7 to 9; the
    // small margin absorbs float rounding.
    EXPECT_LE(lstReady[0], 0.1f + 3.0f / 60.0f + 1e-4f);
    EXPECT_EQ(VM().strUpdateURL(), "https://update.example/Update/Android/1.0.4");
    EXPECT_EQ(VM().strLimitAppVersion(), "1.0.2");
    EXPECT_EQ(VM().strReviewAppVersion(), "1.0.9");
    EXPECT_EQ(VM().strAppStoreURL(), "https://store/g");
    // "1.0.4:1008" is split into an app version and the resource version that belongs to it.
    EXPECT_EQ(VM().LimitResVersions(), (std::map<std::string, int32_t>{{"1.0.4", 1008}}));
    EXPECT_EQ(nlohmann::json::parse(SDK().ConfigJson()), nlohmann::json::parse(kConfig));
    EXPECT_TRUE(SDK().IsMaintain());
    EXPECT_EQ(SDK().MaintainContent(), "down\nfor a while");
    EXPECT_EQ(SDK().UpdateAwardAmonut(), 20);
    EXPECT_FALSE(SDK().IsLoginBox());
    // Runs on past one second so that a second 101, had one been queued, would have come.
    ASSERT_TRUE(PumpUntil([] { return Platform::Time::time() > 1.0f; }));
    EXPECT_EQ(lstReady.size(), 1u);
}

// A second start doesn't ask the activity again but applies the stored text anew, and 101 still
// comes on a later frame. Code that starts waiting for the event after calling InitSDK therefore
// can't miss it.
TEST_F(SDKConfigFlow, RepeatedInitSdkAppliesTheStoredConfigurationAgain) {
    InitReply(kConfig, kNowUnix + 3600);
    SDK().InitSDK();
    ASSERT_TRUE(ReadyCount(1));
    const SDKInterface::DateTime serverTime = SDK().GetSDKServerTime();
    // Something else reset the limits meanwhile (a failed reload, say).
    VM().SetVersionLimit("", "", "", "", "");
    // Makes sure the limits really are back at the default, or the check after the second start
    // would prove nothing.
    ASSERT_EQ(VM().strUpdateURL(), DefaultUpdateURL());
    SDK().InitSDK();
    EXPECT_EQ(Activity().CallsTo("InitSDK").size(), 1u) << "no second call to the activity";
    EXPECT_EQ(lstReady.size(), 1u) << "never inside the call";
    ASSERT_TRUE(ReadyCount(2));
    EXPECT_EQ(VM().strUpdateURL(), "https://update.example/Update/Android/1.0.4");
    EXPECT_EQ(VM().strLimitAppVersion(), "1.0.2");
    EXPECT_EQ(SDK().GetSDKServerTime(), serverTime) << "the server time offset stays";
    EXPECT_EQ(SDK().MaintainContent(), "down\nfor a while");

    // A language change makes the next start ask the activity again, in the new language.
    Engine::GameInstance::Instance().SetLanguage("vi");
    EXPECT_FALSE(SDK().IsInitSDK());
    SDK().InitSDK();
    ASSERT_EQ(Activity().CallsTo("InitSDK").size(), 2u);
    EXPECT_EQ(Activity().CallsTo("InitSDK")[1].args.at(0), Platform::SdkArg("vi"));
    ASSERT_TRUE(ReadyCount(3));
}

TEST_F(SDKConfigFlow, ConfigurationThatIsNotAnObjectRunsTheFailureStep) {
    for (const char* pConfig : {"[1,2]", "not json", "\"text\""}) {
        SCOPED_TRACE(pConfig);
        TestSupport::LogCapture log;
        lstReady.clear();
        // A good configuration goes in first, so there is a stored text and there are limits for
        // the failure to clear.
        SDK().InitSDKSuccess(kConfig, 0);
        ASSERT_TRUE(ReadyCount(1));
        ASSERT_FALSE(SDK().ConfigJson().empty());
        SDK().InitSDKSuccess(pConfig, 0);
        ASSERT_TRUE(ReadyCount(2));
        EXPECT_TRUE(log.Contains("configuration is not a JSON object", Platform::ILogSink::Error));
        EXPECT_TRUE(log.Contains("SDKInterface InitSDKFail", Platform::ILogSink::Error));
        // The earlier text is dropped too, so a later start can't apply it again.
        EXPECT_EQ(SDK().ConfigJson(), "");
        EXPECT_EQ(VM().strUpdateURL(), DefaultUpdateURL());
        EXPECT_EQ(VM().strLimitAppVersion(), "");
        EXPECT_EQ(VM().strAppStoreURL(), "");
    }
}

// A reply of "2" means failure, for the start and for the reload alike. Each of the five steps
// must add exactly one wait for 101, whether the activity replies, refuses or is absent.
TEST_F(SDKConfigFlow, FailedStartOrReloadStillRaisesReady) {
    TestSupport::LogCapture log;
    InitReply(kConfig, 0, "2");
    SDK().InitSDK();
    ASSERT_TRUE(ReadyCount(1));
    EXPECT_TRUE(log.Contains("SDKInterface InitSDKFail", Platform::ILogSink::Error));

    Profile(R"({"methods": {"SDKLoadConfig": {"args": [], "replies": [{"operation": "LoadConfigResult", "items": ["2"]}]}}})");
    SDK().LoadConfig();
    ASSERT_TRUE(ReadyCount(2));

    // No activity at all: the call fails and no reply can come; the launch still hears 101,
    // on a later frame, and the next start tries the activity again.
    Profile(R"({"activity": false})");
    SDK().ChangeLanguage("en");
    SDK().InitSDK();
    // Still 2 right after the call: even when the activity can't be reached, the event waits for a
    // later frame.
    EXPECT_EQ(lstReady.size(), 2u);
    ASSERT_TRUE(ReadyCount(3));
    EXPECT_TRUE(log.Contains("CallJava ", Platform::ILogSink::Error));
    EXPECT_FALSE(SDK().IsInitSDK());
    SDK().LoadConfig();
    ASSERT_TRUE(ReadyCount(4));
    InitReply(kConfig, 0);
    SDK().InitSDK();
    // The record includes the failed attempt: the refused start, the one without an activity, and
    // this one.
    ASSERT_EQ(Activity().CallsTo("InitSDK").size(), 3u);
    EXPECT_FALSE(Activity().CallsTo("InitSDK").back().bFailed);
    ASSERT_TRUE(ReadyCount(5));
    EXPECT_EQ(VM().strUpdateURL(), "https://update.example/Update/Android/1.0.4");
}

// The scheme is compared without regard to case, and an accepted address keeps its own spelling
// with the version added. Any other scheme, or none, is logged and the default address is used;
// 101 is raised either way.
TEST_F(SDKConfigFlow, UpdateAddressMustBeHttps) {
    struct Case { const char* strURL; bool bTaken; };
    const Case kCases[] = {
        {"https://update.example/u", true},
        {"HTTPS://update.example/u", true},
        {"http://update.example/u", false},
        {"ftp://update.example/u", false},
        {"file:///etc/u", false},
        {"update.example/u", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strURL);
        TestSupport::LogCapture log;
        lstReady.clear();
        const nlohmann::json config = {{"LoginBox", {{"resUpdateUrl", c.strURL}}}};
        SDK().InitSDKSuccess(config.dump(), 0);
        ASSERT_TRUE(ReadyCount(1));
        EXPECT_EQ(VM().strUpdateURL(), c.bTaken ? std::string(c.strURL) + "/1.0.4" : DefaultUpdateURL());
        EXPECT_EQ(log.Contains("refused update address", Platform::ILogSink::Error), !c.bTaken);
    }
}

// Window bounds in the configuration's zone (UTC-5) for a UTC moment.
std::string ZoneText(int64_t nUnix) {
    // Shifting by five hours and formatting as UTC gives the UTC-5 wall time whatever the zone of
    // the machine: kNowUnix, 13:30 UTC, becomes "2026-03-01 08:30:00".
    const std::time_t t = static_cast<std::time_t>(nUnix - 5 * 3600);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

TEST_F(SDKConfigFlow, NoticesFollowTheServerTime) {
    // Maintenance from 14:00 to 15:00 UTC; the device says 13:30, the server 14:30.
    const nlohmann::json config = {
        {"Update", {{"isMaintain", {{"state", "1"}, {"startAt", ZoneText(kNowUnix + 1800)}, {"endAt", ZoneText(kNowUnix + 5400)}}}}},
        {"LoginBox", {{"showLoginPop", "1"}, {"startTime", ZoneText(kNowUnix - 60)}, {"endTime", ZoneText(kNowUnix + 60)}}}};
    // The server time comes in seconds. What is kept is its distance from the device clock, here
    // one hour, so the server's time moves on with the device's.
    SDK().InitSDKSuccess(config.dump(), static_cast<int32_t>(kNowUnix + 3600));
    ASSERT_TRUE(ReadyCount(1));
    // Now() is local time, hence the two hours added to UTC before the change to ticks.
    EXPECT_EQ(SDK().Now(), (kNowUnix + 7200) * SDKInterface::TICKS_PER_SECOND + 621355968000000000);
    EXPECT_EQ(SDK().GetSDKServerTime() - SDK().Now(), 3600 * SDKInterface::TICKS_PER_SECOND);
    EXPECT_TRUE(SDK().IsNeedSDKMaintain());
    EXPECT_FALSE(SDK().IsNeedSDKLoginBox()) << "the login notice ended a minute after the device's now";
    SDKInterface::DateTime start = 0;
    ASSERT_TRUE(SDK().ParseSDKTime(ZoneText(kNowUnix + 1800), start));
    EXPECT_EQ(start, SDK().LocalDateTime((kNowUnix + 1800) * 1000));
    SDKInterface::DateTime bad = 0;
    EXPECT_FALSE(SDK().ParseSDKTime("soon", bad));
    // On a text it can't read, ParseSDKTime returns false but still writes the current server time
    // to the output.
    EXPECT_EQ(bad, SDK().GetSDKServerTime());

    // The device clock moves on with the offset kept.
    nNowMs += 3600 * 1000;
    EXPECT_FALSE(SDK().IsNeedSDKMaintain()) << "the server is at 15:30 now";
    nNowMs -= 3600 * 1000;

    // A server time of 0 drops the offset: the device's 13:30 is before the window.
    SDK().InitSDKSuccess("", 0);
    ASSERT_TRUE(ReadyCount(2));
    // With the offset gone both clocks read 13:30, which is before the maintenance window but
    // inside the login notice's, 13:29 to 13:31. The two answers therefore swap.
    EXPECT_EQ(SDK().GetSDKServerTime(), SDK().Now());
    EXPECT_FALSE(SDK().IsNeedSDKMaintain());
    EXPECT_TRUE(SDK().IsNeedSDKLoginBox());
    EXPECT_TRUE(SDK().IsMaintain()) << "an empty configuration keeps the notices";

    // A bound that does not parse shows the window while its switch is on.
    SDK().InitSDKSuccess(R"({"Update": {"isMaintain": {"state": "1", "startAt": "whenever", "endAt": "2020-01-01"}}})", -1);
    ASSERT_TRUE(ReadyCount(3));
    // The end bound lies years in the past, yet the notice shows, because the unreadable start
    // alone decides it.
    EXPECT_TRUE(SDK().IsNeedSDKMaintain());
    SDK().InitSDKSuccess(R"({"Update": {"isMaintain": {"state": "0", "startAt": "whenever"}}})", -1);
    ASSERT_TRUE(ReadyCount(4));
    // The switch is stronger than the bounds: with state "0" an unreadable start shows nothing.
    EXPECT_FALSE(SDK().IsNeedSDKMaintain());
}

}  // namespace
