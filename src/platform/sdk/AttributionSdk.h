#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

// The desktop stand-in for the install-attribution SDK: it reports nothing anywhere and only
// records what the client handed it, for tests to assert. Main thread only.
class AttributionSdk {
public:
    using Values = std::map<std::string, std::string>;

    // One event as it was handed over.
    struct Event {
        std::string strName;
        Values values;
        bool bAfterStart = false;  // false: sent before Start (a device SDK would hold or drop it)
    };

    static AttributionSdk& Instance();

    // -- what the client calls --
    void SetDeveloperKey(const std::string& strKey);
    void SetCustomerUserId(const std::string& strUserId);
    void SetAppId(const std::string& strAppId);
    void Start(const std::string& strDeveloperKey, const std::string& strCallbackObject);
    void TrackEvent(const std::string& strName, const Values& values);

    // -- record --
    const std::string& DeveloperKey() const { return m_strDeveloperKey; }
    const std::string& CustomerUserId() const { return m_strCustomerUserId; }
    const std::string& AppId() const { return m_strAppId; }
    bool IsStarted() const { return m_nStartCount > 0; }
    int StartCount() const { return m_nStartCount; }
    const std::string& StartKey() const { return m_strStartKey; }            // key handed to the last Start
    const std::string& CallbackObject() const { return m_strCallbackObject; }  // object named in the last Start
    const std::vector<Event>& Events() const { return m_lstEvents; }
    std::vector<Event> EventsNamed(std::string_view strName) const;

    // -- tests --
    void ResetForTest();  // nothing set, started or recorded

private:
    AttributionSdk() = default;

    std::string m_strDeveloperKey;
    std::string m_strCustomerUserId;
    std::string m_strAppId;
    std::string m_strStartKey;
    std::string m_strCallbackObject;
    int m_nStartCount = 0;  // a second start is recorded, not refused: the client starts once per SDK start
    std::vector<Event> m_lstEvents;
};

}  // namespace Platform
