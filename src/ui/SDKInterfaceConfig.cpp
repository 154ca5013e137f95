// The SDK start and the configuration it delivers: version limits for the hot update, the
// maintenance window and login notice the launch shows, the server-time offset, event 101.

#include "util/EngineLogger.h"
#include "core/EventDefine.h"
#include "core/EventDispatcher.h"
#include "core/IGameInstance.h"
#include "platform/engine/Application.h"
#include "resources/HttpRequest.h"
#include "resources/VersionManager.h"
#include "ui/SDKInterface.h"

namespace {

void RaiseSDKReady() { Engine::EventDispatcher::GameWorld().DispatchEvent(Engine::EventDefine::STR_SDK_LOGIN_INIT_SDK_COMPLETE); }

}  // namespace

void SDKInterface::InitSDK() {
    // The replay passes -1 as the server time. FinishInitSDK reads a negative value as no news, so
    // the time offset from the earlier reply stays.
    if (m_bInitSDK) {
        // A re-login runs the launch again: the configuration already in hand applies once more,
        // so the update check keeps its configured address and limits.
        OnInitSDKSuccess(m_strConfigJson, -1);
        return;
    }
    // Set before the activity is asked, so an InitSDK made while its reply is pending takes the
    // branch above instead of starting a second time.
    m_bInitSDK = true;
    Engine::IGameInstance* pGame = Engine::IGameInstance::Installed();
    const std::string strLanguage = pGame != nullptr ? pGame->GetLanguage() : std::string();
    const bool bReview = IsReviewStoreVersion();
    if (!CallJavaOk("InitSDK", {strLanguage, false, false, bReview})) {
        m_bInitSDK = false;  // nothing started: the next InitSDK asks the activity again
        // The failure is raised a frame later through FailStep, so the caller normally returns
        // before listeners hear of it.
        FailLater();
        return;
    }
    InitAttribution();
}

void SDKInterface::UnInitSDK() { CallJava("UnInitSDK"); }

void SDKInterface::LoadConfig() {
    if (!CallJavaOk("SDKLoadConfig")) FailLater();
}

void SDKInterface::ChangeLanguage(const std::string& strLanguage) {
    CallJava("SDKChangeLanguage", {strLanguage});
    // With the flag down, the next InitSDK asks the activity again and hands it the game's
    // language, instead of replaying the stored configuration.
    m_bInitSDK = false;
}

void SDKInterface::InitSDKSuccess(const std::string& strJson, int32_t nServerTime) { OnInitSDKSuccess(strJson, nServerTime); }

void SDKInterface::OnInitSDKSuccess(const std::string& strJson, int32_t nServerTime) {
    if (StartRoutine(CompletionStep(Weak(), strJson, nServerTime)) != 0) return;
    // An inactive bridge refuses routines; the launch still needs its event.
    FinishInitSDK(strJson, nServerTime);
}

// The parameters are taken by value because the coroutine outlives the call: references to the
// caller's strings could dangle after the 0.1 second wait. The weak pointer keeps the wait from
// holding the bridge alive.
Platform::Routine SDKInterface::CompletionStep(std::weak_ptr<Platform::Component> wpSelf, std::string strJson, int32_t nServerTime) {
    co_await Platform::WaitSeconds{0.1f};
    auto pSelf = wpSelf.lock();
    if (!pSelf || pSelf->IsDestroyed()) co_return;
    static_cast<SDKInterface*>(pSelf.get())->FinishInitSDK(strJson, nServerTime);
}

void SDKInterface::FinishInitSDK(const std::string& strJson, int32_t nServerTime) {
    // A positive time is stored with the local second it arrived, zero forgets both, and a
    // negative one leaves them untouched.
    if (nServerTime > 0) {
        m_nRecvServerTime = nServerTime;
        m_nRecvLocalTime = static_cast<int32_t>(NowUnixSeconds());
    } else if (nServerTime == 0) {
        m_nRecvServerTime = 0;
        m_nRecvLocalTime = 0;
    }
    SDKVersionLimits limits;
    // An empty text is no failure: parsing is skipped, the notices and the stored text stay, and
    // default limits go to the version manager.
    if (!strJson.empty()) {
        if (!SDKConfig::Apply(strJson, Platform::Application::platform(), m_notices, limits)) {
            MLOG_ERROR("SDKInterface InitSDKSuccess: the configuration is not a JSON object");
            InitSDKFail();
            return;
        }
        // Kept only after a successful Apply, so a later InitSDK replays a text that parsed.
        m_strConfigJson = strJson;
    }
    // The hot update downloads and unpacks what this address serves: it must be https.
    if (!limits.strUpdateURL.empty() && !HttpRequest::IsAllowedUpdateURL(limits.strUpdateURL)) {
        MLOG_ERROR_FMT("SDKInterface InitSDKSuccess: refused update address \"{0}\", it is not https", limits.strUpdateURL);
        limits.strUpdateURL.clear();
    }
    // The limits must be in place before the event goes out, since a listener may start the update
    // check at once. A refused address is passed as empty while the other limits still apply.
    Engine::VersionManager::Instance().SetVersionLimit(limits.strUpdateURL, limits.strLimitAppVersion, limits.strLimitResVersion,
                                                       limits.strReviewAppVersion, limits.strAppStoreURL);
    RaiseSDKReady();
}

void SDKInterface::InitSDKFail() {
    MLOG_ERROR("SDKInterface InitSDKFail");
    // Clears the limits and the stored text, but the notices and the time offset are not reset
    // here.
    Engine::VersionManager::Instance().SetVersionLimit("", "", "", "", "");
    m_strConfigJson.clear();
    // The same event as success: the launch goes on without a configuration.
    RaiseSDKReady();
}

void SDKInterface::FailLater() {
    if (StartRoutine(FailStep(Weak())) == 0) InitSDKFail();
}

Platform::Routine SDKInterface::FailStep(std::weak_ptr<Platform::Component> wpSelf) {
    co_await Platform::WaitFrame{};
    auto pSelf = wpSelf.lock();
    if (!pSelf || pSelf->IsDestroyed()) co_return;
    static_cast<SDKInterface*>(pSelf.get())->InitSDKFail();
}

SDKInterface::DateTime SDKInterface::GetSDKServerTime() const {
    if (m_nRecvServerTime == 0) return Now();
    // The server time moves on with the local clock. Received 1000 at local 990, then asked at
    // local 1050, it gives 1050 + 1000 - 990 = 1060.
    const int64_t nServerNow = NowUnixSeconds() + m_nRecvServerTime - m_nRecvLocalTime;
    return LocalDateTime(nServerNow * 1000);
}

bool SDKInterface::ParseSDKTime(const std::string& strTime, DateTime& result) const {
    const std::optional<int64_t> nUnixMs = SDKConfig::ParseTime(strTime + C_TIMEZONE);
    if (!nUnixMs) {
        result = GetSDKServerTime();
        return false;
    }
    result = LocalDateTime(*nUnixMs);
    return true;
}

bool SDKInterface::IsNeedSDKMaintain() const {
    if (!m_notices.bMaintain) return false;
    DateTime start = 0, end = 0;
    // A bound that does not parse counts as no window, so the notice is shown on its flag alone.
    // With both bounds good, each end is included.
    if (!ParseSDKTime(m_notices.strMaintainStartAt, start) || !ParseSDKTime(m_notices.strMaintainEndAt, end)) return true;
    const DateTime now = GetSDKServerTime();
    return start <= now && now <= end;
}

bool SDKInterface::IsNeedSDKLoginBox() const {
    if (!m_notices.bLoginBox) return false;
    DateTime start = 0, end = 0;
    if (!ParseSDKTime(m_notices.strLoginBoxStartAt, start) || !ParseSDKTime(m_notices.strLoginBoxEndAt, end)) return true;
    const DateTime now = GetSDKServerTime();
    return start <= now && now <= end;
}
