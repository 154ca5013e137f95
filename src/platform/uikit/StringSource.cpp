/*
 * Parses an XML string file into a table of texts by id and answers lookups from it. Loading fills
 * a separate map and swaps it in only after the document and its root are accepted, so a failed
 * load keeps the old texts and language.
 */
#include "platform/uikit/StringSource.h"

#include <pugixml.hpp>

#include "platform/engine/Debug.h"

namespace Platform::UI {

namespace {
const StringSource* s_pCurrent = nullptr;
}

bool StringSource::LoadFromXml(std::string_view strXml) {
    pugi::xml_document doc;
    const pugi::xml_parse_result res = doc.load_buffer(strXml.data(), strXml.size());
    if (!res) {
        Debug::LogError(std::string("UI strings are not valid XML: ") + res.description() + " at offset " +
                        std::to_string(res.offset));
        return false;
    }
    const pugi::xml_node root = doc.child("resources");
    if (!root) {
        Debug::LogError("UI strings have no <resources> root");
        return false;
    }
    std::map<std::string, std::string, std::less<>> mapNew;
    for (const pugi::xml_node node : root.children("string")) {
        const pugi::xml_attribute attr = node.attribute("name");
        // pugixml returns an empty string for a missing value, so absent and empty names both end
        // here.
        if (!attr || *attr.value() == '\0') {
            Debug::LogWarning("UI strings: an entry without a name is skipped");
            continue;
        }
        // emplace leaves an existing key alone and reports false, which is how the first text
        // wins. Key and text are copied, as the document dies on return.
        if (!mapNew.emplace(attr.value(), node.child_value()).second) {
            Debug::LogWarning(std::string("UI strings: repeated id ") + attr.value() + " keeps its first text");
        }
    }
    m_mapTexts.swap(mapNew);
    m_strLanguage = root.attribute("language").value();
    return true;
}

std::optional<std::string> StringSource::Get(std::string_view strId) const {
    auto it = m_mapTexts.find(strId);
    if (it == m_mapTexts.end()) return std::nullopt;
    return it->second;
}

std::string StringSource::GetOr(std::string_view strId, std::string_view strFallback) const {
    auto it = m_mapTexts.find(strId);
    // The fallback serves unknown ids only; a known id with an empty text returns that empty text.
    return it == m_mapTexts.end() ? std::string(strFallback) : it->second;
}

void StringSource::Clear() {
    m_mapTexts.clear();
    m_strLanguage.clear();
}

void StringSource::SetCurrent(const StringSource* pSource) { s_pCurrent = pSource; }
const StringSource* StringSource::Current() { return s_pCurrent; }

}  // namespace Platform::UI
