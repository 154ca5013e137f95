/*
 * Checks the text format that carries a list of strings as one string: a two-digit item count,
 * then for each item a four-digit length and its characters. Pack builds the text or refuses items
 * that do not fit. Two readers take it apart: Unpack returns the leading items it could read,
 * while TryUnpack returns nothing unless the whole text is well formed. Tables fix exact texts and
 * edge cases, then cut and randomly damaged texts check that the two readers agree with each other
 * and with Pack.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "platform/sdk/PackedParam.h"

using Platform::PackedParam;
using Items = std::vector<std::string>;

namespace {

TEST(PackedParam, PacksCountAndLengths) {
    struct Case { const char* strName; Items items; std::string strPacked; };
    // For {"1", "ok"} the text is 02, then 0001 and 1, then 0002 and ok. Some literals are split
    // in two because a hex escape takes in all hex digits that follow, so an "a" straight after
    // \x80 would become part of the escape.
    const Case kCases[] = {
        {"no items", {}, "00"},
        {"one and ok", {"1", "ok"}, "02000110002ok"},
        {"empty item", {""}, "010000"},
        {"two-digit length", {std::string(12, 'x')}, "010012" + std::string(12, 'x')},
        {"digits inside an item", {"0003", "99"}, "02000400030002" "99"},
        // Lengths count the activity's characters: one unit for a basic-plane character
        // (three UTF-8 bytes here), two for one beyond it (four bytes).
        {"basic-plane character", {"\xE4\xB8\xAD"}, "010001\xE4\xB8\xAD"},
        {"character beyond the basic plane", {"\xF0\x9F\x98\x80" "a"}, "010003\xF0\x9F\x98\x80" "a"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        const std::optional<std::string> strPacked = PackedParam::Pack(c.items);
        ASSERT_TRUE(strPacked.has_value());
        EXPECT_EQ(*strPacked, c.strPacked);
        EXPECT_EQ(PackedParam::Unpack(*strPacked), c.items);
        EXPECT_EQ(PackedParam::TryUnpack(*strPacked), c.items);
    }
}

TEST(PackedParam, PackRefusesWhatTheFieldsCannotHold) {
    // The field widths set the limits: two digits count up to 99 items, four digits measure up to
    // 9999 units.
    EXPECT_TRUE(PackedParam::Pack(Items(99, "a")).has_value());
    EXPECT_FALSE(PackedParam::Pack(Items(100, "a")).has_value());
    EXPECT_TRUE(PackedParam::Pack({std::string(9999, 'a')}).has_value());
    EXPECT_FALSE(PackedParam::Pack({std::string(10000, 'a')}).has_value());
    // 5000 characters beyond the basic plane are 10000 units: one too many.
    std::string strWide;
    for (int i = 0; i < 5000; ++i) strWide += "\xF0\x9F\x98\x80";
    EXPECT_FALSE(PackedParam::Pack({strWide}).has_value());
    EXPECT_FALSE(PackedParam::Pack({"ok", "\xC3"}).has_value());        // cut sequence
    EXPECT_FALSE(PackedParam::Pack({"\xC0\xAF"}).has_value());          // overlong '/'
    EXPECT_FALSE(PackedParam::Pack({"\xED\xA0\x80"}).has_value());      // lone surrogate
}

TEST(PackedParam, RoundTripsLongReplies) {
    Items items;
    // Lengths run 0, 101, 202 up to 9898 for i = 98, so one reply with the full 99 items covers an
    // empty item and lengths of three and four digits. Neighbouring items use different letters,
    // so a reader that slips by one character gives a mismatch.
    for (int i = 0; i < 99; ++i) items.push_back(std::string(static_cast<size_t>(i * 101 % 9999), static_cast<char>('a' + i % 26)));
    const std::optional<std::string> strPacked = PackedParam::Pack(items);
    ASSERT_TRUE(strPacked.has_value());
    EXPECT_EQ(PackedParam::Unpack(*strPacked), items);
    EXPECT_EQ(PackedParam::TryUnpack(*strPacked), items);
}

// The bridge's reading keeps what it could read; the strict reading refuses the whole text.
TEST(PackedParam, MalformedInput) {
    struct Case { const char* strName; std::string strPacked; Items lenient; };
    // Lenient reading stops at the first item it cannot take whole. In 020001a0005abc it keeps
    // "a", then meets a length of 5 with three characters left and ends there. A bad count yields
    // no items at all, but a length that is not four digits reads as 0 and gives an empty item.
    const Case kCases[] = {
        {"empty text", "", {}},
        {"one character", "0", {}},
        {"count only, zero", "00", {}},  // well formed: the strict reading accepts it (below)
        {"count not digits", "x1" "0001a", {}},
        {"count with a sign", "+1" "0001a", {}},
        {"second item missing", "020003abc", {"abc"}},
        {"length runs past the text", "0100099abc", {}},
        {"second length runs past", "020001a0005abc", {"a"}},
        {"length field cut", "01000", {}},
        {"length not digits reads 0", "01x001abc", {""}},
        {"trailing characters", "010001ab", {"a"}},
        {"count larger than items", "050001a0001b", {"a", "b"}},
        {"length ends inside a character", "010001\xF0\x9F\x98\x80", {}},
        {"length ends inside a UTF-8 sequence", "010002\xE4\xB8", {}},
        {"invalid UTF-8 inside an item", "020001a0001\xFF", {"a"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        EXPECT_EQ(PackedParam::Unpack(c.strPacked), c.lenient);
        if (c.strPacked == "00") EXPECT_EQ(PackedParam::TryUnpack(c.strPacked), Items{});
        else EXPECT_FALSE(PackedParam::TryUnpack(c.strPacked).has_value());
    }
}

TEST(PackedParam, EveryPrefixOfAReplyReadsAsALeadingPartOfIt) {
    const Items items = {"1", "", "\xE4\xB8\xAD\xE6\x96\x87", "{\"a\":1}", "end"};
    const std::string strPacked = *PackedParam::Pack(items);
    // The full text is left out, as it is the one length the strict reader must accept. At n = 11
    // the text is 05000110000, which reads as "1" and an empty item.
    for (size_t n = 0; n < strPacked.size(); ++n) {
        SCOPED_TRACE(n);
        const Items got = PackedParam::Unpack(std::string_view(strPacked).substr(0, n));
        // Must come before std::equal, which takes no end for the second range and would read past
        // items if got were longer.
        ASSERT_LE(got.size(), items.size());
        // A cut reply never yields a half item: whatever was read equals the leading items.
        EXPECT_TRUE(std::equal(got.begin(), got.end(), items.begin()));
        EXPECT_FALSE(PackedParam::TryUnpack(std::string_view(strPacked).substr(0, n)).has_value());
    }
}

// Mangled replies (bytes flipped, cut, spliced) from a fixed seed: neither reading may crash,
// the lenient one never invents items, and whatever the strict one accepts packs back to the
// very same text.
TEST(PackedParam, MangledRepliesKeepTheReadingsConsistent) {
    // The engine's sequence is set by the C++ standard, and plain % is used instead of a
    // distribution, whose results vary between libraries. A failing round therefore repeats
    // everywhere.
    std::mt19937 rng(20261218);
    const Items kSeeds[] = {{"1", "ok"}, {"", "\xE4\xB8\xAD", "{\"Update\":{}}"}, {"\xF0\x9F\x98\x80", "0003", "99"}, {}};
    // Digits can damage counts and lengths into other plausible values, while the loose UTF-8
    // bytes and \xFF break characters. The sizeof - 1 below leaves out the closing zero byte.
    const char kAlphabet[] = "0123456789ab\xE4\xB8\xAD\xF0\x9F\x98\x80\xFF";
    for (int nRound = 0; nRound < 20000; ++nRound) {
        std::string strText = *PackedParam::Pack(kSeeds[static_cast<size_t>(nRound) % std::size(kSeeds)]);
        const int nEdits = 1 + static_cast<int>(rng() % 3);
        // An edit may cut the text to nothing, and the modulo by its size would then divide by
        // zero, so the loop ends early.
        for (int e = 0; e < nEdits && !strText.empty(); ++e) {
            const size_t nPos = rng() % strText.size();
            switch (rng() % 3) {
            case 0: strText[nPos] = kAlphabet[rng() % (sizeof(kAlphabet) - 1)]; break;
            case 1: strText.resize(nPos); break;
            default: strText.insert(nPos, 1, kAlphabet[rng() % (sizeof(kAlphabet) - 1)]); break;
            }
        }
        SCOPED_TRACE(strText);
        const Items lenient = PackedParam::Unpack(strText);
        // The bound applies only when the count is two digits. The cast is needed because isdigit
        // is undefined for negative char values, which bytes above 0x7F can be.
        if (strText.size() >= 2 && std::isdigit(static_cast<unsigned char>(strText[0])) &&
            std::isdigit(static_cast<unsigned char>(strText[1]))) {
            ASSERT_LE(lenient.size(), static_cast<size_t>((strText[0] - '0') * 10 + (strText[1] - '0')));
        }
        // Each item read must have used up its own bytes plus four length digits, after two for
        // the count. For 02000110002ok that is 5 + 6 + 2 = 13, the size of the text. The max
        // covers texts shorter than two bytes, where no item can be read.
        size_t nChars = 0;
        for (const std::string& strItem : lenient) nChars += strItem.size() + 4;
        ASSERT_LE(nChars + 2, std::max<size_t>(strText.size(), 2));
        if (const std::optional<Items> strict = PackedParam::TryUnpack(strText)) {
            ASSERT_EQ(*strict, lenient);
            ASSERT_EQ(PackedParam::Pack(*strict), strText);
        }
    }
}

}  // namespace
