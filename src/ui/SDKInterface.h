#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "resources/IUpdatePlatform.h"
#include "platform/engine/Component.h"
#include "platform/sdk/AndroidActivity.h"
#include "ui/SDKConfig.h"

namespace Engine { class LocalDataManager; }
namespace Platform::Lua { class LuaState; }

// Settings of the bridge, set by the program or a test before the SDK starts.
struct SDKSettings {
    // Developer key handed to the install-attribution SDK (a build setting, see src/ui). Empty:
    // attribution is off and no attribution call is made.
    std::string strAttributionDevKey;
    // Tests only: LoginWithInside signs in with a caller-given account and no check at all.
    bool bAllowInsideLogin = false;
    SDKSettings();
};

// The one bridge between the client and the platform SDK in the current Android activity.
// The client calls activity methods by name (CallJava); the activity answers later with a
// message to the persistent scene object "SDKInterface": one reply operation and one packed
// text, delivered by the activity on a later frame (this component's Update drives it). What
// the interface shows reaches Lua through UIHelper notifications. A call that fails (no
// activity, no such method, a failure inside it) is logged as "CallJava " and its message and
// answers false, 0, null or nothing. The SDK configuration and launch notices are in
// SDKInterfaceConfig.cpp, the install-attribution events in SDKInterfaceAttribution.cpp.
// Nothing here logs a reply's text: a sign-in reply carries the session.
// Main thread only.
class SDKInterface : public Platform::Component, public Engine::IUpdatePlatform {
public:
    using LoginAction = std::function<void(int32_t nType, bool b1, bool b2, const std::string& str)>;
    using LoginFailAction = std::function<void(int32_t nType, const std::string& s1, const std::string& s2, const std::string& s3)>;
    using TranslateAction = std::function<void(int32_t nId, int32_t nError, const std::string& strText)>;
    using TextAction = std::function<void(const std::string& str)>;
    using FailAction = std::function<void()>;
    // A local date and time: 100-nanosecond ticks since the start of year 1, local time.
    using DateTime = int64_t;
    static constexpr int64_t TICKS_PER_SECOND = 10000000;
    static constexpr int64_t TICKS_PER_DAY = 864000000000;

    static constexpr const char* OBJECT_NAME = "SDKInterface";  // the activity addresses replies to it
    static constexpr int32_t PLATFORM_CODE_GENERAL = 9999;      // no platform SDK present
    static constexpr int32_t PLATFORM_CODE_TARVIK = 1001;
    static constexpr int32_t LOGIN_RESULT_SUCCESS = 1, LOGIN_RESULT_FAIL = 2, LOGIN_RESULT_CANCEL = 3, LOGIN_RESULT_LOGINING = 4;
    static constexpr int32_t LOGIN_RESULT_CHECKRELOGIN = 11, LOGIN_RESULT_SUCCESS_BY_CHANGE = 12;
    static constexpr int32_t PAY_RESULT_SUCCESS = 1, PAY_RESULT_FAIL = 2, PAY_RESULT_CANCEL = 3, PAY_RESULT_DOING = 4,
                             PAY_RESULT_FAIL_CHECK = 5;
    static constexpr int32_t OPT_RESULT_SUCCESS = 1, OPT_RESULT_FAIL = 2;
    static constexpr int32_t LOGIN_TYPE_NORMAL = 0, LOGIN_TYPE_DEVICE = 1, LOGIN_TYPE_TARVIKPASSPORT = 2;
    static constexpr const char* C_TIMEZONE = "-5:00";  // UTC offset of the configuration's times

    // The bridge, made on first use on a new persistent scene object named OBJECT_NAME.
    static SDKInterface& Instance();
    static void SetSettings(const SDKSettings& settings);
    static const SDKSettings& Settings();

    // -- calling the activity --
    void CallJava(const std::string& methodName, const std::vector<Platform::SdkArg>& parms = {});
    // T: bool, int32_t, std::optional<std::string> (nullopt: null), std::optional<std::vector<uint8_t>>.
    template <class T>
    T CallJavaWithReturn(const std::string& methodName, const std::vector<Platform::SdkArg>& parms = {});

    // -- device and platform --
    int32_t GetPlatform();  // asked until the activity gives a positive code, then kept
    bool IsNormalPlatform() override { return GetPlatform() == PLATFORM_CODE_GENERAL; }
    std::string GetDevice();
    std::string GetDeviceCode();
    std::string GetChannel();
    std::string GetSystemVersion();
    std::string GetSystemLanguage();  // one of the client's language codes; "en" when the device says nothing
    std::string GetGameID();
    bool CheckAndroidOBBFull();       // false when the call fails: the launch waits for DownloadOBBResult
    void CopyToClipboard(const std::string& input);
    void JumpToAppStore(const std::string& url);
    void ExecuteBigPackage(const std::string& strPath);  // handed to the activity, never run here
    std::string GetOS() const { return "android"; }
    int32_t GetOSPlatform() const;    // the engine's runtime-platform code
    bool IsNewerSystemVersion(const std::string& strBaseVersion);  // the device runs at least that version
    bool IsWhiteList() const { return false; }
    bool IsReviewPatentVersion() const { return false; }
    bool IsReviewStoreVersion() const;  // this application version is the one under store review
    // A file of the application package by its relative path; nullopt when the path is not a
    // safe relative one (refused before the activity is asked) or the call fails.
    std::optional<std::vector<uint8_t>> LoadDataFile(const std::string& strPath);
    // The native unpacker on an update package: its file count, or a negative code.
    int32_t TOOLUnCompress(const std::string& strSrcFile, const std::string& strDestDire) override;
    void QuitGame();
    void LogSDK(const std::string& strLog) { (void)strLog; }

    // -- SDK start, configuration and launch notices (SDKInterfaceConfig.cpp) --
    // First call: the activity's "InitSDK" and the attribution start; its reply ends in event
    // 101. A repeated call (no language change since) makes no call and applies the stored
    // configuration again, which also ends in 101.
    void InitSDK();
    void UnInitSDK();
    void LoadConfig();  // the activity's "SDKLoadConfig"; its reply ends in event 101
    void ChangeLanguage(const std::string& strLanguage);  // the next InitSDK asks the activity again
    bool IsInitSDK() const { return m_bInitSDK; }
    // The completion step after 0.1 s of game time: server time, configuration, version limits,
    // event 101. A text that is not a JSON object runs the failure step instead.
    void InitSDKSuccess(const std::string& strJson, int32_t nServerTime);
    void InitSDKFail();  // error line, empty version limits and configuration, event 101
    DateTime GetSDKServerTime() const;  // local now, corrected by the configuration's server time
    // The configuration time with C_TIMEZONE appended, as local time; on failure the server
    // time and false.
    bool ParseSDKTime(const std::string& strTime, DateTime& result) const;
    bool IsNeedSDKMaintain() const;  // maintenance on and the server time inside its window
    bool IsNeedSDKLoginBox() const;  // login notice on and the server time inside its window
    const std::string& ConfigJson() const { return m_strConfigJson; }
    const SDKNotices& Notices() const { return m_notices; }
    bool IsMaintain() const { return m_notices.bMaintain; }
    const std::string& MaintainContent() const { return m_notices.strMaintainContent; }
    const std::string& MaintainStartAt() const { return m_notices.strMaintainStartAt; }
    const std::string& MaintainEndAt() const { return m_notices.strMaintainEndAt; }
    const std::string& MaintainURL() const { return m_notices.strMaintainURL; }
    bool IsLoginBox() const { return m_notices.bLoginBox; }
    const std::string& LoginBoxContent() const { return m_notices.strLoginBoxContent; }
    const std::string& LoginBoxStartAt() const { return m_notices.strLoginBoxStartAt; }
    const std::string& LoginBoxEndAt() const { return m_notices.strLoginBoxEndAt; }
    int32_t UpdateAwardAmonut() const { return m_notices.nUpdateAwardAmonut; }
    const std::string& UpdateContent() const { return m_notices.strUpdateContent; }
    const std::string& ForceUpdateContent() const { return m_notices.strForceUpdateContent; }
    bool NotchFit() const { return m_bNotchFit; }
    int32_t NotchFitWitdh() const { return m_nNotchFitWitdh; }
    int32_t NotchFitHeight() const { return m_nNotchFitHeight; }

    // -- sign-in and accounts --
    void Login();  // empties the account first; reply LoginResult
    void LoginWithType(int32_t nType, LoginAction actionSuccess, LoginFailAction actionFail);
    void ConfirmLoginWithType(int32_t nType, bool bConfirm);
    void BindWithType(int32_t nType, LoginAction actionSuccess, LoginFailAction actionFail);
    void ConfirmBindWithType(int32_t nType, bool bConfirm);
    bool Logout();  // true (the activity agreed) also clears the login state
    // Sign-in without the SDK; refused (logged, false) unless SDKSettings::bAllowInsideLogin.
    bool LoginWithInside(const std::string& strUserID);
    void ClearLoginState();  // account id and session; the login type stays
    void ClearData() { ClearLoginState(); }
    void ReLoginGame() { ClearLoginState(); }
    const std::string& GetUserUin() const { return m_strUIN; }
    const std::string& GetUserSession() const { return m_strSession; }
    int32_t GetUserLoginType() const { return m_nLoginType; }
    bool CheckUserLogin() const { return !m_strUIN.empty(); }

    // -- store and services --
    std::string GetProductItems();
    void Pay(const std::string& strProductID);  // reply PayResult
    void RequestAgreementSignStatus();
    void SignAgreementSign();
    std::string GetAgreementURL(int32_t nType);
    void RequestServiceURL(TextAction action);  // reply ServiceURLResult
    void TranslateText(int32_t id, const std::string& text, const std::string& language);
    void RegisterActionWithTranslateText(TranslateAction action) { m_actionWithTranslateText = std::move(action); }
    void GetComplianceState();
    void RealNameVerification();
    // Form POST for Lua: each member of the JSON object becomes a field (texts as they are,
    // numbers in decimal, flags True/False, objects and arrays as JSON text; null members are
    // skipped with an error line). Throws std::invalid_argument (a Lua error for the script)
    // when the text is not a JSON object. The request runs as a routine on this object.
    void HttpPost(const std::string& strUrl, const std::string& strFormFields, TextAction actionSuccess, FailAction actionFail);

    // -- replies (the activity's messages to OBJECT_NAME; each takes one packed text) --
    // Reply text: two-digit count, then per item a four-digit length and the item; lengths in
    // UTF-16 units. Lenient: what does not fit ends the list, the rest is ignored.
    static std::vector<std::string> UnPackageParam(std::string_view strParam);
    // The reply operation of that name; false (logged) when there is none.
    bool OnReply(const std::string& strOperation, const std::string& strParam);
    using Reply = void (SDKInterface::*)(const std::string&);
    struct NamedReply { const char* szName; Reply fnReply; };
    // Every reply but LogSDK, which only the activity sends: the ones scripts may send too.
    static std::span<const NamedReply> SharedReplies();
    void DownloadOBBResult(const std::string& strParam);
    void InitSDKResult(const std::string& strParam);
    void LoadConfigResult(const std::string& strParam);
    void InitNotchFitModeResult(const std::string& strParam);
    void LoginResult(const std::string& strParam);
    void LoginWithTypeResult(const std::string& strParam);
    void BindWithTypeResult(const std::string& strParam);
    void PayResult(const std::string& strParam);
    void AgreementSignResult(const std::string& strParam);
    void ServiceURLResult(const std::string& strParam);
    void TranslateTextResult(const std::string& strParam);
    void SyncUserBindInfo(const std::string& strParam);
    void SyncComplianceState(const std::string& strParam);
    void LogoutSuccess(const std::string& strParam);

    // -- install attribution (SDKInterfaceAttribution.cpp) --
    void InitAttribution();
    bool NoAttribution();  // no platform SDK, or no developer key
    void AttributionTrack(const std::string& eventName, const std::vector<std::string>& eventValues);
    void AttributionTrackIfNot(const std::string& eventName);  // once per device
    void OnAttributionTrackLaunch();  // before the sign-in notification
    void OnAttributionTrackLogin();   // after it

    // -- wall clock (local time is what the notices and the attribution days are about) --
    struct WallClock {
        std::function<int64_t()> fnUnixMilliseconds;                     // now
        std::function<int32_t(int64_t nUnixSeconds)> fnUtcOffsetSeconds;  // the local zone's offset at that moment
    };
    static WallClock SystemClock();
    void SetWallClock(WallClock clock) { m_clock = std::move(clock); }
    int64_t NowUnixSeconds() const;
    DateTime LocalDateTime(int64_t nUnixMilliseconds) const;
    DateTime Now() const;

    // Morvane.UI.SDKInterface: the operations and properties (as getter functions) open to the
    // scripts, and the result and platform constants as numbers (SDKInterfaceLua.cpp).
    static void Export(Platform::Lua::LuaState& state);

    // -- tests --
    // The bridge goes (a fresh one on next use), and the activity and the attribution recorder
    // start over as on a new device. Settings are kept.
    static void ResetForTest();

    const char* TypeName() const override { return "SDKInterface"; }

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    static constexpr const char* ATTRIBUTION_CALLBACK_OBJECT = "AttributionCallback";  // the attribution SDK's own object

    // False when the call failed (already logged).
    bool CallJavaOk(const std::string& methodName, const std::vector<Platform::SdkArg>& parms = {});
    static void LogCallFailure(const std::exception& e);
    void OnConfigReply(const std::string& strParam);  // InitSDKResult and LoadConfigResult
    void OnInitSDKSuccess(const std::string& strJson, int32_t nServerTime);  // starts CompletionStep
    static Platform::Routine CompletionStep(std::weak_ptr<Platform::Component> wpSelf, std::string strJson, int32_t nServerTime);
    void FinishInitSDK(const std::string& strJson, int32_t nServerTime);     // the step after its wait
    // A start or reload whose call failed gets no reply: the failure step runs a frame later,
    // so that the launch still sees event 101, and never inside the caller's own call.
    void FailLater();
    static Platform::Routine FailStep(std::weak_ptr<Platform::Component> wpSelf);
    void Track(const std::string& eventName);  // one event with ("userid", account id)
    // A tick setting as a number; absent or not a number: nDefault is stored (saved at once).
    static int64_t ReadTicks(Engine::LocalDataManager& store, const std::string& strKey, int64_t nDefault);

    // -- state (fields of the bridge) --
    bool m_bInitSDK = false;          // the activity's initialisation has been requested
    std::string m_strConfigJson;      // last non-empty configuration text
    int32_t m_nPlatformCode = 0;      // 0 until the activity gave a positive code
    std::string m_strUIN;             // signed-in account id
    std::string m_strSession;         // session of the sign-in; never logged
    int32_t m_nLoginType = 0;
    int32_t m_nRecvServerTime = 0;    // Unix seconds from the configuration; 0: none
    int32_t m_nRecvLocalTime = 0;     // local Unix seconds when it arrived
    SDKNotices m_notices;
    int32_t m_nLoginWithType = 0;
    LoginAction m_actionLoginWithTypeSuccess;
    LoginFailAction m_actionLoginWithTypeFail;
    int32_t m_nBindWithType = 0;
    LoginAction m_actionBindWithTypeSuccess;
    LoginFailAction m_actionBindWithTypeFail;
    TranslateAction m_actionWithTranslateText;  // stays until replaced
    TextAction m_actionWithServiceURL;          // dropped after its reply
    bool m_bNotchFit = false;
    int32_t m_nNotchFitWitdh = 0;
    int32_t m_nNotchFitHeight = 0;

    Platform::AndroidActivity::ReplyHandle m_replyHandle;  // clears the activity's handler when we go
    WallClock m_clock = SystemClock();
};

template <> bool SDKInterface::CallJavaWithReturn<bool>(const std::string&, const std::vector<Platform::SdkArg>&);
template <> int32_t SDKInterface::CallJavaWithReturn<int32_t>(const std::string&, const std::vector<Platform::SdkArg>&);
template <> std::optional<std::string> SDKInterface::CallJavaWithReturn<std::optional<std::string>>(
    const std::string&, const std::vector<Platform::SdkArg>&);
template <> std::optional<std::vector<uint8_t>> SDKInterface::CallJavaWithReturn<std::optional<std::vector<uint8_t>>>(
    const std::string&, const std::vector<Platform::SdkArg>&);
