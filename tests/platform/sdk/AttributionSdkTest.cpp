#include <gtest/gtest.h>

#include "platform/sdk/AttributionSdk.h"
#include "support/LogCapture.h"

using Platform::AttributionSdk;

namespace {

// The reset on entry clears what earlier code left in the shared instance, and the one on exit
// keeps this test's record from later tests. Members are built before the constructor body and
// destroyed after the destructor body, so the log capture exists during both resets.
struct AttributionFixture : ::testing::Test {
    AttributionSdk& sdk = AttributionSdk::Instance();
    TestSupport::LogCapture log;
    AttributionFixture() { sdk.ResetForTest(); }
    ~AttributionFixture() override { sdk.ResetForTest(); }
};

TEST_F(AttributionFixture, RecordsTheStartAndItsSettings) {
    EXPECT_FALSE(sdk.IsStarted());
    sdk.SetDeveloperKey("Hq7TbLx3NcVa9RkPw2MdFs");
    sdk.SetCustomerUserId(R"({"g_id":"77"})");
    sdk.SetAppId("com.example.game");
    // The key is given twice, here and in SetDeveloperKey, and the two copies are read back
    // separately through StartKey and DeveloperKey.
    sdk.Start("Hq7TbLx3NcVa9RkPw2MdFs", "AttributionCallbacks");
    EXPECT_TRUE(sdk.IsStarted());
    EXPECT_EQ(sdk.StartCount(), 1);
    EXPECT_EQ(sdk.DeveloperKey(), "Hq7TbLx3NcVa9RkPw2MdFs");
    EXPECT_EQ(sdk.CustomerUserId(), R"({"g_id":"77"})");
    EXPECT_EQ(sdk.AppId(), "com.example.game");
    EXPECT_EQ(sdk.StartKey(), "Hq7TbLx3NcVa9RkPw2MdFs");
    EXPECT_EQ(sdk.CallbackObject(), "AttributionCallbacks");
    sdk.Start("other", "Other");  // a second start is kept, not refused
    EXPECT_EQ(sdk.StartCount(), 2);
    EXPECT_EQ(sdk.StartKey(), "other");
}

TEST_F(AttributionFixture, RecordsEventsInOrderWithTheirValues) {
    sdk.Start("k", "cb");
    sdk.TrackEvent("TARVIK_LAUNCH", {{"userid", "A"}});
    sdk.TrackEvent("SIGN_UP", {{"userid", "A"}});
    sdk.TrackEvent("SIGN_UP", {{"userid", "B"}});
    sdk.TrackEvent("EMPTY", {});
    // An ASSERT, because the next checks index up to Events()[3] and must not run on a shorter
    // list.
    ASSERT_EQ(sdk.Events().size(), 4u);
    EXPECT_EQ(sdk.Events()[0].strName, "TARVIK_LAUNCH");
    EXPECT_EQ(sdk.Events()[3].values.size(), 0u);
    // The filter keeps the recorded order: of four events two are SIGN_UP, with A before B.
    const std::vector<AttributionSdk::Event> signUps = sdk.EventsNamed("SIGN_UP");
    ASSERT_EQ(signUps.size(), 2u);
    EXPECT_EQ(signUps[0].values, (AttributionSdk::Values{{"userid", "A"}}));
    EXPECT_EQ(signUps[1].values, (AttributionSdk::Values{{"userid", "B"}}));
    EXPECT_TRUE(signUps[1].bAfterStart);
    EXPECT_TRUE(sdk.EventsNamed("DAY2_RETENTION").empty());
    EXPECT_EQ(log.Count(Platform::ILogSink::Warning), 0u);
}

TEST_F(AttributionFixture, AnEventBeforeTheStartIsMarkedAndWarned) {
    sdk.TrackEvent("EARLY", {{"userid", "A"}});
    sdk.Start("k", "cb");
    sdk.TrackEvent("LATE", {{"userid", "A"}});
    ASSERT_EQ(sdk.Events().size(), 2u);
    // The flag is fixed when the event is tracked, so the later Start does not change it for
    // EARLY.
    EXPECT_FALSE(sdk.Events()[0].bAfterStart);
    EXPECT_TRUE(sdk.Events()[1].bAfterStart);
    EXPECT_TRUE(log.Contains("attribution event EARLY sent before the SDK started", Platform::ILogSink::Warning));
}

// A run shows what a device SDK would have reported: the start and each event with its values,
// but never the developer key.
TEST_F(AttributionFixture, LogsTheStartAndEachEventButNotTheKey) {
    sdk.SetCustomerUserId(R"({"g_id":"77"})");
    sdk.SetAppId("com.example.game");
    sdk.Start("Hq7TbLx3NcVa9RkPw2MdFs", "AttributionCallbacks");
    sdk.TrackEvent("SIGN_UP", {{"userid", "A"}});
    sdk.TrackEvent("TWO", {{"a", "1"}, {"b", "2"}});
    EXPECT_TRUE(log.Contains(R"(attribution: started for app com.example.game, customer user id {"g_id":"77"}, callbacks to AttributionCallbacks)",
                             Platform::ILogSink::Info));
    EXPECT_TRUE(log.Contains("attribution: event SIGN_UP userid=A", Platform::ILogSink::Info));
    EXPECT_TRUE(log.Contains("attribution: event TWO a=1 b=2", Platform::ILogSink::Info));
    // Looks through each captured line for the key passed to Start above, and prints the offending
    // line on failure.
    for (const auto& line : log.Lines()) EXPECT_EQ(line.strText.find("Hq7TbLx3NcVa9RkPw2MdFs"), std::string::npos) << line.strText;
}

TEST_F(AttributionFixture, ResetForgetsEverything) {
    sdk.SetDeveloperKey("k");
    sdk.Start("k", "cb");
    sdk.TrackEvent("E", {});
    // An explicit call, since the fixture's own reset on exit comes too late to be checked.
    sdk.ResetForTest();
    EXPECT_FALSE(sdk.IsStarted());
    EXPECT_TRUE(sdk.DeveloperKey().empty());
    EXPECT_TRUE(sdk.Events().empty());
}

}  // namespace
