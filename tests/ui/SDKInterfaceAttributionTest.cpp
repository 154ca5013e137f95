/*
 * Checks which attribution events a sign-in or a script call sends, and how often. SignIn hands a
 * packed reply to SDKInterface, which weighs the clock, the account and the system version against
 * keys in the settings store and sends events that AttributionSdk records. The tests share
 * nNowUnix, which they move to change the time, and pStore, whose keys stop an event from being
 * sent again. The store and the clock must be in place before the first sign-in.
 */
#include <gtest/gtest.h>

#include <memory>

#include "support/LuaUI.h"
#include "SDKFixture.h"
#include "support/LogCapture.h"

namespace {

using Platform::AttributionSdk;

// 2026-03-01 06:00:00 UTC: 09:00 on the device, three hours east of UTC.
constexpr int64_t kMorningUnix = 1772344800;
constexpr int64_t kHour = 3600;

class SDKAttribution : public SDKTest::SDKFixture {
protected:
    // The base set-up resets SDKInterface, so the profile, store and clock come after it. The
    // clock's first function gives Unix milliseconds and reads nNowUnix at each call, so assigning
    // that field moves the time at once; the second gives the zone offset in seconds.
    void SetUp() override {
        SDKFixture::SetUp();
        Profile(R"({"methods": {"GetPlatform": {"args": [], "returns": "int", "result": 1001},
            "GetSystemVersion": {"args": [], "returns": "string", "result": "10.0"}}})");
        NewStore();
        SDK().SetWallClock({[this] { return nNowUnix * 1000; }, [](int64_t) { return 3 * 3600; }});
    }
    void TearDown() override {
        pStore.reset();
        SDKFixture::TearDown();
    }
    // Frees the old store before building the next, since a plain assignment would construct the
    // new one while the old still lived. The new store does not read back what the last one wrote
    // to the same folder: that takes a LoadSetting call, so each starts empty.
    void NewStore() {
        pStore.reset();
        pStore = std::make_unique<Engine::LocalDataManager>();
        pStore->SetLocalDataDir(dir.Str());
    }
    void SignIn(const std::string& strAccount) { SDK().LoginResult(Packed({"1", strAccount, "session", "0"})); }
    static size_t Sent(const std::string& strEvent) { return AttributionSdk::Instance().EventsNamed(strEvent).size(); }
    // Compares the accounts in the order the events were sent. An event without a userid shows up
    // as "?" in the mismatch instead of making at() throw.
    static void ExpectUserIds(const std::string& strEvent, const std::vector<std::string>& lstAccounts) {
        std::vector<std::string> lstSeen;
        for (const auto& e : AttributionSdk::Instance().EventsNamed(strEvent)) {
            EXPECT_EQ(e.values.size(), 1u);
            lstSeen.push_back(e.values.count("userid") ? e.values.at("userid") : "?");
        }
        EXPECT_EQ(lstSeen, lstAccounts) << strEvent;
    }
    // The device's local time in ticks counted from 0001-01-01, the form in which the store keeps
    // times. The constant is the tick count at the Unix epoch, and the three hours must match the
    // offset given to the clock in SetUp.
    int64_t LocalTicks() const { return (nNowUnix + 3 * kHour) * SDKInterface::TICKS_PER_SECOND + 621355968000000000; }

    std::unique_ptr<Engine::LocalDataManager> pStore;
    int64_t nNowUnix = kMorningUnix;
};

// The day is kept as the ticks of local midnight, here 09:00 less nine hours. An event goes out
// only when the current local day is later than the kept one.
TEST_F(SDKAttribution, LaunchEventOncePerLocalDay) {
    const int64_t nDayStart = LocalTicks() - 9 * kHour * SDKInterface::TICKS_PER_SECOND;
    SignIn("A");
    EXPECT_EQ(Sent("TARVIK_LAUNCH"), 1u);
    EXPECT_EQ(pStore->GetLocalDataStr("OVRA_LAUNCH_DAY"), std::to_string(nDayStart));
    for (int64_t nLater : {9 * kHour, 14 * kHour + 59 * 60}) {  // 18:00 and 23:59 local
        nNowUnix = kMorningUnix + nLater;
        SignIn("A");
    }
    EXPECT_EQ(Sent("TARVIK_LAUNCH"), 1u) << "same local day";
    // This is 21:05 UTC on the same UTC day, so a second event here shows that the day is counted
    // in local time.
    nNowUnix = kMorningUnix + 15 * kHour + 5 * 60;  // 00:05 the next day
    SignIn("A");
    EXPECT_EQ(Sent("TARVIK_LAUNCH"), 2u);
    // An earlier day than the kept one sends nothing, so setting the clock back can't produce
    // extra events.
    nNowUnix = kMorningUnix - 24 * kHour;  // clock set back a day
    SignIn("A");
    EXPECT_EQ(Sent("TARVIK_LAUNCH"), 2u);
    nNowUnix = kMorningUnix + 48 * kHour;
    SignIn("A");
    EXPECT_EQ(Sent("TARVIK_LAUNCH"), 3u);
    ExpectUserIds("TARVIK_LAUNCH", {"A", "A", "A"});
}

// The first sign-in only notes the time. The event goes out at the first sign-in at least 24 hours
// later, so 23 hours is too early and exactly 24 is enough. It carries whichever account signs in
// then, here B rather than A, and that account is kept as the mark that stops further events.
TEST_F(SDKAttribution, DayTwoRetentionAfterTwentyFourHoursOnce) {
    SignIn("A");
    EXPECT_EQ(pStore->GetLocalDataStr("OVRA_DAY2_RETENTION_TIME"), std::to_string(LocalTicks()));
    EXPECT_EQ(Sent("DAY2_RETENTION"), 0u);
    nNowUnix = kMorningUnix + 23 * kHour;
    SignIn("A");
    EXPECT_EQ(Sent("DAY2_RETENTION"), 0u);
    nNowUnix = kMorningUnix + 24 * kHour;
    SignIn("B");
    EXPECT_EQ(Sent("DAY2_RETENTION"), 1u);
    EXPECT_EQ(pStore->GetLocalDataStr("OVRA_DAY2_RETENTION"), "B");
    nNowUnix = kMorningUnix + 72 * kHour;
    SignIn("A");
    ExpectUserIds("DAY2_RETENTION", {"B"});
}

// Only the last account is remembered, so A, B, A, A gives three events: returning to A after B
// counts as a change, and repeating A does not.
TEST_F(SDKAttribution, SignUpForEachChangeOfAccount) {
    for (const char* pAccount : {"A", "B", "A", "A"}) SignIn(pAccount);
    ExpectUserIds("SIGN_UP", {"A", "B", "A"});
    EXPECT_EQ(pStore->GetLocalDataStr("OVRA_TARVIK_SIGN_UP"), "A");
    // Each is kept on disk at once.
    Engine::LocalDataManager reread;
    reread.SetLocalDataDir(dir.Str());
    reread.LoadSetting();
    EXPECT_EQ(reread.GetLocalDataStr("OVRA_TARVIK_SIGN_UP"), "A");
}

// The limits are inclusive, as 6.0 on Android counts, and versions compare as numbers: as text
// "10.0" would sort below "6". Signing in twice per case shows that the kept key holds back the
// second event.
TEST_F(SDKAttribution, SystemMilestoneOncePerDevice) {
    using Platform::RuntimePlatform;
    // strEvent is null where no milestone is due; strKey must then stay out of the store.
    struct Case { RuntimePlatform ePlatform; const char* strVersion; const char* strKey; const char* strEvent; };
    const Case kCases[] = {
        {RuntimePlatform::Android, "10.0", "OVRA_ANDROID_6", "ANDROID_6_AND_ABOVE"},
        {RuntimePlatform::Android, "6.0", "OVRA_ANDROID_6", "ANDROID_6_AND_ABOVE"},
        {RuntimePlatform::Android, "5.1.1", "OVRA_ANDROID_6", nullptr},
        {RuntimePlatform::IPhonePlayer, "12.4", "OVRA_IOS_10", "IOS_10_AND_ABOVE"},
        {RuntimePlatform::IPhonePlayer, "9.3", "OVRA_IOS_10", nullptr},
        {RuntimePlatform::WindowsPlayer, "10.0", "OVRA_ANDROID_6", nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.strVersion) + " on " + std::to_string(static_cast<int>(c.ePlatform)));
        SDKInterface::ResetForTest();
        NewStore();
        Profile(R"({"methods": {"GetPlatform": {"args": [], "returns": "int", "result": 1001},
            "GetSystemVersion": {"args": [], "returns": "string", "result": ")" + std::string(c.strVersion) + "\"}}}");
        SDK().SetWallClock({[this] { return nNowUnix * 1000; }, [](int64_t) { return 0; }});
        Platform::Application::SetPlatform(c.ePlatform);
        SignIn("A");
        SignIn("A");
        // Adding both counts also catches an event meant for the other platform.
        const size_t nMilestones = Sent("ANDROID_6_AND_ABOVE") + Sent("IOS_10_AND_ABOVE");
        EXPECT_EQ(nMilestones, c.strEvent ? 1u : 0u);
        if (c.strEvent) {
            ExpectUserIds(c.strEvent, {"A"});
            EXPECT_EQ(pStore->GetLocalDataStr(c.strKey), "1");
        } else {
            EXPECT_FALSE(pStore->Exists(c.strKey));
        }
    }
}

TEST_F(SDKAttribution, ScriptEvents) {
    SignIn("A");
    // Drops the events that the sign-in sent, so that only the script's own are looked at.
    AttributionSdk::Instance().ResetForTest();
    SDK().AttributionTrack("tutorial", {"step"});
    EXPECT_EQ(Sent("tutorial"), 0u) << "one value is no pair";
    SDK().AttributionTrack("tutorial", {"step", "3", "ignored"});
    ASSERT_EQ(Sent("tutorial"), 1u);
    EXPECT_EQ(AttributionSdk::Instance().EventsNamed("tutorial")[0].values, (AttributionSdk::Values{{"step", "3"}}));
    // The event name with the prefix OVRA_ is the key, and its value is the account signed in at
    // the time. The key belongs to the device, not the account, so the second call, made as B,
    // sends nothing.
    SDK().AttributionTrackIfNot("level_5");
    SignIn("B");
    SDK().AttributionTrackIfNot("level_5");
    ExpectUserIds("level_5", {"A"});
    EXPECT_EQ(pStore->GetLocalDataStr("OVRA_level_5"), "A");
}

// Each case takes away one of the two conditions for attribution. Without either one, no event is
// sent and no key is written to the store, so nothing is marked as already sent.
TEST_F(SDKAttribution, NothingWithoutAPlatformSdkOrADeveloperKey) {
    struct Case { const char* strName; int nPlatform; const char* strKey; };
    const Case kCases[] = {{"no platform SDK", 9999, "Hq7TbLx3NcVa9RkPw2MdFs"}, {"no developer key", 1001, ""}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        SDKInterface::ResetForTest();
        NewStore();
        SDKSettings settings;
        settings.strAttributionDevKey = c.strKey;
        SDKInterface::SetSettings(settings);
        Profile(R"({"methods": {"GetPlatform": {"args": [], "returns": "int", "result": )" + std::to_string(c.nPlatform) + "}}}");
        EXPECT_TRUE(SDK().NoAttribution());
        SDK().InitAttribution();
        SignIn("A");
        SDK().AttributionTrack("e", {"k", "v"});
        SDK().AttributionTrackIfNot("e");
        EXPECT_FALSE(AttributionSdk::Instance().IsStarted());
        EXPECT_TRUE(AttributionSdk::Instance().Events().empty());
        EXPECT_EQ(pStore->Count(), 0u);
        EXPECT_EQ(Commands("CmdSDKLoginResult").size(), 1u) << "the sign-in itself goes on";
        // The interface record outlives SDKInterface's reset, so it is emptied here for the next
        // round to count exactly one result.
        Morvane::Test::LuaUI::Instance().ClearCalls();
    }
}

// A value that can't be read is treated as missing: the launch event goes out, and the retention
// time is replaced by the current one.
TEST_F(SDKAttribution, DamagedSettingsNeverBlockTheSignIn) {
    TestSupport::LogCapture log;
    pStore->AddLocalData("OVRA_LAUNCH_DAY", "garbage");
    pStore->AddLocalData("OVRA_DAY2_RETENTION_TIME", "soon");
    SignIn("A");
    EXPECT_EQ(Commands("CmdSDKLoginResult").size(), 1u);
    EXPECT_EQ(Sent("TARVIK_LAUNCH"), 1u) << "an unreadable day counts as none";
    EXPECT_EQ(pStore->GetLocalDataStr("OVRA_DAY2_RETENTION_TIME"), std::to_string(LocalTicks())) << "read as absent";
    EXPECT_TRUE(log.Contains("OVRA_DAY2_RETENTION_TIME holds no tick count", Platform::ILogSink::Error));
    // A full day after the replaced time the retention event is due, which shows that the new time
    // was kept and not renewed at each sign-in.
    nNowUnix += 24 * kHour;
    SignIn("A");
    EXPECT_EQ(Sent("DAY2_RETENTION"), 1u) << "the check is not stuck at now";

    // No settings store at all: the events are skipped, the sign-in is not.
    pStore.reset();
    SignIn("B");
    EXPECT_EQ(Commands("CmdSDKLoginResult").size(), 3u);
    EXPECT_EQ(SDK().GetUserUin(), "B");
    EXPECT_TRUE(log.Contains("no settings store", Platform::ILogSink::Error));
}

}  // namespace
