#include "util/FName.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_map>

#include "support/LogCapture.h"

namespace {

using Util::FName;

TEST(FName, HashIsTimes31OverUtf16Units) {
    TestSupport::LogCapture log;  // "Aa" and "BB" clash on purpose
    struct Case { const char* strText; int32_t nHash; };
    const Case kCases[] = {
        {"", 0},
        {"a", 97},
        {"ab", 97 * 31 + 98},
        {"Aa", 2112},
        {"BB", 2112},
        {"\xC3\xA9", 0xE9},                    // U+00E9: one unit
        {"\xE4\xB8\xAD", 0x4E2D},              // U+4E2D: one unit
        {"\xF0\x9F\x98\x80", 0xD83D * 31 + 0xDE00},  // U+1F600: a surrogate pair
        {"\xFF", 0xFFFD},                      // malformed byte
        // Wraps in 32 bits: 31^7 * 'a' alone exceeds 2^32; the second lands on INT_MIN.
        {"aaaaaaaa", 312017024},
        {"polygenelubricants", INT32_MIN},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strText);
        EXPECT_EQ(FName::HashOf(c.strText), c.nHash);
        EXPECT_EQ(FName(c.strText).GetHashCode(), c.nHash);
    }
}

TEST(FName, SameTextSameNameAndText) {
    const FName a("Hero_Knight"), b("Hero_Knight");
    EXPECT_EQ(a, b);
    EXPECT_TRUE(a.Equals(b));
    EXPECT_EQ(a.ToString(), "Hero_Knight");
    EXPECT_EQ(b.ToString(), "Hero_Knight");
    EXPECT_NE(a, FName("Hero_Mage"));
}

TEST(FName, EmptyName) {
    FName::Init();
    const FName def;
    EXPECT_EQ(def.GetHashCode(), 0);
    EXPECT_EQ(def.ToString(), "");
    EXPECT_TRUE(def.IsEmpty());
    EXPECT_EQ(def, FName(""));
}

TEST(FName, UnknownHashGivesEmptyText) {
    // A hash never registered (built from a bare number elsewhere).
    EXPECT_EQ(FName::GetName(0x7EADBEEF), "");
    FName bare;
    bare.hashCode = 0x7EADBEEE;
    EXPECT_EQ(bare.ToString(), "");
}

TEST(FName, CollisionIsLoggedAndTheFirstTextKept) {
    TestSupport::LogCapture log;
    const FName first("Ab");   // 65 * 31 + 98 = 2113
    const FName second("BC");  // 66 * 31 + 67 = 2113
    EXPECT_EQ(first.GetHashCode(), second.GetHashCode());
    EXPECT_TRUE(log.Contains("\"BC\"", Platform::ILogSink::Error));
    EXPECT_TRUE(log.Contains("\"Ab\"", Platform::ILogSink::Error));
    EXPECT_EQ(second.ToString(), "Ab");
    const size_t nErrors = log.Count(Platform::ILogSink::Error);
    // Registering the same text again is no clash.
    FName again("Ab");
    EXPECT_EQ(log.Count(Platform::ILogSink::Error), nErrors);
}

TEST(FName, KeysMapsByHash) {
    std::unordered_map<FName, int> map;
    map[FName("skill_1")] = 1;
    map[FName("skill_2")] = 2;
    EXPECT_EQ(map.at(FName("skill_1")), 1);
    EXPECT_EQ(map.size(), 2u);
}

}  // namespace
