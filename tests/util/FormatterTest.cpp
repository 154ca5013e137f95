/*
 * Checks Util::Format as plain text in, plain text out, with one table for well-formed
 * placeholders and one for malformed ones. Rows of the first table format their own arguments
 * while the table is being built, so the loop below it only compares finished strings. The second
 * table keeps the raw format text and runs it in the loop with the single argument 7.
 */
#include "util/Formatter.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(Formatter, FillsPlaceholdersAndFormats) {
    // strOut holds the finished result because the argument types and counts differ from row to
    // row, which one shared call in the loop could not express.
    struct Case { const char* strName; std::string strOut; const char* strWant; };
    // The digits of D3 count without the sign, so -5 gives -005. In the F2 row the float product
    // rounds to exactly 100.5 before it is formatted.
    const Case kCases[] = {
        {"plain", Util::Format("{0}", 5), "5"},
        {"two args, reordered", Util::Format("{1}-{0}", "a", 2), "2-a"},
        {"repeat", Util::Format("{0}{0}", 'x' == 'x'), "TrueTrue"},
        {"D2 pads", Util::Format("{0:D2}", 7), "07"},
        {"D2 keeps longer", Util::Format("{0:D2}", 123), "123"},
        {"D3 negative", Util::Format("{0:D3}", -5), "-005"},
        {"lower d", Util::Format("{1:d}", 0, 42), "42"},
        {"hex", Util::Format("{0:X4}", 255), "00FF"},
        {"hex lower", Util::Format("{0:x}", 255u), "ff"},
        {"fixed", Util::Format("{0:F2}", 1.005f * 100), "100.50"},
        {"fixed int", Util::Format("{0:F1}", 3), "3.0"},
        {"N groups", Util::Format("{0:N0}", 1234567), "1,234,567"},
        {"float shortest", Util::Format("{0}", 0.1f), "0.1"},
        {"double shortest", Util::Format("{0}", 1.5), "1.5"},
        {"big double", Util::Format("{0}", 1e20), "1E+20"},
        {"int64 min", Util::Format("{0}", std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
        {"uint64 max", Util::Format("{0}", std::numeric_limits<uint64_t>::max()), "18446744073709551615"},
        {"align right", Util::Format("[{0,4}]", 7), "[   7]"},
        {"align left", Util::Format("[{0,-4}]", 7), "[7   ]"},
        {"escaped braces", Util::Format("{{{0}}}", 1), "{1}"},
        {"text arg", Util::Format("get configs {0} fail", std::string("ConfigSkills")), "get configs ConfigSkills fail"},
        {"nan", Util::Format("{0}", std::numeric_limits<double>::quiet_NaN()), "NaN"},
        {"unknown spec falls back", Util::Format("{0:Q}", 3), "3"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        EXPECT_EQ(c.strOut, c.strWant);
    }
}

TEST(Formatter, MalformedPlaceholdersStayAsTheyStand) {
    struct Case { const char* strFormat; const char* strWant; };
    // Doubled braces are taken first: in "{{0}" the pair becomes one brace, then "0" and the lone
    // closing brace stay, giving "{0}".
    const Case kCases[] = {
        {"{", "{"},
        {"}", "}"},
        {"{0", "{0"},
        {"{x}", "{x}"},
        {"{}", "{}"},
        {"{3}", "{3}"},            // no such argument
        {"{-1}", "{-1}"},
        {"{0,}", "{0,}"},
        {"{0 :D2}", "07"},         // blanks before the colon are allowed
        {"{0;D2}", "{0;D2}"},
        {"{99999999999}", "{99999999999}"},
        {"a{0}{", "a7{"},
        {"{{0}", "{0}"},
        {"{ {0}", "{ 7"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strFormat);
        EXPECT_EQ(Util::Format(c.strFormat, 7), c.strWant);
    }
    // With no arguments index 0 does not exist, so the placeholder is kept.
    EXPECT_EQ(Util::Format("no args {0}"), "no args {0}");
}

}  // namespace
