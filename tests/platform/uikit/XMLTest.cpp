/*
 * Checks the XML reader on one well-formed document and on texts it must refuse. Parse returns the
 * root element, from which attributes, children and text are read; a typed read falls back to the
 * caller's default when the attribute is missing or has the wrong form. Malformed input throws
 * XMLException.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/uikit/XML.h"

using Platform::UI::XML;
using Platform::UI::XMLException;

namespace {

TEST(XML, ReadsElementsAttributesAndText) {
    auto pRoot = XML::Parse(R"(<?xml version="1.0"?>
<!-- update descriptor -->
<update version="12" force="TRUE" size="x12">
  <file name="a.bin" md5="00ff"/>
  <note>first &amp; <![CDATA[<raw>]]></note>
  <file name="b.bin"/>
</update>)");
    ASSERT_TRUE(pRoot);
    EXPECT_EQ(pRoot->name(), "update");
    struct IntCase { const char* strAttr; int nExpected; };
    // The default -1 marks a failed read: "12" gives 12, while "x12", "TRUE" and the missing
    // attribute all give -1.
    const IntCase kInts[] = {{"version", 12}, {"size", -1}, {"missing", -1}, {"force", -1}};
    for (const IntCase& c : kInts) {
        SCOPED_TRACE(c.strAttr);
        EXPECT_EQ(pRoot->GetAttributeInt(c.strAttr, -1), c.nExpected);
    }
    EXPECT_TRUE(pRoot->GetAttributeBool("force", false));
    EXPECT_FALSE(pRoot->GetAttributeBool("version", false));  // "12" is no bool
    EXPECT_EQ(pRoot->GetAttribute("missing", "dflt"), "dflt");

    auto lstFiles = pRoot->Elements("file");
    ASSERT_EQ(lstFiles.size(), 2u);
    EXPECT_EQ(lstFiles[0]->GetAttribute("name"), "a.bin");
    EXPECT_EQ(lstFiles[1]->GetAttribute("name"), "b.bin");
    EXPECT_FALSE(lstFiles[1]->HasAttribute("md5"));
    // Without a name all child elements count: two files and the note.
    EXPECT_EQ(pRoot->Elements().size(), 3u);
    ASSERT_TRUE(pRoot->GetNode("note"));
    // The decoded entity and the CDATA part join into one text, and <raw> is not taken for an
    // element.
    EXPECT_EQ(pRoot->GetNode("note")->text(), "first & <raw>");
    EXPECT_EQ(pRoot->GetNode("nothing"), nullptr);
}

TEST(XML, MalformedTextThrows) {
    std::string strDeep;
    // Well formed but one level over the limit, so depth alone must cause the throw; exactly
    // kMaxDepth levels pass below.
    for (int i = 0; i < XML::kMaxDepth + 1; ++i) strDeep += "<a>";
    for (int i = 0; i < XML::kMaxDepth + 1; ++i) strDeep += "</a>";
    struct Case { const char* strName; std::string strText; };
    const Case kCases[] = {
        {"empty", ""},
        {"text only", "hello"},
        {"unclosed", "<a><b></a>"},
        {"bad attribute", "<a x=1/>"},
        {"unfinished second element", "<a/><b"},
        {"too deep", strDeep},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        EXPECT_THROW(XML::Parse(c.strText), XMLException);
    }
    std::string strDeepOk;
    for (int i = 0; i < XML::kMaxDepth; ++i) strDeepOk += "<a>";
    for (int i = 0; i < XML::kMaxDepth; ++i) strDeepOk += "</a>";
    EXPECT_NO_THROW(XML::Parse(strDeepOk));
}

}  // namespace
