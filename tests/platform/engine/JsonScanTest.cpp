// The kept-buffer JSON reader must take and refuse what nlohmann's own SAX reader does, hand the
// same events in the same order with the same number kinds, and stop where a handler says stop.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/JsonScan.h"
#include "util/alloc/AllocationCount.h"

namespace {

using Json = nlohmann::json;

// Every event as a line; a parse error as "error" (positions and messages may differ).
class Recorder : public nlohmann::json_sax<Json> {
public:
    std::string strLog;
    int nStopAfter = -1;  // events taken before the handler says stop (-1: never)
    // The event is logged before the stop is decided, so the one that stops the read is in the log
    // too. With nStopAfter = 2 the first event counts down to 1 and goes on, and the second
    // reaches 0 and returns false. A reader that ignored the stop would add further lines, and the
    // logs would differ.
    bool Take(const std::string& s) {
        strLog += s;
        strLog += '\n';
        return nStopAfter < 0 || --nStopAfter > 0;
    }
    bool null() override { return Take("null"); }
    bool boolean(bool b) override { return Take(b ? "true" : "false"); }
    // The prefix keeps the number kinds apart where the values are equal: "-0" is logged as "int
    // 0" and "0" as "uint 0".
    bool number_integer(number_integer_t n) override { return Take("int " + std::to_string(n)); }
    bool number_unsigned(number_unsigned_t n) override { return Take("uint " + std::to_string(n)); }
    // Both the converted value and the number's source text are logged, so "1.5" and "1.50" would
    // give different lines.
    bool number_float(number_float_t d, const string_t& s) override { return Take("float " + Json(d).dump() + " " + s); }
    // Dumping the string as JSON escapes line breaks and zero bytes, so a string's content cannot
    // pass for another line of the log. dump() throws on invalid UTF-8, so a handler given such a
    // string would end the test with an exception.
    bool string(string_t& s) override { return Take("string " + Json(s).dump()); }
    // JSON text has no binary values; the override exists because the base declares it pure
    // virtual.
    bool binary(binary_t&) override { return Take("binary"); }
    // The library's reader passes -1 as the size of a container whose length is not known ahead,
    // as in JSON text. Only whether it is -1 is logged: "{ 1" when it is.
    bool start_object(std::size_t n) override { return Take("{ " + std::to_string(n == static_cast<std::size_t>(-1))); }
    bool key(string_t& s) override { return Take("key " + Json(s).dump()); }
    bool end_object() override { return Take("}"); }
    bool start_array(std::size_t n) override { return Take("[ " + std::to_string(n == static_cast<std::size_t>(-1))); }
    bool end_array() override { return Take("]"); }
    // This does not go through Take, so an error uses up none of nStopAfter.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        strLog += "error\n";
        return false;
    }
};

// Each reader gets a recorder of its own, with its own copy of the stop count, because Take counts
// it down. Both the result and the whole log must match, so a refused text must also give the same
// events before its error.
void ExpectSame(const std::string& strText, int nStopAfter = -1) {
    Recorder theirs, ours;
    theirs.nStopAfter = ours.nStopAfter = nStopAfter;
    const bool bTheirs = Json::sax_parse(strText.begin(), strText.end(), &theirs);
    const bool bOurs = Platform::JsonScan::Parse(strText, ours);
    // The text is shown as a list of byte values because many of the texts are not valid UTF-8,
    // and dumping them as a JSON string would throw.
    EXPECT_EQ(bOurs, bTheirs) << "text: " << Json(Json::binary_t(std::vector<uint8_t>(strText.begin(), strText.end()))).dump();
    EXPECT_EQ(ours.strLog, theirs.strLog) << "text: " << strText;
}

TEST(JsonScan, TakesAndRefusesWhatTheLibraryReaderDoes) {
    const char* const kTexts[] = {
        // taken
        "{}", "[]", " {\"a\" : 1 } ", "[1,2,3]", "{\"a\":{\"b\":[true,false,null]},\"c\":\"x\"}", "0", "-0", "7", "\"s\"",
        "true", "null", "[[[[[]]]]]", "[{}, {}, []]", "{\"a\":1,\"a\":2}", "1.5", "-1.25e+3", "1E5", "0.0", "1e-400", "1e400",
        "18446744073709551615", "18446744073709551616", "-9223372036854775808", "-9223372036854775809", "\t\r\n[\n1\n]\n",
        "\"\\\" \\\\ \\/ \\b \\f \\n \\r \\t\"", "\"\\u0041\\u00e9\\u20AC\\ud83d\\ude00\"", "\"\\u0000\"", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\"",
        "\xef\xbb\xbf{\"bom\":1}", "{\"bundle\":\"b\",\"assets\":[{\"name\":\"A\",\"type\":\"text\",\"offset\":0,\"size\":3}]}",
        // refused
        "", " ", "{", "}", "[", "]", "[1,]", "{\"a\":1,}", "{,}", "[,1]", "{\"a\"}", "{\"a\" 1}", "{1:2}", "{'a':1}", "[1 2]",
        "01", "[01]", "-", "+1", ".5", "1.", "1.e3", "1e", "1e+", "0x10", "NaN", "Infinity", "-Infinity", "tru", "truex", "nul",
        "nullx", "[true false]", "\"abc", "\"a\\x\"", "\"\\u12\"", "\"\\u12G4\"", "\"\\ud83d\"", "\"\\ud83d\\u0041\"", "\"\\ude00\"",
        "\"a\nb\"", "\"\x01\"", "\"\xc0\xaf\"", "\"\xe0\x80\xaf\"", "\"\xed\xa0\x80\"", "\"\xf4\x90\x80\x80\"", "\"\xff\"", "\"\xc3\"",
        "\"\xe2\x82\"", "{} {}", "[] x", "1 2", "// c\n1", "/* c */ 1", "\xef\xbb{}", "\xef{}", "{\"a\":1}}", "[[]]]",
        "[\"a\",\"b\"", "{\"a\":[1,{\"b\":2}]"};
    // Each entry becomes a std::string that ends at its first zero byte, so texts holding one
    // cannot stand in the table. They follow below with their lengths given: 4 for "[1]" and the
    // zero byte after it.
    for (const char* sz : kTexts) ExpectSame(sz);
    ExpectSame(std::string("[1]\0", 4));  // a zero byte after the value
    ExpectSame(std::string("[1]\0x", 5));
    ExpectSame(std::string("[1,\0]", 5));
    ExpectSame(std::string("\"a\0b\"", 5));
}

TEST(JsonScan, StopsWhereTheHandlerSaysStop) {
    const std::string strText = "{\"a\":[1,2.5,\"x\",{\"b\":null}],\"c\":true}";
    // The text makes 14 events: three opening brackets, three closing ones, three keys and five
    // values. The last round therefore stops at the closing brace of the root, when nothing is
    // left to read.
    for (int nStop = 1; nStop <= 14; ++nStop) {
        SCOPED_TRACE(nStop);
        ExpectSame(strText, nStop);
    }
}

TEST(JsonScan, MutatedTextsReadAsTheLibraryReadsThem) {
    // Texts close to valid ones, as a damaged bundle header or record would be: every byte
    // changed, dropped or doubled, and random bytes put in, from a fixed seed.
    const std::string kBase[] = {
        "{\"bundle\":\"effect/a.bin\",\"assets\":[{\"name\":\"A\",\"type\":\"prefab\",\"offset\":0,\"size\":12}]}",
        "{\"length\": 1.25, \"width\": -3, \"h\": 1e3, \"s\": \"\\u00e9\\ud83d\\ude00\"}", "[0,-0,18446744073709551615,[],{}]"};
    std::mt19937 rng(20261221);
    const char kBytes[] = "{}[]\",:\\ 01-.eE+tfnu\xc3\xa9\xed\xf0\x80";
    for (const auto& strBase : kBase) {
        for (size_t i = 0; i < strBase.size(); ++i) {
            std::string s = strBase;
            // Each edit starts from the base text again, so these texts differ from it by a single
            // byte.
            s.erase(i, 1);
            ExpectSame(s);
            s = strBase;
            s.insert(i, 1, strBase[i]);
            ExpectSame(s);
        }
        for (int n = 0; n < 400; ++n) {
            std::string s = strBase;
            const int nEdits = 1 + static_cast<int>(rng() % 3);
            // Taking 1 from sizeof leaves out the terminator, so no zero byte is written. Edits
            // overwrite and keep the length; two may hit the same place or put back the byte that
            // was there.
            for (int k = 0; k < nEdits; ++k) s[rng() % s.size()] = kBytes[rng() % (sizeof(kBytes) - 1)];
            ExpectSame(s);
        }
    }
}

TEST(JsonScan, AWarmReadOfAHeaderAllocatesNothing) {
    // It only counts, and keeps none of the strings it is handed, so it adds no allocation to the
    // measured read. ++n is above zero, so each event returns true and the read goes on.
    struct Quiet : nlohmann::json_sax<Json> {
        int n = 0;
        bool null() override { return ++n; }
        bool boolean(bool) override { return ++n; }
        bool number_integer(number_integer_t) override { return ++n; }
        bool number_unsigned(number_unsigned_t) override { return ++n; }
        bool number_float(number_float_t, const string_t&) override { return ++n; }
        bool string(string_t&) override { return ++n; }
        bool binary(binary_t&) override { return ++n; }
        bool start_object(std::size_t) override { return ++n; }
        bool key(string_t&) override { return ++n; }
        bool end_object() override { return ++n; }
        bool start_array(std::size_t) override { return ++n; }
        bool end_array() override { return ++n; }
        bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
    };
    const std::string strHeader =
        "{\"bundle\":\"effect/effect/a_rather_long_bundle_name.bin\",\"assets\":[{\"name\":\"a_rather_long_asset_name\","
        "\"type\":\"prefab\",\"offset\":0,\"size\":1234},{\"name\":\"B\",\"type\":\"material\",\"offset\":1234,\"size\":1.5e3}]}";
    // The first read lets the reader's buffers grow to what this header needs; only the second is
    // measured.
    Quiet first;
    ASSERT_TRUE(Platform::JsonScan::Parse(strHeader, first));
    Quiet again;
    const uint64_t nBefore = Util::AllocationCount::ThisThread();
    const bool bOk = Platform::JsonScan::Parse(strHeader, again);
    // The count is taken before the checks, so what they allocate stays out of it.
    const uint64_t nAllocs = Util::AllocationCount::ThisThread() - nBefore;
    EXPECT_TRUE(bOk);
    EXPECT_EQ(again.n, first.n);
    // Counted out: 2 for the root's braces, 2 keys, 1 bundle name, 2 for the list's brackets, and
    // 10 for each asset (2 braces, 4 keys, 4 values), so 7 + 20 = 27.
    EXPECT_EQ(again.n, 27);  // the root, two keys and values, the list, two assets of four fields
    EXPECT_EQ(nAllocs, 0u) << "the reader's buffers were not kept";
}

}  // namespace

namespace {

// The records a bundle carries are read into the library's tree builder: the same tree as the
// library's own parse, or a discarded value where it would give one.
TEST(JsonScan, BuildsTheTreeTheLibraryParseBuilds) {
    const char* const kTexts[] = {"{\"length\": 1.25}", "{\"width\": 64, \"height\": -2, \"name\": \"t\\u00e9\", \"l\": [1, [2, {}]]}",
                                  "[]", "3", "{\"a\":}", "{\"a\":1e999}", "", "{\"a\":1} x", "{\"a\":\"\\ud800\"}"};
    for (const char* sz : kTexts) {
        SCOPED_TRACE(sz);
        const Json theirs = Json::parse(sz, nullptr, false);
        Json ours;
        // The false makes the builder note an error instead of throwing it, as the last argument
        // of Json::parse does above.
        nlohmann::detail::json_sax_dom_parser<Json> builder(ours, false);
        // The builder writes into ours as it goes, so a refused text can leave a tree behind:
        // "{\"a\":1} x" has its object built before the x is met. It is replaced by a discarded
        // value, which is what the library's parse returns.
        if (!Platform::JsonScan::Parse(sz, builder) || builder.is_errored()) ours = Json(Json::value_t::discarded);
        EXPECT_EQ(ours.is_discarded(), theirs.is_discarded());
        // Discarded values do not compare equal, even to each other, so the trees are compared
        // only when there is one.
        if (!theirs.is_discarded()) {
            EXPECT_EQ(ours, theirs);
        }
    }
}

}  // namespace
