#include "platform/sdk/AttributionSdk.h"

#include "platform/engine/Debug.h"

namespace Platform {

AttributionSdk& AttributionSdk::Instance() {
    static AttributionSdk s_instance;
    return s_instance;
}

void AttributionSdk::SetDeveloperKey(const std::string& strKey) { m_strDeveloperKey = strKey; }
void AttributionSdk::SetCustomerUserId(const std::string& strUserId) { m_strCustomerUserId = strUserId; }
void AttributionSdk::SetAppId(const std::string& strAppId) { m_strAppId = strAppId; }

// What a device SDK would report goes to the log instead, so that a run shows what was sent.
// The developer key stays out of it: it is the account's secret at the attribution service.
void AttributionSdk::Start(const std::string& strDeveloperKey, const std::string& strCallbackObject) {
    m_strStartKey = strDeveloperKey;
    m_strCallbackObject = strCallbackObject;
    ++m_nStartCount;
    Debug::Log("attribution: started for app " + m_strAppId + ", customer user id " + m_strCustomerUserId + ", callbacks to " +
               strCallbackObject);
}

void AttributionSdk::TrackEvent(const std::string& strName, const Values& values) {
    if (m_nStartCount == 0) Debug::LogWarning("attribution event " + strName + " sent before the SDK started");
    m_lstEvents.push_back({strName, values, m_nStartCount > 0});
    std::string strLine = "attribution: event " + strName;
    for (const auto& [strKey, strValue] : values) strLine += " " + strKey + "=" + strValue;
    Debug::Log(strLine);
}

std::vector<AttributionSdk::Event> AttributionSdk::EventsNamed(std::string_view strName) const {
    std::vector<Event> events;
    for (const Event& event : m_lstEvents)
        if (event.strName == strName) events.push_back(event);
    return events;
}

void AttributionSdk::ResetForTest() { *this = AttributionSdk(); }

}  // namespace Platform
