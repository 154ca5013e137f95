// A kept text refilled by FormatInto reads exactly as a new Format of the same arguments, whatever
// it held before, and keeps its room once it held a text as long.
#include "util/Formatter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FormatInto, AKeptTextReadsAsANewFormatWhateverItHeldBefore) {
    std::string strKept;
    struct Case { const char* szName; std::string strWant; void (*fill)(std::string&); };
    const Case kCases[] = {
        {"long with floats", Util::Format("safe area left {0} right {1} top {2} bottom {3}", 1.5f, -2.25f, 30.0f, 0.1f),
         [](std::string& s) { Util::FormatInto(s, "safe area left {0} right {1} top {2} bottom {3}", 1.5f, -2.25f, 30.0f, 0.1f); }},
        {"short after long", Util::Format("{0}", 7), [](std::string& s) { Util::FormatInto(s, "{0}", 7); }},
        {"formats and alignment", Util::Format("[{0,-5}|{1:D3}|{2:X}]", "ab", 4, 255u),
         [](std::string& s) { Util::FormatInto(s, "[{0,-5}|{1:D3}|{2:X}]", "ab", 4, 255u); }},
        {"malformed and missing placeholders stay", Util::Format("{0} {x} {5} {", 1),
         [](std::string& s) { Util::FormatInto(s, "{0} {x} {5} {", 1); }},
        {"braces", Util::Format("{{{0}}}", true), [](std::string& s) { Util::FormatInto(s, "{{{0}}}", true); }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        c.fill(strKept);
        EXPECT_EQ(strKept, c.strWant);
    }

    // Once it held the long one, refills of that length stay in the same room.
    kCases[0].fill(strKept);
    const char* pRoom = strKept.data();
    for (const Case& c : kCases) {
        c.fill(strKept);
        EXPECT_EQ(strKept.data(), pRoom) << c.szName;
    }
}

}  // namespace
