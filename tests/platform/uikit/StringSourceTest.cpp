/*
 * Checks the table that maps string ids to the texts of one language, loaded from a resources XML
 * document. A good load replaces the language and the whole table; a failed one returns false,
 * logs an error and leaves both as they were. Lookups return an optional, which keeps an entry
 * with empty text apart from a missing id.
 */
#include <gtest/gtest.h>

#include "platform/uikit/StringSource.h"
#include "support/LogCapture.h"

using Platform::UI::StringSource;

namespace {

// The entries cover an escaped character, an empty text and a line break inside an element, which
// must come through as \n.
const char* const kEnglish = R"(<?xml version="1.0" encoding="utf-8"?>
<resources language="en">
  <string name="btnOk">OK</string>
  <string name="tip">Loading &amp; checking</string>
  <string name="empty"></string>
  <string name="multi">line one
line two</string>
</resources>)";

TEST(StringSource, MapsIdsToTexts) {
    StringSource strings;
    ASSERT_TRUE(strings.LoadFromXml(kEnglish));
    EXPECT_EQ(strings.language(), "en");
    // The entry with no text counts as one of the four.
    EXPECT_EQ(strings.size(), 4u);
    struct Case { const char* strId; std::optional<std::string> text; };
    const Case kCases[] = {
        {"btnOk", "OK"},
        {"tip", "Loading & checking"},
        {"empty", ""},
        {"multi", "line one\nline two"},
        {"missing", std::nullopt},
        {"BTNOK", std::nullopt},  // ids are exact
        {"", std::nullopt},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strId);
        EXPECT_EQ(strings.Get(c.strId), c.text);
    }
    EXPECT_EQ(strings.GetOr("missing", "fallback"), "fallback");
    EXPECT_EQ(strings.GetOr("btnOk", "fallback"), "OK");
}

TEST(StringSource, BadFilesKeepTheTableAndAreLogged) {
    // strLog is the part of the error message that shows which check turned the file down.
    struct Case { const char* strName; const char* strXml; const char* strLog; };
    const Case kCases[] = {
        {"unclosed tag", "<resources><string name=\"a\">x</resources>", "not valid XML"},
        {"text without an element", "hello", "No document element"},
        {"empty", "", "No document element"},
        {"garbage bytes", "<\x01\xff", "not valid XML"},
        {"wrong root", "<strings><string name=\"btnOk\">Nope</string></strings>", "no <resources> root"},
    };
    StringSource strings;
    // Loads a good table first, so there is something for the bad files to damage.
    ASSERT_TRUE(strings.LoadFromXml(kEnglish));
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        // A new capture for each case, so a message from an earlier file cannot satisfy this one.
        TestSupport::LogCapture log;
        EXPECT_FALSE(strings.LoadFromXml(c.strXml));
        EXPECT_TRUE(log.Contains(c.strLog, Platform::ILogSink::Error));
        EXPECT_EQ(strings.Get("btnOk"), "OK");
        EXPECT_EQ(strings.language(), "en");
    }
}

TEST(StringSource, NamelessEntriesAreSkippedAndRepeatsKeepTheFirst) {
    StringSource strings;
    TestSupport::LogCapture log;
    ASSERT_TRUE(strings.LoadFromXml(R"(<resources language="vi">
        <string>no name</string><string name="">empty name</string>
        <string name="a">first</string><string name="a">second</string><other name="b">ignored</other></resources>)"));
    // Of the five elements, the one without a name, the one with an empty name, the repeat and the
    // one that is not a string are left out. Skipping them does not make the load fail.
    EXPECT_EQ(strings.size(), 1u);
    EXPECT_EQ(strings.Get("a"), "first");
    EXPECT_EQ(strings.Get("b"), std::nullopt);
    EXPECT_TRUE(log.Contains("without a name", Platform::ILogSink::Warning));
    EXPECT_TRUE(log.Contains("repeated id a", Platform::ILogSink::Warning));

    // A new language replaces the old table entirely.
    ASSERT_TRUE(strings.LoadFromXml(R"(<resources language="es"><string name="b">hola</string></resources>)"));
    EXPECT_EQ(strings.language(), "es");
    // Ids from the old language must not show through, even where the new file lacks them.
    EXPECT_EQ(strings.Get("a"), std::nullopt);
    EXPECT_EQ(strings.Get("b"), "hola");
    strings.Clear();
    EXPECT_EQ(strings.size(), 0u);
}

}  // namespace
