/*
 * Connects the game to the activity: calls go out by method name, and many answers arrive later as
 * named replies. Update ticks the activity, the handler set in Awake checks the addressee, and
 * OnReply finds the receiver in a table. The receiver unpacks the text and passes the result to a
 * stored callback, UIHelper or the launcher. A call that throws is logged and reads as false, 0 or
 * no value, so callers need no try blocks of their own. Account, session and pending callbacks
 * live in the one component that Instance makes on demand.
 */
#include "ui/SDKInterface.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <map>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "core/ILauncher.h"
#include "util/EngineLogger.h"
#include "platform/engine/Application.h"
#include "platform/engine/SceneObject.h"
#include "platform/sdk/AttributionSdk.h"
#include "platform/sdk/PackedParam.h"
#include "platform/vexa/Vexa.h"
#include "resources/VersionManager.h"
#include "ui/UIHelper.h"
#include "util/PathUtil.h"
#include "util/Utils.h"

#ifndef MORVANE_ATTRIBUTION_DEV_KEY
#define MORVANE_ATTRIBUTION_DEV_KEY ""
#endif

using Platform::AndroidActivity;
using Platform::SdkArg;
using Morvane::UI::UIHelper;
using Util::Utils;

namespace {

std::weak_ptr<Platform::Component> g_wpSDK;  // the bridge's component; its scene object owns it
// Kept outside the component, so the settings outlast a bridge that is destroyed and made again.
SDKSettings g_settings;

bool EqualsNoCase(std::string_view a, std::string_view b) {
    // The lengths are compared first because std::equal reads as many characters of b as a has.
    // The casts matter: std::tolower is undefined for negative char values, which bytes outside
    // ASCII can be.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Unix time of the .NET-style tick origin (0001-01-01), in ticks.
constexpr int64_t kUnixEpochTicks = 621355968000000000;

// Rounds down where plain division rounds toward zero: -1 by 1000 gives -1, not 0. Moments before
// 1970 therefore fall into the right second.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0); }

}  // namespace

SDKSettings::SDKSettings() : strAttributionDevKey(MORVANE_ATTRIBUTION_DEV_KEY) {}

// ---------------------------------------------------------------------------------------------
SDKInterface& SDKInterface::Instance() {
    // A destroyed bridge counts as none, and the new one starts without the old login state or
    // callbacks. The cast holds because g_wpSDK is only ever set from an SDKInterface.
    if (auto pSelf = g_wpSDK.lock(); pSelf && !pSelf->IsDestroyed()) return static_cast<SDKInterface&>(*pSelf);
    Platform::SceneObject* pObject = Platform::SceneObject::Create(OBJECT_NAME);
    // The object survives scene changes, and with it the sign-in state and the callbacks that
    // still wait for a reply.
    Platform::SceneObject::DontDestroyOnLoad(pObject);
    SDKInterface* pSDK = pObject->AddComponent<SDKInterface>();
    g_wpSDK = pSDK->Weak();
    return *pSDK;
}

void SDKInterface::SetSettings(const SDKSettings& settings) { g_settings = settings; }
const SDKSettings& SDKInterface::Settings() { return g_settings; }

void SDKInterface::ResetForTest() {
    // The object is destroyed while the weak pointer can still reach it; the next Instance() call
    // then builds a new bridge. Settings made through SetSettings are left as they are.
    if (auto pSelf = g_wpSDK.lock(); pSelf && pSelf->gameObject()) Platform::SceneObject::DestroyImmediate(pSelf->gameObject());
    g_wpSDK.reset();
    AndroidActivity::Instance().ResetForTest();
    Platform::AttributionSdk::Instance().ResetForTest();
}

void SDKInterface::Awake() {
    // The handler is held by the activity's singleton and may be called after this component is
    // gone, so it must not capture a plain this.
    std::weak_ptr<Platform::Component> wpSelf = Weak();
    m_replyHandle = AndroidActivity::Instance().SetReplyHandler([wpSelf](const Platform::SdkReply& reply) {
        auto pSelf = wpSelf.lock();
        if (!pSelf || pSelf->IsDestroyed()) return;
        auto* pSDK = static_cast<SDKInterface*>(pSelf.get());
        // The engine finds the addressee by name: a reply to any other object never reaches us.
        if (reply.strObject != pSDK->name()) {
            MLOG_ERROR_FMT("SendMessage: object {0} not found, reply {1} dropped", reply.strObject, reply.strOperation);
            return;
        }
        pSDK->OnReply(reply.strOperation, reply.strPacked);
    });
}

// The activity's replies reach the main thread once per frame, here.
void SDKInterface::Update() {
    // Receivers run inside this Tick, and so do the callbacks they invoke. Work done in a callback
    // delays the frame.
    if (m_replyHandle.IsActive()) AndroidActivity::Instance().Tick();
}

void SDKInterface::OnDestroy() { m_replyHandle.Reset(); }

// -- calling the activity -----------------------------------------------------------------------

void SDKInterface::LogCallFailure(const std::exception& e) { MLOG_ERROR(std::string("CallJava ") + e.what()); }

// True says only that the call did not throw. An operation that answers by reply reports its
// outcome later, through OnReply.
bool SDKInterface::CallJavaOk(const std::string& methodName, const std::vector<SdkArg>& parms) {
    try {
        AndroidActivity::Instance().Call(methodName, parms);
        return true;
    } catch (const std::exception& e) {
        LogCallFailure(e);
        return false;
    }
}

void SDKInterface::CallJava(const std::string& methodName, const std::vector<SdkArg>& parms) { CallJavaOk(methodName, parms); }

// A call that throws reads as false, so the caller cannot tell it from a plain "no" of the
// activity.
template <>
bool SDKInterface::CallJavaWithReturn<bool>(const std::string& methodName, const std::vector<SdkArg>& parms) {
    try {
        return AndroidActivity::Instance().CallBool(methodName, parms);
    } catch (const std::exception& e) {
        LogCallFailure(e);
        return false;
    }
}

// 0 stands for a failed call, which is why GetPlatform keeps positive codes only.
template <>
int32_t SDKInterface::CallJavaWithReturn<int32_t>(const std::string& methodName, const std::vector<SdkArg>& parms) {
    try {
        return AndroidActivity::Instance().CallInt(methodName, parms);
    } catch (const std::exception& e) {
        LogCallFailure(e);
        return 0;
    }
}

// nullopt marks a call that threw. The text getters below turn it into an empty string, so their
// callers do not see the difference.
template <>
std::optional<std::string> SDKInterface::CallJavaWithReturn<std::optional<std::string>>(const std::string& methodName,
                                                                                      const std::vector<SdkArg>& parms) {
    try {
        return AndroidActivity::Instance().CallString(methodName, parms);
    } catch (const std::exception& e) {
        LogCallFailure(e);
        return std::nullopt;
    }
}

// The optional keeps a failed call apart from a file with no bytes.
template <>
std::optional<std::vector<uint8_t>> SDKInterface::CallJavaWithReturn<std::optional<std::vector<uint8_t>>>(
    const std::string& methodName, const std::vector<SdkArg>& parms) {
    try {
        return AndroidActivity::Instance().CallBytes(methodName, parms);
    } catch (const std::exception& e) {
        LogCallFailure(e);
        return std::nullopt;
    }
}

// -- device and platform ------------------------------------------------------------------------

int32_t SDKInterface::GetPlatform() {
    // Only a positive code is remembered. Zero or a negative code is returned but not stored, so
    // the next call asks the activity again.
    if (m_nPlatformCode > 0) return m_nPlatformCode;
    const int32_t nCode = CallJavaWithReturn<int32_t>("GetPlatform");
    if (nCode > 0) m_nPlatformCode = nCode;
    return nCode;
}

std::string SDKInterface::GetDevice() { return CallJavaWithReturn<std::optional<std::string>>("GetDeviceName").value_or(""); }
std::string SDKInterface::GetDeviceCode() { return CallJavaWithReturn<std::optional<std::string>>("GetDeviceID").value_or(""); }
std::string SDKInterface::GetChannel() { return CallJavaWithReturn<std::optional<std::string>>("GetChannelName").value_or(""); }
std::string SDKInterface::GetSystemVersion() {
    return CallJavaWithReturn<std::optional<std::string>>("GetSystemVersion").value_or("");
}
std::string SDKInterface::GetGameID() { return CallJavaWithReturn<std::optional<std::string>>("GetPlatformParam1").value_or(""); }
bool SDKInterface::CheckAndroidOBBFull() { return CallJavaWithReturn<bool>("CheckAndroidOBBFull"); }

std::string SDKInterface::GetSystemLanguage() {
    const std::string strAnswer = CallJavaWithReturn<std::optional<std::string>>("GetSystemLanguage").value_or("");
    // A failed call and an empty answer both end here, before the platform is looked at.
    if (strAnswer.empty()) return "en";
    std::string strLanguage = strAnswer;
    std::string strRegion;
    // The cut is at the last dash, so a script tag stays with the language: "zh-Hans-CN" gives
    // "zh-Hans" and "CN", while "pt-BR" gives "pt" and "BR".
    if (const size_t nDash = strAnswer.rfind('-'); nDash != std::string::npos) {
        strLanguage = strAnswer.substr(0, nDash);
        strRegion = strAnswer.substr(nDash + 1);
    }
    switch (Platform::Application::platform()) {
    case Platform::RuntimePlatform::Android:
        if (EqualsNoCase(strLanguage, "zh")) {
            // The region picks the script: "zh-TW" and "zh-HK" give "zh-Hant"; any other region,
            // or none, gives "zh-Hans".
            return EqualsNoCase(strRegion, "TW") || EqualsNoCase(strRegion, "HK") ? "zh-Hant" : "zh-Hans";
        }
        for (const char* pCode : {"en", "vi", "es", "pt"})
            if (EqualsNoCase(strLanguage, pCode)) return pCode;
        // Android still reports Indonesian by its old code.
        return EqualsNoCase(strLanguage, "in") ? "id" : "en";
    case Platform::RuntimePlatform::IPhonePlayer:
        // The list entry is returned rather than the answer, so the spelling is uniform:
        // "ZH-HANS-CN" also gives "zh-Hans".
        for (const char* pCode : {"zh-Hans", "zh-Hant", "en", "vi", "es", "pt", "id"})
            if (EqualsNoCase(strLanguage, pCode)) return pCode;
        return "en";
    case Platform::RuntimePlatform::WindowsPlayer:
    case Platform::RuntimePlatform::WindowsEditor:
        return "zh-Hans";
    default:
        return "";
    }
}

void SDKInterface::CopyToClipboard(const std::string& input) { CallJava("CopyToClipboard", {input}); }
void SDKInterface::JumpToAppStore(const std::string& url) { CallJava("JumpToAppStore", {url}); }
void SDKInterface::ExecuteBigPackage(const std::string& strPath) { CallJava("ExecuteBigPackage", {strPath}); }

int32_t SDKInterface::GetOSPlatform() const { return Platform::Application::RuntimePlatformCode(Platform::Application::platform()); }

bool SDKInterface::IsNewerSystemVersion(const std::string& strBaseVersion) {
    return Engine::VersionManager::CompareVersion(strBaseVersion, GetSystemVersion()) >= 0;
}

bool SDKInterface::IsReviewStoreVersion() const {
    const Engine::VersionManager& vm = Engine::VersionManager::Instance();
    // Only an exact match counts; an app version above or below the review version gives false.
    return vm.GetAppVersion() == vm.strReviewAppVersion();
}

std::optional<std::vector<uint8_t>> SDKInterface::LoadDataFile(const std::string& strPath) {
    // Scripts name the file: a name that could leave the package never reaches the activity.
    if (!Util::PathUtil::IsSafeRelative(strPath)) {
        MLOG_ERROR_FMT("SDKInterface LoadDataFile: refused path \"{0}\", not a relative path inside the package", strPath);
        return std::nullopt;
    }
    return CallJavaWithReturn<std::optional<std::vector<uint8_t>>>("LoadFile", {strPath});
}

int32_t SDKInterface::TOOLUnCompress(const std::string& strSrcFile, const std::string& strDestDire) {
    // The unpacker takes zero-terminated texts: a NUL inside would silently name another path.
    if (strSrcFile.find('\0') != std::string::npos || strDestDire.find('\0') != std::string::npos) {
        MLOG_ERROR("SDKInterface TOOLUnCompress: a path holds a NUL character");
        // The unpacker's own kind of error code, so the caller has a single set of results to
        // test.
        return VEXA_ERR_ARGUMENT;
    }
    return ::TOOLUnCompress(strSrcFile.c_str(), strDestDire.c_str());
}

void SDKInterface::QuitGame() { Engine::ILauncher::ApplicationQuit(); }

// -- sign-in and accounts -----------------------------------------------------------------------

void SDKInterface::Login() {
    // Cleared before the request, so the old account is not taken for the new one while the reply
    // is pending. LoginResult fills the state again.
    ClearLoginState();
    CallJava("SDKLogin");
}

void SDKInterface::LoginWithType(int32_t nType, LoginAction actionSuccess, LoginFailAction actionFail) {
    // There is one slot for the type and each handler. A second request before the reply replaces
    // them, and the first reply then reaches the new handlers. If the call itself fails, that is
    // only logged and neither handler runs.
    m_nLoginWithType = nType;
    m_actionLoginWithTypeSuccess = std::move(actionSuccess);
    m_actionLoginWithTypeFail = std::move(actionFail);
    CallJava("SDKLoginWithType", {nType});
}

void SDKInterface::ConfirmLoginWithType(int32_t nType, bool bConfirm) { CallJava("SDKConfirmLoginWithType", {nType, bConfirm}); }

void SDKInterface::BindWithType(int32_t nType, LoginAction actionSuccess, LoginFailAction actionFail) {
    // These slots are separate from those of LoginWithType, so a bind and a typed login can wait
    // for their replies at the same time.
    m_nBindWithType = nType;
    m_actionBindWithTypeSuccess = std::move(actionSuccess);
    m_actionBindWithTypeFail = std::move(actionFail);
    CallJava("SDKBindWithType", {nType});
}

void SDKInterface::ConfirmBindWithType(int32_t nType, bool bConfirm) { CallJava("SDKConfirmBindWithType", {nType, bConfirm}); }

bool SDKInterface::Logout() {
    const bool bDone = CallJavaWithReturn<bool>("SDKLogout");
    // The account is dropped only when the activity says yes. After a refused or failed call the
    // user stays signed in here.
    if (bDone) ClearLoginState();
    return bDone;
}

bool SDKInterface::LoginWithInside(const std::string& strUserID) {
    // Any account, no check: only a test set-up may sign in this way.
    if (!g_settings.bAllowInsideLogin) {
        MLOG_ERROR("SDKInterface LoginWithInside refused: sign-in without the SDK is off");
        return false;
    }
    m_strUIN = strUserID;
    // An account signed in this way has no session, so one left from an earlier sign-in must not
    // stay beside the new user ID.
    m_strSession.clear();
    return true;
}

void SDKInterface::ClearLoginState() {
    m_strUIN.clear();
    m_strSession.clear();
}

// -- store and services -------------------------------------------------------------------------

std::string SDKInterface::GetProductItems() {
    return CallJavaWithReturn<std::optional<std::string>>("SDKGetProductItems").value_or("");
}

void SDKInterface::Pay(const std::string& strProductID) { CallJava("SDKPay", {strProductID}); }
void SDKInterface::RequestAgreementSignStatus() { CallJava("SDKRequestAgreementSigningStatus"); }
void SDKInterface::SignAgreementSign() { CallJava("SDKSignAgreementSigning"); }

std::string SDKInterface::GetAgreementURL(int32_t nType) {
    return CallJavaWithReturn<std::optional<std::string>>("SDKGetAgreementURL", {nType}).value_or("");
}

void SDKInterface::RequestServiceURL(TextAction action) {
    // Holds one request at a time: a second one before the reply replaces the first action, which
    // is then never called.
    m_actionWithServiceURL = std::move(action);
    CallJava("SDKRequestServiceURL");
}

void SDKInterface::TranslateText(int32_t id, const std::string& text, const std::string& language) {
    // The id travels as text and comes back as item 1 of the reply, which lets the handler match
    // answers to requests even when they arrive out of order.
    CallJava("SDKTranslateText", {std::to_string(id), text, language});
}

void SDKInterface::GetComplianceState() { CallJava("SDKGetComplianceState"); }
void SDKInterface::RealNameVerification() { CallJava("SDKRealNameVerification"); }

void SDKInterface::HttpPost(const std::string& strUrl, const std::string& strFormFields, TextAction actionSuccess,
                            FailAction actionFail) {
    const nlohmann::json fields = nlohmann::json::parse(strFormFields, nullptr, false);
    // Unlike the failures below, a malformed form is thrown at the caller, and actionFail is not
    // called.
    if (fields.is_discarded() || !fields.is_object()) throw std::invalid_argument("HttpPost: the form fields are not a JSON object");
    HttpRequest::FormFields form;
    for (const auto& [strName, value] : fields.items()) {
        if (value.is_null()) {
            MLOG_ERROR_FMT("HttpPost Error {0}", "the value of " + strName + " is null");
            // A null value drops only its own field; the rest of the form is still sent.
            continue;
        }
        std::string strValue;
        // Text goes in without JSON quotes, and booleans become "True" or "False". Anything else
        // becomes compact JSON: 12 gives "12" and [1, 2] gives "[1,2]". The replace handler keeps
        // dump from throwing on invalid UTF-8.
        if (value.is_string()) strValue = value.get<std::string>();
        else if (value.is_boolean()) strValue = value.get<bool>() ? "True" : "False";
        else strValue = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        form.emplace_back(strName, std::move(strValue));
    }
    // actionFail is copied, not moved, because it is still needed below when the routine does not
    // start. actionSuccess has no later use and is moved.
    if (StartRoutine(Engine::VersionManager::OnHttpPost(strUrl, std::move(form), std::move(actionSuccess), actionFail)) == 0) {
        MLOG_ERROR("HttpPost Error the bridge object is not active");
        if (actionFail) actionFail();
    }
}

// -- replies ------------------------------------------------------------------------------------

std::vector<std::string> SDKInterface::UnPackageParam(std::string_view strParam) { return Platform::PackedParam::Unpack(strParam); }

std::span<const SDKInterface::NamedReply> SDKInterface::SharedReplies() {
    // Static storage keeps the returned span valid after the call. A reply missing from this
    // table, other than LogSDK, is logged by OnReply as having no receiver.
    static const NamedReply kReplies[] = {
        {"DownloadOBBResult", &SDKInterface::DownloadOBBResult},
        {"InitSDKResult", &SDKInterface::InitSDKResult},
        {"LoadConfigResult", &SDKInterface::LoadConfigResult},
        {"InitNotchFitModeResult", &SDKInterface::InitNotchFitModeResult},
        {"LoginResult", &SDKInterface::LoginResult},
        {"LoginWithTypeResult", &SDKInterface::LoginWithTypeResult},
        {"BindWithTypeResult", &SDKInterface::BindWithTypeResult},
        {"PayResult", &SDKInterface::PayResult},
        {"AgreementSignResult", &SDKInterface::AgreementSignResult},
        {"ServiceURLResult", &SDKInterface::ServiceURLResult},
        {"TranslateTextResult", &SDKInterface::TranslateTextResult},
        {"SyncUserBindInfo", &SDKInterface::SyncUserBindInfo},
        {"SyncComplianceState", &SDKInterface::SyncComplianceState},
        {"LogoutSuccess", &SDKInterface::LogoutSuccess},
    };
    return kReplies;
}

bool SDKInterface::OnReply(const std::string& strOperation, const std::string& strParam) {
    // Built once, at the first reply. emplace keeps the first entry for a name, so a duplicate row
    // in the table would have no effect.
    static const std::map<std::string, Reply, std::less<>> kReceivers = [] {
        std::map<std::string, Reply, std::less<>> m;
        for (const NamedReply& r : SharedReplies()) m.emplace(r.szName, r.fnReply);
        m.emplace("LogSDK", &SDKInterface::LogSDK);
        return m;
    }();
    const auto it = kReceivers.find(strOperation);
    if (it == kReceivers.end()) {
        MLOG_ERROR_FMT("SendMessage {0} has no receiver!", strOperation);
        return false;
    }
    (this->*(it->second))(strParam);
    return true;
}

void SDKInterface::DownloadOBBResult(const std::string& strParam) {
    const std::vector<std::string> items = UnPackageParam(strParam);
    // Any result but 1 is ignored without a log entry, and the launcher is not told.
    if (Utils::GetInt(items, 0) != 1) return;
    if (Engine::ILauncher* pLauncher = Engine::ILauncher::Installed()) pLauncher->DownloadOBBDone();
}

void SDKInterface::InitSDKResult(const std::string& strParam) { OnConfigReply(strParam); }
void SDKInterface::LoadConfigResult(const std::string& strParam) { OnConfigReply(strParam); }

void SDKInterface::OnConfigReply(const std::string& strParam) {
    const std::vector<std::string> items = UnPackageParam(strParam);
    // Both configuration replies share this layout: the result first, then a text and a number
    // that are read only on success.
    if (Utils::GetInt(items, 0) == 1) {
        OnInitSDKSuccess(Utils::GetString(items, 1), Utils::GetInt(items, 2));
    } else {
        InitSDKFail();
    }
}

void SDKInterface::InitNotchFitModeResult(const std::string& strParam) {
    const std::vector<std::string> items = UnPackageParam(strParam);
    m_bNotchFit = Utils::GetBool(items, 0);
    m_nNotchFitWitdh = Utils::GetInt(items, 1);
    m_nNotchFitHeight = Utils::GetInt(items, 2);
}

void SDKInterface::LoginResult(const std::string& strParam) {
    const std::vector<std::string> items = UnPackageParam(strParam);
    const int32_t nResult = Utils::GetInt(items, 0);
    // Only these three results have their account items read; for any other result the values stay
    // empty and 0.
    const bool bPass = nResult == LOGIN_RESULT_SUCCESS || nResult == LOGIN_RESULT_CHECKRELOGIN ||
                       nResult == LOGIN_RESULT_SUCCESS_BY_CHANGE;
    std::string strUIN = bPass ? Utils::GetString(items, 1) : std::string();
    std::string strSession = bPass ? Utils::GetString(items, 2) : std::string();
    const int32_t nLoginType = bPass ? Utils::GetInt(items, 3) : 0;
    switch (nResult) {
    case LOGIN_RESULT_SUCCESS:
    case LOGIN_RESULT_SUCCESS_BY_CHANGE:
        // Stored before anything is notified, so the attribution events and the interface already
        // see the new account.
        m_strUIN = std::move(strUIN);
        m_strSession = std::move(strSession);
        m_nLoginType = nLoginType;
        // The attribution events are reports on the side: whatever they meet, the sign-in
        // still reaches the interface.
        try {
            OnAttributionTrackLaunch();
        } catch (const std::exception& e) {
            MLOG_ERROR_FMT("SDKInterface attribution launch events failed: {0}", e.what());
        }
        UIHelper::SDKLoginResult(nResult);
        // A try block of its own, so a failure in the launch events does not keep the login events
        // from being sent.
        try {
            OnAttributionTrackLogin();
        } catch (const std::exception& e) {
            MLOG_ERROR_FMT("SDKInterface attribution login events failed: {0}", e.what());
        }
        break;
    case LOGIN_RESULT_FAIL:
        // A failed sign-in wipes the account, whereas cancel and in-progress below leave the
        // stored one untouched.
        ClearLoginState();
        UIHelper::SDKLoginResult(nResult);
        break;
    case LOGIN_RESULT_CANCEL:
    case LOGIN_RESULT_LOGINING:
        UIHelper::SDKLoginResult(nResult);
        break;
    case LOGIN_RESULT_CHECKRELOGIN:
        // The account is dropped before the login window opens, so the window does not start with
        // the old one still set.
        ClearLoginState();
        UIHelper::ShowLogin(false, 0);
        break;
    // An unknown result changes no state and does not reach the interface.
    default:
        break;
    }
}

void SDKInterface::LoginWithTypeResult(const std::string& strParam) {
    const std::vector<std::string> items = UnPackageParam(strParam);
    // Taken out before the call: a handler that starts another typed login stores new ones.
    if (Utils::GetInt(items, 0) == 1) {
        // Only the handler that fits the outcome is taken out. The other one, with whatever it
        // captures, stays until the next LoginWithType replaces it.
        LoginAction action = std::exchange(m_actionLoginWithTypeSuccess, nullptr);
        // A success carries two flags and a text, a failure three texts. The type comes from the
        // request, not from the reply.
        if (action) action(m_nLoginWithType, Utils::GetBool(items, 1), Utils::GetBool(items, 2), Utils::GetString(items, 3));
    } else {
        LoginFailAction action = std::exchange(m_actionLoginWithTypeFail, nullptr);
        if (action) action(m_nLoginWithType, Utils::GetString(items, 1), Utils::GetString(items, 2), Utils::GetString(items, 3));
    }
}

void SDKInterface::BindWithTypeResult(const std::string& strParam) {
    const std::vector<std::string> items = UnPackageParam(strParam);
    if (Utils::GetInt(items, 0) == 1) {
        // Emptied before the call as in LoginWithTypeResult, so a handler may start another bind
        // without losing its new handlers.
        LoginAction action = std::exchange(m_actionBindWithTypeSuccess, nullptr);
        if (action) action(m_nBindWithType, Utils::GetBool(items, 1), Utils::GetBool(items, 2), Utils::GetString(items, 3));
    } else {
        LoginFailAction action = std::exchange(m_actionBindWithTypeFail, nullptr);
        if (action) action(m_nBindWithType, Utils::GetString(items, 1), Utils::GetString(items, 2), Utils::GetString(items, 3));
    }
}

void SDKInterface::PayResult(const std::string& strParam) {
    const std::vector<std::string> items = UnPackageParam(strParam);
    // Nothing waits for this reply on the bridge: result and texts go straight to the interface,
    // whatever the result is.
    UIHelper::PayResult(Utils::GetInt(items, 0), Utils::GetString(items, 1), Utils::GetString(items, 2));
}

void SDKInterface::AgreementSignResult(const std::string& strParam) {
    const std::vector<std::string> items = UnPackageParam(strParam);
    UIHelper::AgreementSignResult(Utils::GetInt(items, 0), Utils::GetString(items, 1), Utils::GetString(items, 2),
                                  Utils::GetString(items, 3), Utils::GetString(items, 4));
}

void SDKInterface::ServiceURLResult(const std::string& strParam) {
    // The slot is emptied whatever the outcome, so a repeated reply finds no action and is
    // dropped.
    TextAction action = std::exchange(m_actionWithServiceURL, nullptr);
    if (!action) return;
    const std::vector<std::string> items = UnPackageParam(strParam);
    // A failure still calls the action, with an empty text, so the requester is not left waiting.
    action(Utils::GetInt(items, 0) == 1 ? Utils::GetString(items, 1) : std::string());
}

void SDKInterface::TranslateTextResult(const std::string& strParam) {
    // This handler is not taken out like the others: it stays set and serves every translation
    // reply.
    if (!m_actionWithTranslateText) return;
    const TranslateAction action = m_actionWithTranslateText;  // a copy: the handler may replace itself
    const std::vector<std::string> items = UnPackageParam(strParam);
    const int32_t nId = Utils::GetInt(items, 1);
    // Success passes code 0 and the text; failure passes the code from item 2 and an empty text.
    // Items 1, 7, "hello" give action(7, 0, "hello"), and items 0, 7, 3 give action(7, 3, "").
    if (Utils::GetInt(items, 0) == 1) action(nId, 0, Utils::GetString(items, 2));
    else action(nId, Utils::GetInt(items, 2), std::string());
}

void SDKInterface::SyncUserBindInfo(const std::string& strParam) {
    const std::vector<std::string> items = UnPackageParam(strParam);
    // Only result 1 is passed on; with any other, the interface keeps the bind information it has.
    if (Utils::GetInt(items, 0) == 1) UIHelper::SDKSyncUserBindInfo(Utils::GetString(items, 1));
}

void SDKInterface::SyncComplianceState(const std::string& strParam) {
    const std::vector<std::string> items = UnPackageParam(strParam);
    UIHelper::SDKSyncComplianceState(Utils::GetInt(items, 0), Utils::GetString(items, 1));
}

void SDKInterface::LogoutSuccess(const std::string& strParam) {
    (void)strParam;
    // Clears the state for a sign-out that is announced by reply. After a successful Logout() it
    // is already empty, and clearing it twice does no harm.
    ClearLoginState();
}

// -- wall clock ---------------------------------------------------------------------------------

SDKInterface::WallClock SDKInterface::SystemClock() {
    // The clock holds functions instead of readings, so each question gets the time of that
    // moment.
    WallClock clock;
    clock.fnUnixMilliseconds = [] {
        using namespace std::chrono;
        return static_cast<int64_t>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
    };
    clock.fnUtcOffsetSeconds = [](int64_t nUnixSeconds) {
        const std::time_t t = static_cast<std::time_t>(nUnixSeconds);
        std::tm local{};
        // The offset belongs to the given moment, not to today, so daylight saving is right for
        // past and future dates. A time that cannot be converted counts as UTC.
        if (localtime_r(&t, &local) == nullptr) return 0;
        return static_cast<int32_t>(local.tm_gmtoff);
    };
    return clock;
}

int64_t SDKInterface::NowUnixSeconds() const { return FloorDiv(m_clock.fnUnixMilliseconds(), 1000); }

SDKInterface::DateTime SDKInterface::LocalDateTime(int64_t nUnixMilliseconds) const {
    // The offset function takes whole seconds, and rounding down keeps a moment before 1970 from
    // being looked up one second late.
    const int64_t nOffset = m_clock.fnUtcOffsetSeconds(FloorDiv(nUnixMilliseconds, 1000));
    // One millisecond is 10000 ticks of 100 ns. Unix time 0 at an offset of 3600 seconds gives
    // 3600000 * 10000 + 621355968000000000 = 621356004000000000. The result does not record which
    // offset was used.
    return (nUnixMilliseconds + nOffset * 1000) * 10000 + kUnixEpochTicks;
}

// The clock is read once, so time and offset refer to the same instant even at a daylight saving
// change.
SDKInterface::DateTime SDKInterface::Now() const { return LocalDateTime(m_clock.fnUnixMilliseconds()); }
