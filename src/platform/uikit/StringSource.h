#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace Platform::UI {

// The interface texts of one language, by id, from an XML string file:
//   <resources language="en"><string name="btnOk">OK</string>...</resources>
// Packages created while a source is current take their "textId" texts from it. Main thread only.
class StringSource {
public:
    // Replaces the table with the file's entries. Malformed XML or a wrong root leaves the
    // table as it was and returns false (logged); an entry without a name is logged and skipped,
    // a repeated name keeps its first text.
    bool LoadFromXml(std::string_view strXml);
    std::optional<std::string> Get(std::string_view strId) const;  // empty when the id is unknown
    std::string GetOr(std::string_view strId, std::string_view strFallback) const;
    const std::string& language() const { return m_strLanguage; }
    size_t size() const { return m_mapTexts.size(); }
    void Clear();

    // The source packages read when they create objects; null for none. Not owned: the caller
    // keeps it alive while it is current.
    static void SetCurrent(const StringSource* pSource);
    static const StringSource* Current();

private:
    std::string m_strLanguage;
    std::map<std::string, std::string, std::less<>> m_mapTexts;
};

}  // namespace Platform::UI
