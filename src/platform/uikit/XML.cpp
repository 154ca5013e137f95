/*
 * Parses text with pugixml and copies the result into the toolkit's own element tree, which then
 * answers queries by linear search. Parse is the only place that touches the parser; the parsed
 * document dies when it returns, so names, values and text are all copied out. The typed attribute
 * getters sit on top of the string lookup and fall back to the caller's default.
 */
#include "platform/uikit/XML.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include <pugixml.hpp>

namespace Platform::UI {

// A friend of XML, so it can fill the private fields while callers only see the finished tree.
struct XMLBuilder {
    static std::shared_ptr<XML> Build(const pugi::xml_node& node, int nDepth) {
        // The root is built at depth 1, so 256 nested levels are accepted and the next one throws.
        if (nDepth > XML::kMaxDepth) throw XMLException("XML nested deeper than " + std::to_string(XML::kMaxDepth));
        auto pOut = std::make_shared<XML>();
        pOut->m_strName = node.name();
        for (const pugi::xml_attribute attr : node.attributes()) pOut->m_lstAttributes.emplace_back(attr.name(), attr.value());
        for (const pugi::xml_node child : node.children()) {
            if (child.type() == pugi::node_element) {
                pOut->m_lstChildren.push_back(Build(child, nDepth + 1));
            } else if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
                // Text and CDATA pieces are joined across child elements: a element holding x,
                // then a child, then y has the text xy.
                pOut->m_strText += child.value();
            }
        }
        return pOut;
    }
};

std::shared_ptr<XML> XML::Parse(std::string_view strText) {
    pugi::xml_document doc;
    const pugi::xml_parse_result res = doc.load_buffer(strText.data(), strText.size());
    if (!res) {
        throw XMLException(std::string("XML parse error: ") + res.description() + " at offset " + std::to_string(res.offset));
    }
    const pugi::xml_node root = doc.document_element();
    if (!root) throw XMLException("XML document has no element");
    return XMLBuilder::Build(root, 1);
}

bool XML::HasAttribute(std::string_view strName) const {
    return std::any_of(m_lstAttributes.begin(), m_lstAttributes.end(), [strName](const auto& a) { return a.first == strName; });
}

std::string XML::GetAttribute(std::string_view strName, std::string_view strDefault) const {
    for (const auto& [strKey, strValue] : m_lstAttributes) {
        if (strKey == strName) return strValue;
    }
    return std::string(strDefault);
}

int XML::GetAttributeInt(std::string_view strName, int nDefault) const {
    if (!HasAttribute(strName)) return nDefault;
    const std::string strValue = GetAttribute(strName);
    int nValue = 0;
    const char* pEnd = strValue.data() + strValue.size();
    // The whole value must be consumed: 12px stops early and gives the default, as do +5, which
    // from_chars does not accept, and a number too large for int.
    const auto [ptr, ec] = std::from_chars(strValue.data(), pEnd, nValue);
    return (ec == std::errc() && ptr == pEnd && !strValue.empty()) ? nValue : nDefault;
}

bool XML::GetAttributeBool(std::string_view strName, bool bDefault) const {
    if (!HasAttribute(strName)) return bDefault;
    std::string strValue = GetAttribute(strName);
    // The unsigned char parameter matters, because tolower is undefined for negative char values
    // such as non-ASCII bytes.
    std::transform(strValue.begin(), strValue.end(), strValue.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (strValue == "true" || strValue == "1") return true;
    if (strValue == "false" || strValue == "0") return false;
    return bDefault;
}

std::shared_ptr<XML> XML::GetNode(std::string_view strName) const {
    for (const auto& p : m_lstChildren) {
        if (p->m_strName == strName) return p;
    }
    return nullptr;
}

std::vector<std::shared_ptr<XML>> XML::Elements(std::string_view strName) const {
    std::vector<std::shared_ptr<XML>> lst;
    for (const auto& p : m_lstChildren) {
        if (strName.empty() || p->m_strName == strName) lst.push_back(p);
    }
    return lst;
}

}  // namespace Platform::UI
