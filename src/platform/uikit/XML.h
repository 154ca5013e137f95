#pragma once
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Platform::UI {

// Malformed XML handed to XML::Parse.
class XMLException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The toolkit's XML reader: a read-only element tree, detached from the parser so it can be
// kept as long as needed. Elements only: comments and processing instructions are dropped.
class XML {
public:
    // The root element of the document. Throws XMLException on malformed text, on a document
    // with no element, and on nesting deeper than kMaxDepth (hostile input must not exhaust the
    // stack).
    static std::shared_ptr<XML> Parse(std::string_view strText);
    static constexpr int kMaxDepth = 256;

    const std::string& name() const { return m_strName; }
    const std::string& text() const { return m_strText; }  // the element's own character data
    bool HasAttribute(std::string_view strName) const;
    std::string GetAttribute(std::string_view strName, std::string_view strDefault = "") const;
    // Whole-text numbers only ("12", "-3"); anything else gives the default.
    int GetAttributeInt(std::string_view strName, int nDefault = 0) const;
    // "true"/"false" (any case), "1"/"0"; anything else gives the default.
    bool GetAttributeBool(std::string_view strName, bool bDefault = false) const;
    const std::vector<std::pair<std::string, std::string>>& attributes() const { return m_lstAttributes; }

    // The first child element of that name, or null.
    std::shared_ptr<XML> GetNode(std::string_view strName) const;
    // Child elements of that name in document order (all of them for an empty name).
    std::vector<std::shared_ptr<XML>> Elements(std::string_view strName = "") const;

private:
    friend struct XMLBuilder;
    std::string m_strName;
    std::string m_strText;
    std::vector<std::pair<std::string, std::string>> m_lstAttributes;  // in document order
    std::vector<std::shared_ptr<XML>> m_lstChildren;
};

}  // namespace Platform::UI
