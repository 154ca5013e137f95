#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/Application.h"
#include "platform/sdk/AndroidActivity.h"
#include "platform/sdk/PackedParam.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

using Platform::AndroidActivity;
using Platform::PackedParam;
using Platform::SdkArg;
using Platform::SdkCallError;
using Platform::SdkReply;

namespace {

// What the handler saw: the activity's frame at delivery, then the reply.
struct Seen {
    // Read inside the handler, so it tells the frame in which the reply was delivered, not the one
    // in which it was queued.
    int64_t nFrame;
    std::string strObject;
    std::string strOperation;
    std::vector<std::string> items;
};

struct ActivityFixture : ::testing::Test {
    AndroidActivity& activity = AndroidActivity::Instance();
    TestSupport::LogCapture log;
    std::vector<Seen> seen;
    // The handler stays registered while this handle lives. Declared last, it is destroyed first,
    // before the list that the handler writes to.
    AndroidActivity::ReplyHandle handle;

    ActivityFixture() {
        // The instance outlives each test, so the reset has to come before the handler is set;
        // frame numbers in the tests then count from 0.
        activity.ResetForTest();
        handle = activity.SetReplyHandler([this](const SdkReply& r) {
            seen.push_back({activity.Frame(), r.strObject, r.strOperation, PackedParam::Unpack(r.strPacked)});
        });
    }
    ~ActivityFixture() override { activity.ResetForTest(); }

    // A profile is laid over the default one: methods it does not name keep their default
    // behaviour, which several tests below use.
    void Use(const std::string& strJson) { ASSERT_TRUE(activity.LoadProfile(strJson)); }
    void Ticks(int n) { for (int i = 0; i < n; ++i) activity.Tick(); }
    std::vector<std::string> Operations() const {
        std::vector<std::string> ops;
        for (const Seen& s : seen) ops.push_back(s.strOperation);
        return ops;
    }
    // The message of the failure a call raises; empty when it did not raise.
    template <typename F> static std::string Raised(F&& call) {
        // Just SdkCallError is caught, so an exception of another type still reaches the test and
        // fails it.
        try {
            call();
        } catch (const SdkCallError& e) {
            return e.what();
        }
        return "";
    }
};

TEST_F(ActivityFixture, DefaultProfileCarriesAHeadlessLaunch) {
    EXPECT_TRUE(activity.CallBool("CheckAndroidOBBFull"));
    EXPECT_EQ(activity.CallString("GetSystemLanguage"), "en");
    EXPECT_EQ(activity.CallInt("GetPlatform"), 9999);

    activity.Call("InitSDK", {"en", false, false, false});
    EXPECT_TRUE(seen.empty());  // never inside the call
    // The first Tick makes frame 1, and both replies of InitSDK arrive in it in the order they
    // were queued.
    activity.Tick();
    ASSERT_EQ(Operations(), (std::vector<std::string>{"InitNotchFitModeResult", "InitSDKResult"}));
    // This reference holds until the next delivery, since a further push_back may move the
    // elements; the login checks below therefore ask for the last entry anew.
    const Seen& init = seen.back();
    EXPECT_EQ(init.nFrame, 1);
    EXPECT_EQ(init.strObject, "SDKInterface");
    ASSERT_EQ(init.items.size(), 3u);
    EXPECT_EQ(init.items[0], "1");
    // The second item is itself JSON text, packed as one string.
    EXPECT_TRUE(nlohmann::json::parse(init.items[1]).is_object());

    activity.Call("SDKLogin");
    activity.Tick();
    ASSERT_EQ(seen.back().strOperation, "LoginResult");
    ASSERT_EQ(seen.back().items.size(), 4u);
    EXPECT_EQ(seen.back().items[0], "1");
    EXPECT_FALSE(seen.back().items[1].empty());
}

TEST_F(ActivityFixture, ProfileValuesAndResultCodes) {
    // "result" gives one fixed answer and "results" a list used up call by call. Numbers among the
    // reply items reach the handler as text.
    Use(R"({"methods": {
        "GetPlatform": {"returns": "int", "result": 1001},
        "GetDeviceID": {"returns": "string", "result": null},
        "SDKLogout": {"returns": "bool", "results": [false, true]},
        "SDKGetAgreementURL": {"args": ["int"], "returns": "string", "results": ["u1", "u2"]},
        "SDKLoadConfig": {"replies": [{"operation": "LoadConfigResult", "items": [2, "", 0]}]},
        "SDKPay": {"args": ["string"], "replies": [{"operation": "PayResult", "items": [5, "check", "$0"]}]}}})");
    EXPECT_EQ(activity.CallInt("GetPlatform"), 1001);
    // A null result gives no string at all, which differs from the empty string of a method that
    // has no result set.
    EXPECT_EQ(activity.CallString("GetDeviceID"), std::nullopt);
    // Results are given call after call; the last one repeats.
    EXPECT_FALSE(activity.CallBool("SDKLogout"));
    EXPECT_TRUE(activity.CallBool("SDKLogout"));
    EXPECT_TRUE(activity.CallBool("SDKLogout"));
    // The list follows the number of calls and not the argument: the third call gets u2 because
    // the list has ended, not because it passed 3.
    EXPECT_EQ(activity.CallString("SDKGetAgreementURL", {1}), "u1");
    EXPECT_EQ(activity.CallString("SDKGetAgreementURL", {2}), "u2");
    EXPECT_EQ(activity.CallString("SDKGetAgreementURL", {3}), "u2");
    activity.Call("SDKLoadConfig");
    activity.Call("SDKPay", {"gem.60"});
    activity.Tick();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].items, (std::vector<std::string>{"2", "", "0"}));
    // "$0" has been replaced by the first argument of the call, gem.60.
    EXPECT_EQ(seen[1].items, (std::vector<std::string>{"5", "check", "gem.60"}));
}

TEST_F(ActivityFixture, MethodsWithoutResultsGiveTypedZeros) {
    Use(R"({"methods": {"B": {"returns": "bool"}, "I": {"returns": "int"}, "S": {"returns": "string"},
                        "Y": {"returns": "bytes"}}})");
    EXPECT_FALSE(activity.CallBool("B"));
    EXPECT_EQ(activity.CallInt("I"), 0);
    EXPECT_EQ(activity.CallString("S"), "");
    // Bytes are the exception: with no result set they come back as null, not as an empty array.
    EXPECT_EQ(activity.CallBytes("Y"), std::nullopt);
}

TEST_F(ActivityFixture, ArgumentsStandInRepliesByPosition) {
    // With four arguments, "$0" to "$3" are replaced, true and false becoming 1 and 0. "$$0" is
    // the escape for a literal "$0", "$x" and a lone "$" stay as they are, and "$9" is past the
    // last argument and gives an empty item. The method declares no "args", so arguments of any
    // kind are accepted.
    Use(R"({"methods": {"Echo": {"replies": [{"operation": "R",
        "items": ["$0", "$1", "$2", "$3", "$$0", "$x", "$", "$9"]}]}}})");
    activity.Call("Echo", {"text", 42, true, false});
    activity.Call("SDKTranslateText", {"17", "hello", "vi"});
    activity.Tick();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].items, (std::vector<std::string>{"text", "42", "1", "0", "$0", "$x", "$", ""}));
    // The default translation reply carries the request id back with an error code.
    EXPECT_EQ(seen[1].items, (std::vector<std::string>{"2", "17", "1"}));
}

TEST_F(ActivityFixture, DelayedRepliesArriveOnTheirFrameInOrder) {
    // A reply without a delay is due on the next frame, just as with a delay of 1, which is why
    // A1a and A1b arrive together and ahead of A3, although A3 is listed first.
    Use(R"({"methods": {
        "A": {"replies": [{"operation": "A3", "delay": 3}, {"operation": "A1a"}, {"operation": "A1b", "delay": 1}]},
        "B": {"replies": [{"operation": "B1", "delay": 1}]}}})");
    activity.Call("A");                     // frame 0: A1a, A1b due 1; A3 due 3
    ASSERT_TRUE(activity.Post("P2", {"x"}, 2));  // due 2
    activity.Call("B");                     // due 1, sent after A's
    EXPECT_EQ(activity.PendingReplies(), 5u);
    activity.Tick();
    EXPECT_EQ(Operations(), (std::vector<std::string>{"A1a", "A1b", "B1"}));
    activity.Tick();
    activity.Call("B");                     // frame 2: due 3, sent after A3
    EXPECT_EQ(Operations(), (std::vector<std::string>{"A1a", "A1b", "B1", "P2"}));
    activity.Tick();
    // A3 was queued in frame 0 with delay 3 and B1 in frame 2 with delay 1, so both are due in
    // frame 3 and the one sent earlier goes first.
    EXPECT_EQ(Operations(), (std::vector<std::string>{"A1a", "A1b", "B1", "P2", "A3", "B1"}));
    const std::vector<int64_t> kFrames = {1, 1, 1, 2, 3, 3};
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].nFrame, kFrames[i]) << seen[i].strOperation;
    EXPECT_EQ(activity.PendingReplies(), 0u);
    // One more frame shows that delivered replies are not sent again.
    activity.Tick();
    EXPECT_EQ(seen.size(), 6u);
}

TEST_F(ActivityFixture, ReplyQueuedWhileDeliveringWaitsForTheNextFrame) {
    Use(R"({"methods": {"Again": {"replies": [{"operation": "Later", "delay": 1}]}}})");
    // This takes the place of the fixture's handler, and the local handle keeps it registered
    // until the test ends.
    auto h = activity.SetReplyHandler([this](const SdkReply& r) {
        seen.push_back({activity.Frame(), r.strObject, r.strOperation, {}});
        if (r.strOperation == "First") {
            // The frame is already 1 here, so a delay of 1 makes the reply due in frame 2 and
            // keeps it out of the batch being delivered.
            activity.Call("Again");
            activity.Tick();  // refused: a frame cannot start inside a delivery
        }
    });
    activity.Post("First", {}, 1);
    activity.Tick();
    ASSERT_EQ(Operations(), std::vector<std::string>{"First"});
    EXPECT_TRUE(log.Contains("Tick inside a reply delivery", Platform::ILogSink::Warning));
    // The frame count is still 1, which proves that the nested Tick did not advance it.
    EXPECT_EQ(activity.Frame(), 1);
    activity.Tick();
    ASSERT_EQ(Operations(), (std::vector<std::string>{"First", "Later"}));
    EXPECT_EQ(seen[1].nFrame, 2);
}

TEST_F(ActivityFixture, FailuresRaiseAndAreRecorded) {
    // Broken has a result and a reply besides its failure, to show that the failure wins over
    // both. Flaky has a failCount of 1, so its failure is used up by the first call.
    Use(R"({"methods": {
        "Broken": {"returns": "int", "result": 5, "fail": "java.lang.IllegalStateException: not ready",
                   "replies": [{"operation": "Never"}]},
        "Flaky": {"returns": "int", "results": [7], "fail": "java.lang.RuntimeException: first", "failCount": 1},
        "Typed": {"args": ["string", "int"], "returns": "string", "result": "ok"}}})");
    struct Case { const char* strName; std::function<void()> call; std::string strMessage; };
    // A method is matched by name, argument kinds, argument count and result kind together, so a
    // wrong result kind reads as a missing method too. The message is built from what the caller
    // gave: Typed called with two integers for a string reads Typed(int,int) string.
    const Case kCases[] = {
        {"injected failure", [&] { activity.CallInt("Broken"); }, "java.lang.IllegalStateException: not ready"},
        {"no such method", [&] { activity.Call("NoSuchThing"); }, "java.lang.NoSuchMethodError: no method NoSuchThing"},
        {"argument kinds differ", [&] { activity.CallString("Typed", {1, 1}); },
         "java.lang.NoSuchMethodError: no method Typed(int,int) string"},
        {"argument count differs", [&] { activity.CallString("Typed", {"a"}); },
         "java.lang.NoSuchMethodError: no method Typed(string) string"},
        {"result kind differs", [&] { activity.CallInt("Typed", {"a", 1}); },
         "java.lang.NoSuchMethodError: no method Typed(string,int) int"},
        {"flag asked of an int method", [&] { activity.CallBool("GetPlatform"); },
         "java.lang.NoSuchMethodError: no method GetPlatform() bool"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        // Clearing the record for each case lets the check below expect exactly one call, the
        // failed one.
        activity.ClearRecord();
        EXPECT_EQ(Raised(c.call), c.strMessage);
        ASSERT_EQ(activity.Calls().size(), 1u);
        EXPECT_TRUE(activity.Calls()[0].bFailed);
    }
    EXPECT_EQ(activity.PendingReplies(), 0u);  // a failed call sends nothing

    // The first call fails, the next ones answer (a failed call takes no result).
    EXPECT_EQ(Raised([&] { activity.CallInt("Flaky"); }), "java.lang.RuntimeException: first");
    // The 7 is still first in the list, because the failed call before it did not use it up.
    EXPECT_EQ(activity.CallInt("Flaky"), 7);
    EXPECT_EQ(activity.CallString("Typed", {"a", 1}), "ok");
    EXPECT_FALSE(activity.Calls().back().bFailed);
}

TEST_F(ActivityFixture, WithoutAnActivityEveryCallRaises) {
    // Without an activity, methods that the default profile knows raise as well.
    Use(R"({"activity": false})");
    EXPECT_EQ(Raised([&] { activity.CallBool("CheckAndroidOBBFull"); }),
              "java.lang.NullPointerException: there is no current activity");
    EXPECT_NE(Raised([&] { activity.Call("InitSDK", {"en", false, false, false}); }), "");
    EXPECT_NE(Raised([&] { activity.CallBytes("LoadFile", {"a.txt"}); }), "");
    // The frame still runs, and nothing arrives because the failed InitSDK queued no reply.
    activity.Tick();
    EXPECT_TRUE(seen.empty());
}

TEST_F(ActivityFixture, EveryCallIsRecordedWithItsArgumentsAndFrame) {
    // The list belongs to the application and may already hold entries from other tests, so its
    // size is compared before and after.
    const size_t nOpened = Platform::Application::OpenedURLs().size();
    activity.Call("JumpToAppStore", {"https://store.example/app"});
    activity.Tick();
    activity.Tick();
    activity.Call("SDKConfirmLoginWithType", {2, true});
    activity.Call("ExecuteBigPackage", {"/sdcard/big.apk"});
    // A call to an unknown method raises and is still recorded, as the fourth entry.
    EXPECT_THROW(activity.Call("Missing", {"x"}), SdkCallError);

    const std::vector<Platform::SdkCall>& calls = activity.Calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].strMethod, "JumpToAppStore");
    EXPECT_EQ(calls[0].args, (std::vector<SdkArg>{"https://store.example/app"}));
    EXPECT_EQ(calls[0].nFrame, 0);
    EXPECT_EQ(calls[1].args, (std::vector<SdkArg>{2, true}));
    // Each record carries the frame in which its call was made, here 2 after two Ticks.
    EXPECT_EQ(calls[1].nFrame, 2);
    EXPECT_EQ(calls[2].args, (std::vector<SdkArg>{"/sdcard/big.apk"}));
    EXPECT_FALSE(calls[2].bFailed);
    EXPECT_TRUE(calls[3].bFailed);
    // An address handed to the activity is recorded, never opened.
    EXPECT_EQ(Platform::Application::OpenedURLs().size(), nOpened);

    ASSERT_EQ(activity.CallsTo("SDKConfirmLoginWithType").size(), 1u);
    EXPECT_TRUE(activity.CallsTo("Nothing").empty());
    activity.ClearRecord();
    EXPECT_TRUE(activity.Calls().empty());
}

TEST_F(ActivityFixture, BadProfileFallsBackToTheDefault) {
    Use(R"({"methods": {"GetPlatform": {"returns": "int", "result": 1001}}})");
    ASSERT_EQ(activity.CallInt("GetPlatform"), 1001);
    // The JSON breaks off in the middle. The profile loaded before is not kept: the platform goes
    // from 1001 back to the default 9999.
    EXPECT_FALSE(activity.LoadProfile("{\"methods\": "));
    EXPECT_TRUE(log.Contains("SDK profile is not valid JSON, the default profile is used", Platform::ILogSink::Error));
    EXPECT_EQ(activity.CallInt("GetPlatform"), 9999);

    TestSupport::TempDir tmp;
    const std::string strGood = tmp.Write("good.json", R"({"methods": {"GetPlatform": {"returns": "int", "result": 1001}}})");
    // This file is valid JSON, but its top level is an array, so it fails a later check with its
    // own message.
    const std::string strBad = tmp.Write("bad.json", "[\"not\", \"an object\"]");
    EXPECT_TRUE(activity.LoadProfileFile(strGood));
    EXPECT_EQ(activity.CallInt("GetPlatform"), 1001);
    EXPECT_FALSE(activity.LoadProfileFile(strBad));
    EXPECT_TRUE(log.Contains("SDK profile " + strBad + " is not a JSON object", Platform::ILogSink::Error));
    EXPECT_EQ(activity.CallInt("GetPlatform"), 9999);
    // The good profile is loaded again so that the 9999 below comes from this failure and is not
    // left over from the one before.
    EXPECT_TRUE(activity.LoadProfileFile(strGood));
    EXPECT_FALSE(activity.LoadProfileFile(tmp.Str() + "/missing.json"));
    EXPECT_TRUE(log.Contains("SDK profile " + tmp.Str() + "/missing.json cannot be read", Platform::ILogSink::Error));
    EXPECT_EQ(activity.CallInt("GetPlatform"), 9999);
    EXPECT_FALSE(activity.LoadProfileFile(tmp.Str()));  // a folder is no profile
    EXPECT_TRUE(activity.CallBool("CheckAndroidOBBFull"));
}

TEST_F(ActivityFixture, PendingRepliesSurviveAProfileChange) {
    activity.Call("SDKLoadConfig");
    // The new profile has no activity and would make a call raise, yet the reply already queued is
    // still delivered.
    Use(R"({"activity": false})");
    activity.Tick();
    EXPECT_EQ(Operations(), std::vector<std::string>{"LoadConfigResult"});
}

TEST_F(ActivityFixture, RepliesWithNoListenerAreDroppedAndLogged) {
    handle.Reset();
    activity.Post("LogoutSuccess", {});
    activity.Tick();
    EXPECT_TRUE(seen.empty());
    // A reply that found no listener stays in the record, marked as not delivered.
    ASSERT_EQ(activity.Replies().size(), 1u);
    EXPECT_FALSE(activity.Replies()[0].bDelivered);
    EXPECT_TRUE(log.Contains("SendMessage: object SDKInterface not found, reply LogoutSuccess dropped"));
}

TEST_F(ActivityFixture, AnOldHandleDoesNotClearItsSuccessor) {
    std::vector<std::string> second;
    AndroidActivity::ReplyHandle next =
        activity.SetReplyHandler([&](const SdkReply& r) { second.push_back(r.strOperation); });
    // Setting a second handler makes the first handle inactive at once, before it is reset.
    EXPECT_FALSE(handle.IsActive());
    EXPECT_TRUE(next.IsActive());
    handle.Reset();  // the replaced handler's owner goes
    EXPECT_TRUE(activity.HasReplyHandler());
    activity.Post("R", {});
    activity.Tick();
    EXPECT_EQ(second, std::vector<std::string>{"R"});
    EXPECT_TRUE(seen.empty());
    {
        // Moving passes the registration on, and the end of this block then removes the handler,
        // as the check after it shows.
        AndroidActivity::ReplyHandle moved = std::move(next);
        EXPECT_TRUE(moved.IsActive());
    }
    EXPECT_FALSE(activity.HasReplyHandler());
}

TEST_F(ActivityFixture, OwnerGoingMidBatchDropsTheRestSafely) {
    struct Owner {
        std::vector<std::string> got;
        AndroidActivity::ReplyHandle handle;
    };
    auto pOwner = std::make_unique<Owner>();
    // The owner holds the handle, and "Bye" destroys both while the handler is still running. The
    // activity therefore has to keep the function alive until it returns, and the handler touches
    // nothing of the owner after the reset.
    pOwner->handle = activity.SetReplyHandler([&pOwner](const SdkReply& r) {
        pOwner->got.push_back(r.strOperation);
        if (r.strOperation == "Bye") pOwner.reset();  // the handler's owner and its handle go while it runs
    });
    activity.Post("Hello", {});
    activity.Post("Bye", {});
    activity.Post("After", {});
    activity.Tick();
    EXPECT_EQ(pOwner, nullptr);
    ASSERT_EQ(activity.Replies().size(), 3u);
    // "Bye" counts as delivered because its handler ran. "After" was due in the same frame but
    // finds no handler any more, so the handler must be looked up for each reply and not once per
    // batch.
    EXPECT_TRUE(activity.Replies()[1].bDelivered);
    EXPECT_FALSE(activity.Replies()[2].bDelivered);
}

TEST_F(ActivityFixture, AFailingHandlerDoesNotStopTheFrame) {
    auto h = activity.SetReplyHandler([this](const SdkReply& r) {
        seen.push_back({activity.Frame(), r.strObject, r.strOperation, {}});
        // The reply is noted before the throw, so "Bad" appears in the list although its handler
        // failed. The exception is caught for each reply separately, and "Good" still arrives in
        // the same frame.
        if (r.strOperation == "Bad") throw std::runtime_error("bad item");
    });
    activity.Post("Bad", {});
    activity.Post("Good", {});
    activity.Tick();
    EXPECT_EQ(Operations(), (std::vector<std::string>{"Bad", "Good"}));
    EXPECT_TRUE(log.Contains("SDK reply Bad failed: bad item", Platform::ILogSink::Error));
}

TEST_F(ActivityFixture, RepliesThatCannotBePackedAreRefused) {
    // One single item that is too long and one list with too many items are both turned down at
    // once, with nothing queued.
    EXPECT_FALSE(activity.Post("Huge", {std::string(10000, 'a')}));
    EXPECT_FALSE(activity.Post("Many", std::vector<std::string>(100, "a")));
    Use(R"({"methods": {"Echo": {"args": ["string"], "replies": [{"operation": "R", "items": ["$0"]}]}}})");
    // Here the item becomes too large only after "$0" is replaced, so the reply is dropped with a
    // log line while the call does not raise.
    activity.Call("Echo", {std::string(10000, 'b')});  // the call itself succeeds
    EXPECT_EQ(activity.PendingReplies(), 0u);
    EXPECT_TRUE(log.Contains("SDK reply R dropped: its items cannot be packed", Platform::ILogSink::Error));
    EXPECT_TRUE(activity.Post("Delay0", {}, 0));  // still a later frame
    EXPECT_TRUE(seen.empty());
    activity.Tick();
    EXPECT_EQ(Operations(), std::vector<std::string>{"Delay0"});
}

// -- package files -------------------------------------------------------------------------

struct PackageFixture : ActivityFixture {
    TestSupport::TempDir tmp;
    // Declared after the folder object because its initialiser already asks that object for its
    // path.
    std::string strFolder = tmp.Str() + "/pkg/assets";

    PackageFixture() {
        tmp.Write("pkg/assets/data/version.txt", "1.0.0");
        tmp.Write("pkg/assets/top.bin", std::string("\x00\x01\xFF", 3));
        // These two files lie just outside the assets folder so that climbing names would hit
        // something real: ../secret.txt leads to pkg/secret.txt, and ../../secret.txt to the one
        // at the top.
        tmp.Write("secret.txt", "outside the package");
        tmp.Write("pkg/secret.txt", "beside the assets");
        // The inline file exists in the profile alone, not on disk, so reading it shows which of
        // the two places answered.
        activity.LoadProfile(R"({"packageFolder": ")" + strFolder + R"(", "files": {"inline/a.txt": "inline"}})");
    }
    static std::string Text(const std::optional<std::vector<uint8_t>>& bytes) {
        // The marker keeps a null answer apart from an empty file, which would give an empty
        // string.
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<null>");
    }
};

TEST_F(PackageFixture, ReadsFilesFromTheProfileAndThePackageFolder) {
    EXPECT_EQ(Text(activity.CallBytes("LoadFile", {"data/version.txt"})), "1.0.0");
    EXPECT_EQ(Text(activity.CallBytes("LoadFile", {"top.bin"})), std::string("\x00\x01\xFF", 3));
    EXPECT_EQ(Text(activity.CallBytes("LoadFile", {"inline/a.txt"})), "inline");
    EXPECT_EQ(Raised([&] { activity.CallBytes("LoadFile", {"data/none.txt"}); }),
              "java.io.FileNotFoundException: data/none.txt");
    // A folder is reported in the same way as a file that does not exist.
    EXPECT_EQ(Raised([&] { activity.CallBytes("LoadFile", {"data"}); }), "java.io.FileNotFoundException: data");
}

TEST_F(PackageFixture, ReadsFromTheEnginePackageByDefault) {
    // The data path is shared by the whole process, so it is kept here and put back at the end for
    // later tests.
    const std::string strOld = Platform::Application::dataPath();
    Platform::Application::SetDataPath(tmp.Str() + "/pkg");
    // The reset drops the profile with its packageFolder, so the file is now found in the assets
    // folder under the data path.
    activity.ResetForTest();
    EXPECT_EQ(Text(activity.CallBytes("LoadFile", {"data/version.txt"})), "1.0.0");
    Platform::Application::SetDataPath(strOld);
}

TEST_F(PackageFixture, UnsafeNamesAreRefusedBeforeAnyRead) {
    // Some of these names, such as ./data/version.txt and data//version.txt, would lead to an
    // existing file inside the package, so they are refused for their form and not because nothing
    // is there.
    const char* const kNames[] = {
        "", "../secret.txt", "../../secret.txt", "data/../../secret.txt", "./data/version.txt",
        "data/./version.txt", "/etc/hostname", "data//version.txt", "data/", "data\\version.txt",
        "C:secret.txt", "..", ".",
    };
    for (const char* pszName : kNames) {
        SCOPED_TRACE(pszName);
        const std::string strMessage = Raised([&] { activity.CallBytes("LoadFile", {pszName}); });
        // The wording differs from the one for a missing file, which proves that the name check
        // answered and not a failed read.
        EXPECT_EQ(strMessage, std::string("java.io.FileNotFoundException: refused package name ") + pszName);
        EXPECT_TRUE(activity.Calls().back().bFailed);
    }
    // This name is tested apart with its length of 6, since the loop passes plain C strings and
    // would cut it to "data".
    const std::string strNul("data\0x", 6);
    EXPECT_NE(Raised([&] { activity.CallBytes("LoadFile", {strNul}); }), "");
}

TEST_F(PackageFixture, AProfileResultAnswersButNeverOpensAnUnsafeName) {
    // The listed results take the place of the file in the package folder, and null in the list
    // makes the call answer null.
    Use(R"({"methods": {"LoadFile": {"args": ["string"], "returns": "bytes", "source": "package",
                                      "results": ["from profile", null]}}})");
    EXPECT_EQ(Text(activity.CallBytes("LoadFile", {"data/version.txt"})), "from profile");
    EXPECT_EQ(Text(activity.CallBytes("LoadFile", {"data/version.txt"})), "<null>");
    // The name is checked before a listed result is given out, so this call raises although the
    // repeated last result would have answered it.
    EXPECT_NE(Raised([&] { activity.CallBytes("LoadFile", {"../secret.txt"}); }), "");
    Use(R"({"methods": {"LoadFile": {"args": ["string"], "returns": "bytes", "fail": "java.io.IOException: gone"}}})");
    // A failure set in the profile reaches the caller even though the name is valid and the file
    // exists.
    EXPECT_EQ(Raised([&] { activity.CallBytes("LoadFile", {"data/version.txt"}); }), "java.io.IOException: gone");
}

}  // namespace
