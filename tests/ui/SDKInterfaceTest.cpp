/*
 * Checks the SDK bridge from both of its sides. Calls go out through SDKInterface to an Android
 * activity whose behaviour Profile describes in JSON, and the activity's record shows which method
 * was asked and with what arguments. Replies come back as packed text, either handed straight to a
 * reply method or posted by the activity and delivered while frames are pumped. Their effect is
 * read from the bridge's getters, from handlers given by the caller, or from the commands recorded
 * by LuaUI. Those records add up within a test, so several tests clear them before the step they
 * want to count.
 */
#include "support/LuaUI.h"
#include "ui/SDKInterface.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "SDKFixture.h"
#include "platform/engine/SceneObject.h"
#include "platform/vexa/Vexa.h"
#include "support/LogCapture.h"
#include "support/TestArchive.h"
#include "support/UpdateServer.h"

namespace {

using SDKTest::SDKFixture;

// Both helpers throw when the index is missing or the argument has another type, so a command of
// the wrong shape fails its test. The tests read a command's own values from index 1 on.
int64_t IntArg(const Morvane::Test::LuaCall& call, size_t n) { return std::get<int64_t>(call.args.at(n)); }
std::string TextArg(const Morvane::Test::LuaCall& call, size_t n) { return std::get<std::string>(call.args.at(n)); }

TEST(SDKReplyText, UnpackTable) {
    struct Case { const char* strName; std::string strPacked; std::vector<std::string> items; };
    // The text is a two-digit count, then for each item a four-digit length and that many UTF-16
    // units. "02000110002ok" reads as 02 items, 0001 giving "1" and 0002 giving "ok". In
    // "020001a0009bcd" the second item wants nine units where three are left, so the list ends
    // after "a". The accented letter is two bytes but one unit, so length 0001 takes both bytes
    // and leaves xyz over.
    const Case kCases[] = {
        {"empty text", "", {}},
        {"count only", "00", {}},
        {"one digit", "0", {}},
        {"one empty item", "010000", {""}},
        {"second item missing", "020003abc", {"abc"}},
        {"overlong length ends the list", "020001a0009bcd", {"a"}},
        {"length past the end", "0100051", {}},
        {"two items", "02000110002ok", {"1", "ok"}},
        {"trailing characters ignored", "0100011xyz", {"1"}},
        {"count not digits", "x10001a", {}},
        {"length not digits reads 0", "01abcd", {""}},
        {"UTF-16 units, not bytes", "010001\xC3\xA9xyz", {"\xC3\xA9"}},
        {"a pair counts two", "010002\xF0\x9F\x98\x80", {"\xF0\x9F\x98\x80"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        EXPECT_EQ(SDKInterface::UnPackageParam(c.strPacked), c.items);
    }
}

// Adds nothing to the fixture but a suite name of its own. SDK() and Commands() are used below in
// lambdas that capture nothing, so both must stay callable without the test object.
class SDKBridge : public SDKFixture {};

TEST_F(SDKBridge, IsOnePersistentObjectNamedForTheActivity) {
    // Keeps a reference so that the later calls can be compared by address: a second bridge would
    // have to live elsewhere.
    SDKInterface& sdk = SDK();
    ASSERT_NE(sdk.gameObject(), nullptr);
    // The activity sends its replies to an object by name, so a bridge under another name would
    // not get them. The sign-in test shows this with a reply sent to "Elsewhere".
    EXPECT_EQ(sdk.gameObject()->name(), "SDKInterface");
    EXPECT_TRUE(sdk.gameObject()->IsPersistent());
    EXPECT_EQ(&SDK(), &sdk);
    Platform::SceneObject::LoadScene();
    EXPECT_EQ(&SDK(), &sdk) << "survives a scene load";
}

TEST_F(SDKBridge, SystemLanguageByPlatform) {
    using Platform::RuntimePlatform;
    // The optional answer keeps a null result apart from an empty string; both end as "en" in the
    // rows that try them.
    struct Case { RuntimePlatform ePlatform; std::optional<std::string> answer; const char* strExpected; };
    // The mapping depends on the platform. Android turns "in-ID" into "id" and "id-ID" into "en",
    // while the iPhone player does the reverse. A bare "zh" is simplified Chinese on Android but
    // "en" on the iPhone, which wants the script named, as in "zh-Hant-HK". Letter case does not
    // matter: "ZH-tw" still gives "zh-Hant".
    const Case kCases[] = {
        {RuntimePlatform::Android, "zh-TW", "zh-Hant"},   {RuntimePlatform::Android, "zh-HK", "zh-Hant"},
        {RuntimePlatform::Android, "zh-CN", "zh-Hans"},   {RuntimePlatform::Android, "zh", "zh-Hans"},
        {RuntimePlatform::Android, "zh-SG", "zh-Hans"},   {RuntimePlatform::Android, "ZH-tw", "zh-Hant"},
        {RuntimePlatform::Android, "in-ID", "id"},        {RuntimePlatform::Android, "id-ID", "en"},
        {RuntimePlatform::Android, "fr-FR", "en"},        {RuntimePlatform::Android, "PT-br", "pt"},
        {RuntimePlatform::Android, "vi", "vi"},           {RuntimePlatform::IPhonePlayer, "zh-Hant-HK", "zh-Hant"},
        {RuntimePlatform::IPhonePlayer, "zh-Hans-CN", "zh-Hans"}, {RuntimePlatform::IPhonePlayer, "zh", "en"},
        {RuntimePlatform::IPhonePlayer, "id-ID", "id"},   {RuntimePlatform::IPhonePlayer, "in-ID", "en"},
        {RuntimePlatform::WindowsPlayer, "fr-FR", "zh-Hans"}, {RuntimePlatform::WindowsEditor, "en-US", "zh-Hans"},
        {RuntimePlatform::LinuxPlayer, "en-US", ""},
        {RuntimePlatform::Android, "", "en"},             {RuntimePlatform::IPhonePlayer, "", "en"},
        {RuntimePlatform::WindowsPlayer, "", "en"},       {RuntimePlatform::LinuxPlayer, std::nullopt, "en"},
        {RuntimePlatform::Android, std::nullopt, "en"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.answer.value_or("null") + " on platform " + std::to_string(static_cast<int>(c.ePlatform)));
        Platform::Application::SetPlatform(c.ePlatform);
        // The answer is put between quotes without escaping, so a row must not contain a quote or
        // a backslash, or the profile stops being valid JSON.
        const std::string strResult = c.answer ? "\"" + *c.answer + "\"" : "null";
        Profile(R"({"methods": {"GetSystemLanguage": {"args": [], "returns": "string", "result": )" + strResult + "}}}");
        EXPECT_EQ(SDK().GetSystemLanguage(), c.strExpected);
    }
}

TEST_F(SDKBridge, EachOperationCallsItsActivityMethod) {
    using Platform::SdkArg;
    // A row holds the activity's method name, the bridge call that should reach it, and the exact
    // arguments expected there. Bridge methods that return something check it inside fnCall.
    struct Case { const char* strMethod; std::function<void()> fnCall; std::vector<SdkArg> args; };
    // The expected values are what the activity answers with no profile set. Integers are written
    // as int32_t because arguments compare by type as well as by value.
    const Case kCases[] = {
        {"GetDeviceName", [] { EXPECT_EQ(SDK().GetDevice(), "Desktop"); }, {}},
        {"GetDeviceID", [] { EXPECT_EQ(SDK().GetDeviceCode(), "desktop-0000"); }, {}},
        {"GetChannelName", [] { EXPECT_EQ(SDK().GetChannel(), "desktop"); }, {}},
        {"GetSystemVersion", [] { EXPECT_EQ(SDK().GetSystemVersion(), "10.0"); }, {}},
        {"GetPlatformParam1", [] { EXPECT_EQ(SDK().GetGameID(), ""); }, {}},
        {"CheckAndroidOBBFull", [] { EXPECT_TRUE(SDK().CheckAndroidOBBFull()); }, {}},
        {"CopyToClipboard", [] { SDK().CopyToClipboard("code"); }, {"code"}},
        {"UnInitSDK", [] { SDK().UnInitSDK(); }, {}},
        {"SDKLoadConfig", [] { SDK().LoadConfig(); }, {}},
        {"SDKChangeLanguage", [] { SDK().ChangeLanguage("pt"); }, {"pt"}},
        {"SDKLogin", [] { SDK().Login(); }, {}},
        {"SDKConfirmLoginWithType", [] { SDK().ConfirmLoginWithType(1, true); }, {int32_t{1}, true}},
        {"SDKConfirmBindWithType", [] { SDK().ConfirmBindWithType(2, false); }, {int32_t{2}, false}},
        {"SDKGetProductItems", [] { EXPECT_EQ(SDK().GetProductItems(), "[]"); }, {}},
        {"SDKPay", [] { SDK().Pay("p1"); }, {"p1"}},
        {"SDKRequestAgreementSigningStatus", [] { SDK().RequestAgreementSignStatus(); }, {}},
        {"SDKSignAgreementSigning", [] { SDK().SignAgreementSign(); }, {}},
        {"SDKGetAgreementURL", [] { EXPECT_EQ(SDK().GetAgreementURL(3), ""); }, {int32_t{3}}},
        {"SDKRequestServiceURL", [] { SDK().RequestServiceURL(nullptr); }, {}},
        {"SDKGetComplianceState", [] { SDK().GetComplianceState(); }, {}},
        {"SDKRealNameVerification", [] { SDK().RealNameVerification(); }, {}},
        {"SDKLogout", [] { EXPECT_TRUE(SDK().Logout()); }, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strMethod);
        // Without this the calls of earlier rows would stay in the record that the next lines
        // inspect.
        Activity().ClearRecord();
        c.fnCall();
        const auto calls = Activity().CallsTo(c.strMethod);
        // Must be an ASSERT, since the lines after it index the first call.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_FALSE(calls[0].bFailed) << "the signature matches the activity's";
        EXPECT_EQ(calls[0].args, c.args);
    }
}

TEST_F(SDKBridge, LocalFacts) {
    using Platform::RuntimePlatform;
    const std::pair<RuntimePlatform, int> kCodes[] = {{RuntimePlatform::Android, 11}, {RuntimePlatform::IPhonePlayer, 8},
                                                      {RuntimePlatform::WindowsPlayer, 2}, {RuntimePlatform::WindowsEditor, 7}};
    // The code follows the running platform, but GetOS answers "android" on all four. The loop
    // leaves WindowsEditor set for the checks after it.
    for (const auto& [ePlatform, nCode] : kCodes) {
        Platform::Application::SetPlatform(ePlatform);
        EXPECT_EQ(SDK().GetOSPlatform(), nCode);
        EXPECT_EQ(SDK().GetOS(), "android");
    }
    // The device runs "10.0".
    EXPECT_TRUE(SDK().IsNewerSystemVersion("6.0"));
    // An equal version counts as newer, so the test is "at least". The 6.0 check above also rules
    // out comparing as plain text, where "10.0" sorts before "6.0".
    EXPECT_TRUE(SDK().IsNewerSystemVersion("10.0"));
    EXPECT_FALSE(SDK().IsNewerSystemVersion("10.1"));
    EXPECT_FALSE(SDK().IsWhiteList());
    EXPECT_FALSE(SDK().IsReviewPatentVersion());
    EXPECT_FALSE(SDK().IsReviewStoreVersion());
    // This limit is what turns IsReviewStoreVersion from false to true, so the check that expects
    // false has to come before it.
    Engine::VersionManager::Instance().SetVersionLimit("https://u.example", "", "", "1.0.4", "");
    EXPECT_TRUE(SDK().IsReviewStoreVersion()) << "this build is the one under review";
    EXPECT_TRUE(SDK().IsNormalPlatform()) << "the default activity has no platform SDK";
    // Quitting is only noted as a request here, which lets the test go on and read it back.
    SDK().QuitGame();
    EXPECT_TRUE(Platform::Application::IsQuitRequested());
}

TEST_F(SDKBridge, LoginResultCodes) {
    struct Case {
        int nResult;
        const char* strCommand;  // nullptr: no notification
        bool bSignedIn;          // the account afterwards: the new one (true) or ...
        const char* strAccount;  // ... this one
    };
    // Codes 1 and 12 take over the new account. Codes 2 and 11 empty the account, 11 with a
    // different command. Codes 3 and 4 notify the scripts but leave the old account alone, and 5
    // and 0 change nothing and send nothing.
    const Case kCases[] = {
        {1, "CmdSDKLoginResult", true, "A"},   {12, "CmdSDKLoginResult", true, "A"},
        {2, "CmdSDKLoginResult", false, ""},   {3, "CmdSDKLoginResult", false, "old"},
        {4, "CmdSDKLoginResult", false, "old"}, {11, "CmdStartLogin", false, ""},
        {5, nullptr, false, "old"},            {0, nullptr, false, "old"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.nResult);
        // Each row starts from the same signed-in account, so that kept, replaced and emptied can
        // be told apart afterwards.
        SDK().LoginResult(Packed({"1", "old", "old-session", "0"}));
        // Signing in the old account sends a command too; clearing it leaves only what the second
        // reply causes.
        Morvane::Test::LuaUI::Instance().ClearCalls();
        SDK().LoginResult(Packed({std::to_string(c.nResult), "A", "session-A", "2"}));
        const auto& calls = Morvane::Test::LuaUI::Instance().Calls();
        if (c.strCommand == nullptr) {
            EXPECT_TRUE(calls.empty());
        } else {
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].CommandName(), c.strCommand);
            // CmdStartLogin does not carry the result code like the others do, but false and 0.
            if (c.nResult == 11) {
                EXPECT_FALSE(std::get<bool>(calls[0].args.at(1)));
                EXPECT_EQ(IntArg(calls[0], 2), 0);
            } else {
                EXPECT_EQ(IntArg(calls[0], 1), c.nResult);
            }
        }
        EXPECT_EQ(SDK().GetUserUin(), c.strAccount);
        // The session has to move together with the account: new with new, old with old, and empty
        // when the account is empty. strAccount is made a std::string so that text is compared and
        // not pointers.
        EXPECT_EQ(SDK().GetUserSession(), c.bSignedIn ? "session-A" : (std::string(c.strAccount) == "old" ? "old-session" : ""));
        // Rows that do not sign in expect 0, the type given with the old account.
        EXPECT_EQ(SDK().GetUserLoginType(), c.bSignedIn ? 2 : 0);
    }
}

TEST_F(SDKBridge, SignInThroughTheActivityNeverLogsTheSession) {
    // Set up before anything else so that the lines logged during the whole sign-in are captured.
    TestSupport::LogCapture log;
    Profile(R"({"methods": {"SDKLogin": {"args": [], "replies": [
        {"operation": "LoginResult", "items": ["1", "u-77", "s3cr3t-session", "1"], "delay": 2}]}}})");
    // An account must already be present, otherwise the check after Login could not show that it
    // was emptied.
    SDK().LoginResult(Packed({"1", "before", "x", "0"}));
    Morvane::Test::LuaUI::Instance().ClearCalls();
    SDK().Login();
    EXPECT_FALSE(SDK().CheckUserLogin()) << "the account empties before the call";
    // The reply is delayed and is delivered only while frames are pumped, so the check above runs
    // before it can arrive.
    ASSERT_TRUE(PumpUntil([] { return !Commands("CmdSDKLoginResult").empty(); }));
    EXPECT_EQ(SDK().GetUserUin(), "u-77");
    EXPECT_EQ(SDK().GetUserSession(), "s3cr3t-session");
    // Replies that go wrong are logged by name only.
    ASSERT_TRUE(Activity().Post("NoSuchReply", {"1", "u-77", "s3cr3t-session"}));
    // From here replies are addressed to an object that does not exist. Post still returns true,
    // because a wrong receiver shows up at delivery and not when the reply is queued.
    Profile(R"({"replyObject": "Elsewhere"})");
    ASSERT_TRUE(Activity().Post("LoginResult", {"1", "u-78", "s3cr3t-session"}));
    // Waits for both misdirected replies to leave the queue; the log checks below would otherwise
    // run before the errors are written.
    ASSERT_TRUE(PumpUntil([] { return Platform::AndroidActivity::Instance().PendingReplies() == 0; }));
    EXPECT_TRUE(log.Contains("NoSuchReply has no receiver", Platform::ILogSink::Error));
    EXPECT_TRUE(log.Contains("object Elsewhere not found", Platform::ILogSink::Error));
    EXPECT_EQ(SDK().GetUserUin(), "u-77") << "a reply to another object never arrives";
    // Both failed replies carried the session text, so this goes through each captured line and
    // not just the error lines.
    for (const auto& line : log.Lines()) EXPECT_EQ(line.strText.find("s3cr3t"), std::string::npos) << line.strText;
}

TEST_F(SDKBridge, FailedCallsTakeTheirDefaults) {
    TestSupport::LogCapture log;
    // With no activity each call below fails inside, and the bridge answers with false, 0, an
    // empty string or no value. Nothing is thrown to the caller, which is all that can be checked
    // for Pay.
    Profile(R"({"activity": false})");
    EXPECT_FALSE(SDK().CheckAndroidOBBFull());
    EXPECT_EQ(SDK().GetPlatform(), 0);
    // A platform code of 0 means the question failed, and that does not count as a normal
    // platform.
    EXPECT_FALSE(SDK().IsNormalPlatform());
    EXPECT_EQ(SDK().GetDeviceCode(), "");
    EXPECT_FALSE(SDK().LoadDataFile("data/a.txt").has_value());
    EXPECT_FALSE(SDK().Logout());
    SDK().Pay("gem");
    EXPECT_TRUE(log.Contains("CallJava java.lang.NullPointerException", Platform::ILogSink::Error));
    // The platform code is asked again until it is positive, then kept.
    Profile(R"({"methods": {"GetPlatform": {"args": [], "returns": "int", "results": [1001, 9999]}}})");
    EXPECT_EQ(SDK().GetPlatform(), 1001);
    EXPECT_EQ(SDK().GetPlatform(), 1001);
    // The three are the failed GetPlatform, the one made by IsNormalPlatform, and the first
    // successful one. The last call above used the kept 1001. Failed calls are counted as well.
    EXPECT_EQ(Activity().CallsTo("GetPlatform").size(), 3u);
}

TEST_F(SDKBridge, LoadDataFileReadsOnlyInsideThePackage) {
    TestSupport::LogCapture log;
    Profile(R"({"files": {"data/a.txt": "inside"}})");
    const auto bytes = SDK().LoadDataFile("data/a.txt");
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "inside");
    // Paths are refused by their form, not only when they lead outside. "data/../../x" climbs out
    // of the package, but "data//a.txt" and "./data/a.txt" would name the very file that loaded
    // above and are still refused.
    for (const char* pPath : {"../secret", "/etc/passwd", "data/../../x", "data\\a.txt", "", "data//a.txt", "./data/a.txt"}) {
        SCOPED_TRACE(pPath);
        // The successful load above was recorded too, so the record has to be emptied before
        // expecting no LoadFile call.
        Activity().ClearRecord();
        EXPECT_FALSE(SDK().LoadDataFile(pPath).has_value());
        EXPECT_TRUE(Activity().CallsTo("LoadFile").empty()) << "refused before the activity is asked";
    }
    EXPECT_TRUE(log.Contains("LoadDataFile: refused path", Platform::ILogSink::Error));
}

TEST_F(SDKBridge, HandedPathsAndAddressesAreNeverRun) {
    // A script that would leave a mark if anything ran it.
    const std::string strMark = dir.Str() + "/ran";
    const std::string strScript = dir.Write("big.sh", "#!/bin/sh\ntouch '" + strMark + "'\n");
    // The script must be executable, or a missing mark could come from the file mode instead of
    // from the bridge leaving it alone.
    ASSERT_EQ(chmod(strScript.c_str(), 0755), 0);
    SDK().ExecuteBigPackage(strScript);
    SDK().JumpToAppStore("file://" + strScript);
    // If this text ever passed through a shell, the substitution would create the mark.
    SDK().CopyToClipboard("$(touch " + strMark + ")");
    // Waits until the frame count has reached five, so that a run put off to a later frame would
    // have left its mark too.
    ASSERT_TRUE(PumpUntil([] { return Platform::Time::frameCount() >= 5; }));
    EXPECT_FALSE(std::filesystem::exists(strMark));
    EXPECT_TRUE(Platform::Application::OpenedURLs().empty());
    ASSERT_EQ(Activity().CallsTo("ExecuteBigPackage").size(), 1u);
    // The path reaches the activity unchanged, as plain data.
    EXPECT_EQ(Activity().CallsTo("ExecuteBigPackage")[0].args, std::vector<Platform::SdkArg>{strScript});
    EXPECT_EQ(Activity().CallsTo("JumpToAppStore").size(), 1u);
}

TEST_F(SDKBridge, InsideLoginOnlyWhenTheTestSettingAllowsIt) {
    TestSupport::LogCapture log;
    EXPECT_FALSE(SDK().LoginWithInside("anyone"));
    EXPECT_FALSE(SDK().CheckUserLogin());
    EXPECT_TRUE(log.Contains("LoginWithInside refused", Platform::ILogSink::Error));
    SDKSettings settings;
    settings.bAllowInsideLogin = true;
    SDKInterface::SetSettings(settings);
    // A normal sign-in first leaves a session behind, so the empty session below shows that the
    // inside login replaced it.
    SDK().LoginResult(Packed({"1", "u", "s", "0"}));
    EXPECT_TRUE(SDK().LoginWithInside("tester"));
    EXPECT_EQ(SDK().GetUserUin(), "tester");
    EXPECT_EQ(SDK().GetUserSession(), "");
}

TEST_F(SDKBridge, TypedLoginAndBindingHandlersAreUsedOnce) {
    // One shape serves both handlers, with the two flags of the success handler stored as "1" or
    // "0". The type starts at -1 to show that no handler has run.
    struct Seen { int nType = -1; std::string a, b, c; int nCalls = 0; };
    for (const bool bBind : {false, true}) {
        SCOPED_TRACE(bBind ? "binding" : "typed login");
        Seen ok, fail;
        // The new value is built before it is assigned, so ok.nCalls + 1 still reads the old count
        // and the calls add up.
        auto onOk = [&ok](int32_t n, bool b1, bool b2, const std::string& s) { ok = {n, b1 ? "1" : "0", b2 ? "1" : "0", s, ok.nCalls + 1}; };
        auto onFail = [&fail](int32_t n, const std::string& s1, const std::string& s2, const std::string& s3) {
            fail = {n, s1, s2, s3, fail.nCalls + 1};
        };
        // The same steps run for login and for binding; only the reply method differs.
        auto Reply = [&](const std::vector<std::string>& items) {
            if (bBind) SDK().BindWithTypeResult(Packed(items));
            else SDK().LoginWithTypeResult(Packed(items));
        };
        if (bBind) SDK().BindWithType(SDKInterface::LOGIN_TYPE_TARVIKPASSPORT, onOk, onFail);
        else SDK().LoginWithType(SDKInterface::LOGIN_TYPE_TARVIKPASSPORT, onOk, onFail);
        EXPECT_EQ(Activity().CallsTo(bBind ? "SDKBindWithType" : "SDKLoginWithType").back().args,
                  std::vector<Platform::SdkArg>{int32_t{2}});
        // The items are the result code, two flags and a text. The type is not among them, so the
        // 2 that the handler receives is the one remembered from the request.
        Reply({"1", "1", "0", "info"});
        EXPECT_EQ(ok.nCalls, 1);
        EXPECT_EQ(ok.nType, 2);
        EXPECT_EQ(ok.a + ok.b + ok.c, "10info");
        Reply({"1", "1", "1", "again"});
        EXPECT_EQ(ok.nCalls, 1) << "the success handler was dropped";
        // Another result code goes to the failure handler, which the earlier success left in
        // place. It is used once as well: the last reply below finds no handler.
        Reply({"2", "code", "msg", "x"});
        EXPECT_EQ(fail.nCalls, 1) << "the failure handler stayed";
        EXPECT_EQ(fail.a + fail.b + fail.c, "codemsgx");
        Reply({"2", "", "", ""});
        EXPECT_EQ(fail.nCalls, 1);
    }
}

TEST_F(SDKBridge, ServiceAddressAndTranslationHandlers) {
    SDK().ServiceURLResult(Packed({"1", "https://help"}));  // no handler: nothing
    std::vector<std::string> lstURLs;
    SDK().RequestServiceURL([&](const std::string& s) { lstURLs.push_back(s); });
    SDK().ServiceURLResult(Packed({"1", "https://help"}));
    // The handler was used up by the reply before, so this address goes nowhere.
    SDK().ServiceURLResult(Packed({"1", "https://again"}));
    SDK().RequestServiceURL([&](const std::string& s) { lstURLs.push_back(s); });
    // A result other than success still calls the handler, but with an empty string in place of
    // the address. This gives the second entry expected below.
    SDK().ServiceURLResult(Packed({"2", "https://ignored"}));
    EXPECT_EQ(lstURLs, (std::vector<std::string>{"https://help", ""}));

    struct T { int nId, nError; std::string strText; };
    std::vector<T> lstTranslations;
    SDK().TranslateTextResult(Packed({"1", "7", "hola"}));  // no handler yet
    // Unlike the service address handler, this one stays registered and serves both replies that
    // follow.
    SDK().RegisterActionWithTranslateText([&](int32_t n, int32_t e, const std::string& s) { lstTranslations.push_back({n, e, s}); });
    SDK().TranslateText(7, "hello", "es");
    // The number 7 is passed to the activity as the text "7", and the handler gets it back as a
    // number.
    EXPECT_EQ(Activity().CallsTo("SDKTranslateText").back().args, (std::vector<Platform::SdkArg>{"7", "hello", "es"}));
    ASSERT_TRUE(PumpUntil([&] { return !lstTranslations.empty(); }));  // the default activity fails it with code 1
    SDK().TranslateTextResult(Packed({"1", "8", "hola"}));
    ASSERT_EQ(lstTranslations.size(), 2u);
    EXPECT_EQ(lstTranslations[0].nId, 7);
    EXPECT_EQ(lstTranslations[0].nError, 1);
    EXPECT_EQ(lstTranslations[0].strText, "");
    EXPECT_EQ(lstTranslations[1].nId, 8);
    // The reply's code 1 means success and reaches the handler as error 0, whereas a failure hands
    // over its error code and an empty text.
    EXPECT_EQ(lstTranslations[1].nError, 0);
    EXPECT_EQ(lstTranslations[1].strText, "hola");
}

TEST_F(SDKBridge, RepliesReachTheInterface) {
    // The activity replaces "$0" with the first argument of the call, so the reply names the
    // product that was asked for, "gem_60".
    Profile(R"({"methods": {"SDKPay": {"args": ["string"], "replies": [
        {"operation": "PayResult", "items": ["1", "$0", "u-1"], "delay": 1}]}}})");
    SDK().Pay("gem_60");
    SDK().AgreementSignResult(Packed({"1", "Title", "Message", "Agree", "info"}));
    // Only code 1 is passed on to the scripts, so of these two replies one command results.
    SDK().SyncUserBindInfo(Packed({"2", "not passed on"}));
    SDK().SyncUserBindInfo(Packed({"1", "bound"}));
    SDK().SyncComplianceState(Packed({"3", "minor"}));
    SDK().InitNotchFitModeResult(Packed({"1", "88", "24"}));
    // The replies above were handed over directly; only the payment comes from the activity and
    // needs frames to arrive.
    ASSERT_TRUE(PumpUntil([] { return !Commands("CmdPayResult").empty(); }));
    const auto pay = Commands("CmdPayResult")[0];
    EXPECT_EQ(IntArg(pay, 1), 1);
    EXPECT_EQ(TextArg(pay, 2), "gem_60");
    EXPECT_EQ(TextArg(pay, 3), "u-1");
    const auto agree = Commands("CmdAgreementSignResult");
    ASSERT_EQ(agree.size(), 1u);
    // Six arguments are the command name and the five items of the reply, which puts "info" at
    // index 5.
    EXPECT_EQ(agree[0].args.size(), 6u);
    EXPECT_EQ(TextArg(agree[0], 5), "info");
    ASSERT_EQ(Commands("CmdSDKSyncUserBindInfo").size(), 1u);
    EXPECT_EQ(TextArg(Commands("CmdSDKSyncUserBindInfo")[0], 1), "bound");
    ASSERT_EQ(Commands("CmdSDKSyncComplianceState").size(), 1u);
    EXPECT_EQ(IntArg(Commands("CmdSDKSyncComplianceState")[0], 1), 3);
    EXPECT_TRUE(SDK().NotchFit());
    EXPECT_EQ(SDK().NotchFitWitdh(), 88);
    EXPECT_EQ(SDK().NotchFitHeight(), 24);
}

TEST_F(SDKBridge, LogoutClearsTheAccountOnlyWhenTheActivityAgrees) {
    SDK().LoginResult(Packed({"1", "u", "s", "1"}));
    // The activity refuses, so Logout returns false and the account has to stay as it was.
    Profile(R"({"methods": {"SDKLogout": {"args": [], "returns": "bool", "result": false}}})");
    EXPECT_FALSE(SDK().Logout());
    EXPECT_TRUE(SDK().CheckUserLogin());
    // This reply empties the account by itself, whatever the earlier call to Logout returned.
    SDK().LogoutSuccess("");
    EXPECT_FALSE(SDK().CheckUserLogin());
    EXPECT_EQ(SDK().GetUserLoginType(), 1) << "the login type stays";
}

TEST_F(SDKBridge, RepliesAfterTheBridgeIsGoneAreDropped) {
    Profile(R"({"methods": {"SDKPay": {"args": ["string"], "replies": [
        {"operation": "PayResult", "items": ["1", "late", ""], "delay": 3}]}}})");
    SDK().Pay("gem");
    // Destroying the object must also take its reply handler off the activity while the payment
    // reply is still waiting.
    Platform::SceneObject::DestroyImmediate(SDK().gameObject());
    EXPECT_FALSE(Activity().HasReplyHandler());
    // Four ticks outlast the reply's delay of 3, so it falls due with nobody to receive it.
    for (int i = 0; i < 4; ++i) Activity().Tick();
    EXPECT_TRUE(Commands("CmdPayResult").empty());
    ASSERT_FALSE(Activity().Replies().empty());
    // The reply remains in the activity's list, marked as not delivered.
    EXPECT_FALSE(Activity().Replies().back().bDelivered);
}

TEST_F(SDKBridge, UnpackerTakesThePackageAndRefusesNulPaths) {
    const std::string strZip = dir.Str() + "/p.zip";
    ASSERT_TRUE(TestSupport::WriteArchive(strZip, TestSupport::ArchiveFormat::Zip, {{"Update.ver", "1.0,2"}, {"a/b.txt", "b"}}));
    EXPECT_EQ(SDK().TOOLUnCompress(strZip, dir.Str() + "/out"), 2);
    EXPECT_EQ(dir.Read("out/a/b.txt"), "b");
    // The explicit length keeps the NUL and the x after it. Cut at the NUL, the path would name
    // the valid archive and unpack normally, so the error shows that the whole string is examined.
    EXPECT_EQ(SDK().TOOLUnCompress(strZip + std::string("\0x", 2), dir.Str() + "/out2"), VEXA_ERR_ARGUMENT);
    // The refusal comes before the target directory is made.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "out2"));
}

TEST_F(SDKBridge, HttpPostSendsTheMembersAsFormFields) {
    TestSupport::UpdateServer server(dir.Str());
    ASSERT_TRUE(server.Ok());
    TestSupport::LogCapture log;
    // The optional tells an empty answer apart from no answer yet.
    std::optional<std::string> body;
    int nFail = 0;
    SDK().HttpPost(server.Base() + "/echo", R"({"s": "a b", "n": 12, "f": 1.5, "t": true, "o": {"k": [1]}, "z": null})",
                   [&](const std::string& s) { body = s; }, [&] { ++nFail; });
    ASSERT_TRUE(PumpUntilReal([&] { return body.has_value() || nFail > 0; }));
    ASSERT_TRUE(body.has_value());
    // Fields are sorted by name and the null member z is left out. A space becomes %20, true
    // becomes "True", and the nested object is sent as compact JSON, {"k":[1]}, with its
    // punctuation percent-encoded.
    EXPECT_EQ(*body, "f=1.5&n=12&o=%7B%22k%22%3A%5B1%5D%7D&s=a%20b&t=True");
    EXPECT_TRUE(log.Contains("HttpPost Error", Platform::ILogSink::Error));
    // The text must be a JSON object, since its members become the fields. An array is refused by
    // an exception from the call itself, not through the failure handler.
    EXPECT_THROW(SDK().HttpPost(server.Base() + "/echo", "[1]", nullptr, nullptr), std::invalid_argument);
}

}  // namespace
