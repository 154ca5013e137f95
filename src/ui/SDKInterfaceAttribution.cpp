// Install-attribution events: the attribution SDK starts with the platform SDK, and each
// successful sign-in reports the daily launch, a sign-up per account change, the day-2
// retention and the system-version milestone. What was sent lives in the local settings, per
// device. Nothing here runs without a platform SDK (code 9999) or without a developer key.

#include <nlohmann/json.hpp>

#include "util/EngineLogger.h"
#include "core/LocalDataManager.h"
#include "platform/engine/Application.h"
#include "platform/sdk/AttributionSdk.h"
#include "ui/SDKInterface.h"
#include "util/Utils.h"

namespace {

constexpr const char* kKeyAndroid6 = "OVRA_ANDROID_6";
constexpr const char* kKeyIOS10 = "OVRA_IOS_10";
constexpr const char* kKeyLaunchDay = "OVRA_LAUNCH_DAY";
constexpr const char* kKeySignUp = "OVRA_TARVIK_SIGN_UP";
constexpr const char* kKeyRetentionTime = "OVRA_DAY2_RETENTION_TIME";
constexpr const char* kKeyRetention = "OVRA_DAY2_RETENTION";
constexpr const char* kKeyPrefix = "OVRA_";

// The settings store, or null (logged): without one nothing can be remembered, so nothing is sent.
Engine::LocalDataManager* Store() {
    Engine::LocalDataManager* pStore = Engine::LocalDataManager::Instance();
    if (pStore == nullptr) MLOG_ERROR("SDKInterface attribution: no settings store, events skipped");
    return pStore;
}

}  // namespace

bool SDKInterface::NoAttribution() {
    return Settings().strAttributionDevKey.empty() || GetPlatform() == PLATFORM_CODE_GENERAL;
}

void SDKInterface::InitAttribution() {
    if (NoAttribution()) return;
    Platform::AttributionSdk& sdk = Platform::AttributionSdk::Instance();
    const std::string& strKey = Settings().strAttributionDevKey;
    sdk.SetDeveloperKey(strKey);
    // The game id comes from the activity: a text that is not UTF-8 must not stop the start.
    const nlohmann::json customer = {{"g_id", GetGameID()}};
    sdk.SetCustomerUserId(customer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    sdk.SetAppId(Platform::Application::identifier());
    sdk.Start(strKey, ATTRIBUTION_CALLBACK_OBJECT);
}

// Every event of the sign-in and of the scripts is one pair, so all go out through the one path.
void SDKInterface::Track(const std::string& eventName) { AttributionTrack(eventName, {"userid", m_strUIN}); }

void SDKInterface::AttributionTrack(const std::string& eventName, const std::vector<std::string>& eventValues) {
    if (NoAttribution() || eventValues.size() < 2) return;
    Platform::AttributionSdk::Instance().TrackEvent(eventName, {{eventValues[0], eventValues[1]}});
}

void SDKInterface::AttributionTrackIfNot(const std::string& eventName) {
    if (NoAttribution()) return;
    Engine::LocalDataManager* pStore = Store();
    if (pStore == nullptr) return;
    const std::string strKey = kKeyPrefix + eventName;
    if (pStore->Exists(strKey)) return;
    pStore->AddLocalData(strKey, m_strUIN, true);
    Track(eventName);
}

int64_t SDKInterface::ReadTicks(Engine::LocalDataManager& store, const std::string& strKey, int64_t nDefault) {
    const std::string strValue = store.GetLocalDataStr(strKey);
    int64_t nTicks = 0;
    if (!strValue.empty() && Util::Utils::TryParseNumber(strValue, nTicks)) return nTicks;
    // A damaged value reads as absent: left in place it would hold the day-2 check at "now"
    // on every sign-in, and the event would never go.
    if (!strValue.empty()) MLOG_ERROR_FMT("SDKInterface attribution: {0} holds no tick count, read as absent", strKey);
    store.AddLocalData(strKey, std::to_string(nDefault), true);
    return nDefault;
}

void SDKInterface::OnAttributionTrackLaunch() {
    if (NoAttribution()) return;
    Engine::LocalDataManager* pStore = Store();
    if (pStore == nullptr) return;

    const char* pKey = nullptr;
    const char* pEvent = nullptr;
    const Platform::RuntimePlatform ePlatform = Platform::Application::platform();
    if (ePlatform == Platform::RuntimePlatform::Android && IsNewerSystemVersion("6.0")) {
        pKey = kKeyAndroid6;
        pEvent = "ANDROID_6_AND_ABOVE";
    } else if (ePlatform == Platform::RuntimePlatform::IPhonePlayer && IsNewerSystemVersion("10.0")) {
        pKey = kKeyIOS10;
        pEvent = "IOS_10_AND_ABOVE";
    }
    if (pKey != nullptr && !pStore->Exists(pKey)) {
        Track(pEvent);
        pStore->AddLocalData(pKey, "1");
    }

    // Once per local calendar day; a clock set back sends nothing until the stored day is past.
    const DateTime now = Now();
    const DateTime today = now - ((now % TICKS_PER_DAY) + TICKS_PER_DAY) % TICKS_PER_DAY;
    const int64_t nLast = ReadTicks(*pStore, kKeyLaunchDay, 0);
    if (today > nLast) {  // "today - last is positive", without overflow on a wild stored value
        pStore->AddLocalData(kKeyLaunchDay, std::to_string(today), true);
        Track("TARVIK_LAUNCH");
    }
}

void SDKInterface::OnAttributionTrackLogin() {
    if (NoAttribution()) return;
    Engine::LocalDataManager* pStore = Store();
    if (pStore == nullptr) return;

    const std::string strSignedUp = pStore->GetLocalDataStr(kKeySignUp);
    if (strSignedUp.empty() || strSignedUp != m_strUIN) {
        pStore->AddLocalData(kKeySignUp, m_strUIN, true);
        Track("SIGN_UP");
    }

    if (pStore->Exists(kKeyRetention)) return;
    const DateTime now = Now();
    const int64_t nFirst = ReadTicks(*pStore, kKeyRetentionTime, now);
    if (nFirst <= now - TICKS_PER_DAY) {
        pStore->AddLocalData(kKeyRetention, m_strUIN, true);
        Track("DAY2_RETENTION");
    }
}
