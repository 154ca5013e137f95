/*
 * Checks the helper functions of Util::Utils, largely with tables of inputs and wanted answers
 * that a loop runs row by row, each under a trace naming the failing row. The readers share one
 * rule across text, XML, JSON and string lists: what is missing or does not convert comes back as
 * a default instead of an error. Lua arguments differ, since a wrong kind there raises a Lua
 * error. Later tests work on process-wide state (the shader lookup, the scene, the interface root,
 * the application values), so they put it back before they end.
 */
#include "util/Utils.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <vector>

#include "platform/engine/Application.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Shader.h"
#include "platform/engine/Transform.h"
#include "platform/lua/LuaArgs.h"
#include "platform/lua/LuaState.h"
#include "platform/uikit/GRoot.h"
#include "support/LogCapture.h"

namespace {

using Util::Utils;

// One text goes through all four number readers. The whole text has to be a number of the target
// type, or the answer is 0: "12abc" gives 0, not 12, and "1.5" is 0 for the integer readers while
// the float reader gets 1.5.
TEST(Utils, TextNumberReadsTable) {
    struct Case { std::string strText; int32_t nInt; uint32_t nUInt; int64_t nLong; float fFloat; };
    // Out of range means 0, not the nearest limit. 2147483648 is one past int32, so GetInt gives 0
    // while GetUInt and GetLong still read it, and 4294967296 is left to GetLong alone among the
    // integer readers. Float overflow ("1e999") and "nan" also read as 0.
    const Case kCases[] = {
        {"42", 42, 42, 42, 42.f},
        {"  -7 ", -7, 0, -7, -7.f},
        {"+15", 15, 15, 15, 15.f},
        {"", 0, 0, 0, 0.f},
        {"abc", 0, 0, 0, 0.f},
        {"12abc", 0, 0, 0, 0.f},
        {"1.5", 0, 0, 0, 1.5f},
        {"-0.25", 0, 0, 0, -0.25f},
        {"2147483647", 2147483647, 2147483647u, 2147483647, 2147483647.f},
        {"2147483648", 0, 2147483648u, 2147483648LL, 2147483648.f},
        {"-2147483648", std::numeric_limits<int32_t>::min(), 0, -2147483648LL, -2147483648.f},
        {"4294967296", 0, 0, 4294967296LL, 4294967296.f},
        {"9223372036854775807", 0, 0, std::numeric_limits<int64_t>::max(), 9223372036854775807.f},
        {"-9223372036854775808", 0, 0, std::numeric_limits<int64_t>::min(), -9223372036854775808.f},
        {"9223372036854775808", 0, 0, 0, 9223372036854775808.f},
        {"--1", 0, 0, 0, 0.f},
        {"+-1", 0, 0, 0, 0.f},
        {"1e3", 0, 0, 0, 1000.f},
        {"1,5", 0, 0, 0, 0.f},
        {"1e999", 0, 0, 0, 0.f},
        {"nan", 0, 0, 0, 0.f},
        {"-0", 0, 0, 0, -0.f},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE("[" + c.strText + "]");
        EXPECT_EQ(Utils::GetInt(c.strText), c.nInt);
        EXPECT_EQ(Utils::GetUInt(c.strText), c.nUInt);
        EXPECT_EQ(Utils::GetLong(c.strText), c.nLong);
        // The comparison allows a few rounding steps, which the long integers need because a float
        // cannot hold them exactly. It also takes -0 and 0 as equal, so the "-0" row does not
        // check the sign.
        EXPECT_FLOAT_EQ(Utils::GetFloat(c.strText), c.fFloat);
    }
}

// Just a null pointer and the exact text "0" are false. There is no trimming and no number
// parsing, so " 0", "00" and even "false" are true.
TEST(Utils, BoolReadsTable) {
    struct Case { const char* strText; bool bWant; };
    const Case kCases[] = {{nullptr, false}, {"0", false}, {"1", true}, {"false", true}, {"", true}, {" 0", true}, {"00", true}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strText ? c.strText : "(null)");
        EXPECT_EQ(Utils::GetBool(c.strText), c.bWant);
    }
}

TEST(Utils, XmlReads) {
    pugi::xml_document doc;
    // In this raw string the attribute holds a backslash followed by the letter n, not a line
    // break, and the XML parser passes both characters through unchanged. Turning them into a line
    // break is the work of GetString.
    ASSERT_TRUE(doc.load_string(R"(<n text="a\nb\\nc" empty="" num=" 12 " bad="x" tail="end\"/>)"));
    const pugi::xml_node node = doc.child("n");
    struct Case { const char* strAttr; std::string strWant; int32_t nWant; };
    // The conversion looks at the backslash and n pair alone and knows no escaped backslash: in
    // b\\nc the first backslash stays and the second becomes a line break together with the n. A
    // lone backslash at the end stays too. GetString keeps the blanks of " 12 ", while GetInt
    // reads past them.
    const Case kCases[] = {
        {"text", "a\nb\\\nc", 0}, {"empty", "", 0}, {"missing", "", 0}, {"num", " 12 ", 12}, {"bad", "x", 0}, {"tail", "end\\", 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strAttr);
        EXPECT_EQ(Utils::GetString(node, c.strAttr), c.strWant);
        EXPECT_EQ(Utils::GetInt(node, c.strAttr), c.nWant);
    }
    // A default-made node is pugixml's null node, the same thing a failed child() lookup returns,
    // so callers can chain lookups without checking each step.
    const pugi::xml_node none;
    EXPECT_EQ(Utils::GetString(none, "text"), "");
    EXPECT_EQ(Utils::GetInt(none, "num"), 0);
}

// A template because the two nlohmann types tested below are distinct, and the readers have to
// give the same answers for both.
template <class J>
void CheckJsonReads() {
    const J obj = J::parse(R"({"s":"hi","e":"","n":5,"neg":-3,"big":5000000000,"ns":"12","t":true,"f":false,
                             "zero":"0","nz":0,"one":1,"nul":null,"o":{"a":1},"arr":[1],"fl":1.5})");
    struct Case { const char* strKey; std::string strWant; int32_t nWant; bool bWant; };
    // GetString answers for JSON strings only, so the number 5 gives an empty text. GetInt takes
    // integers and numeric strings ("12" gives 12), but not 1.5, true or 5000000000, which does
    // not fit 32 bits. GetBool is false for false, 0, "0", null and a missing key, and true for
    // the other values here, objects and arrays included.
    const Case kCases[] = {
        {"s", "hi", 0, true},     {"e", "", 0, true},       {"n", "", 5, true},        {"neg", "", -3, true},
        {"big", "", 0, true},     {"ns", "12", 12, true},   {"t", "", 0, true},        {"f", "", 0, false},
        {"zero", "0", 0, false},  {"nz", "", 0, false},     {"one", "", 1, true},      {"nul", "", 0, false},
        {"o", "", 0, true},       {"arr", "", 0, true},     {"fl", "", 0, true},       {"missing", "", 0, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strKey);
        EXPECT_EQ(Utils::GetString(obj, c.strKey), c.strWant);
        EXPECT_EQ(Utils::GetInt(obj, c.strKey), c.nWant);
        EXPECT_EQ(Utils::GetBool(obj, c.strKey), c.bWant);
    }
    // Looking up a key in an array must not throw: nlohmann's own at() would, so the readers have
    // to check for an object first.
    const J notObject = J::parse("[1,2]");
    EXPECT_EQ(Utils::GetString(notObject, "s"), "");
    EXPECT_FALSE(Utils::GetBool(notObject, "s"));
}

TEST(Utils, JsonReads) {
    CheckJsonReads<nlohmann::json>();
    CheckJsonReads<nlohmann::ordered_json>();
}

TEST(Utils, ListReads) {
    const std::vector<std::string> lst = {"7", "x", "0", "-9000000000", "2.5"};
    struct Case { int nIndex; std::string strWant; int32_t nWant; int64_t nLong; float fWant; bool bWant; };
    // The index may lie outside the list on either side: 5 is one past the end and -1 is before
    // the start, and both give the defaults. Row 3 separates the widths, as -9000000000 fits 64
    // bits but not 32.
    const Case kCases[] = {
        {0, "7", 7, 7, 7.f, true},     {1, "x", 0, 0, 0.f, true},           {2, "0", 0, 0, 0.f, false},
        {3, "-9000000000", 0, -9000000000LL, -9e9f, true},                  {4, "2.5", 0, 0, 2.5f, true},
        {5, "", 0, 0, 0.f, false},     {-1, "", 0, 0, 0.f, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.nIndex);
        EXPECT_EQ(Utils::GetString(lst, c.nIndex), c.strWant);
        EXPECT_EQ(Utils::GetInt(lst, c.nIndex), c.nWant);
        EXPECT_EQ(Utils::GetLong(lst, c.nIndex), c.nLong);
        EXPECT_FLOAT_EQ(Utils::GetFloat(lst, c.nIndex), c.fWant);
        EXPECT_EQ(Utils::GetBool(lst, c.nIndex), c.bWant);
    }
    // With an empty list even index 0 is out of range.
    EXPECT_FALSE(Utils::GetBool(std::span<const std::string>(), 0));
}

// The flag chooses which separator cuts: "a=b=c" gives "a=b" and "c" at the last one, "a" and
// "b=c" at the first. The result tells whether a separator was found, not whether both sides were
// filled.
TEST(Utils, SplitTable) {
    struct Case { const char* strSrc; bool bLast; bool bOk; std::string strKey, strValue; };
    // Outputs start as "K" and "V" so that an untouched side shows.
    const Case kCases[] = {
        {"a=b=c", true, true, "a=b", "c"},  {"a=b=c", false, true, "a", "b=c"}, {"=c", true, true, "K", "c"},
        {"k=", false, true, "k", "V"},      {"abc", true, false, "K", "V"},      {"=", false, true, "K", "V"},
        {"", false, false, "K", "V"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.strSrc) + (c.bLast ? " by last" : " by first"));
        std::string strKey = "K", strValue = "V";
        const bool bOk = c.bLast ? Utils::GetSplitStringByLast(c.strSrc, '=', strKey, strValue)
                                 : Utils::GetSplitString(c.strSrc, '=', strKey, strValue);
        EXPECT_EQ(bOk, c.bOk);
        EXPECT_EQ(strKey, c.strKey);
        EXPECT_EQ(strValue, c.strValue);
    }
}

TEST(Utils, Utf8WithoutBom) {
    struct Case { std::vector<uint8_t> bytes; std::string strWant; };
    // The three mark bytes are dropped only when more bytes follow. The mark alone comes back
    // whole, and so does a cut-off mark of two bytes.
    const Case kCases[] = {
        {{0xEF, 0xBB, 0xBF}, "\xEF\xBB\xBF"},
        {{0xEF, 0xBB, 0xBF, 0x41}, "A"},
        {{0x41, 0x42}, "AB"},
        {{}, ""},
        {{0xEF, 0xBB}, "\xEF\xBB"},
    };
    for (const Case& c : kCases) {
        const auto got = Utils::GetUTF8StringWithoutBom(&c.bytes);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, c.strWant);
    }
    // Null gives no value at all, unlike the empty vector above, which gives a value holding an
    // empty text.
    EXPECT_FALSE(Utils::GetUTF8StringWithoutBom(static_cast<const std::vector<uint8_t>*>(nullptr)).has_value());
}

TEST(Utils, TryParseXml) {
    TestSupport::LogCapture log;
    pugi::xml_document doc;
    EXPECT_FALSE(Utils::TryParse(nullptr, doc));
    // The leading byte order mark must not stop the parse.
    const std::string strGood = "\xEF\xBB\xBF<root><item id=\"3\"/></root>";
    const std::vector<uint8_t> good(strGood.begin(), strGood.end());
    ASSERT_TRUE(Utils::TryParse(&good, doc));
    EXPECT_EQ(Utils::GetInt(doc.child("root").child("item"), "id"), 3);

    const std::string strBad = "<root><item></root>";
    const std::vector<uint8_t> bad(strBad.begin(), strBad.end());
    // The same document is used again on purpose: it still holds the good tree here, so the next
    // check shows that a failed parse leaves nothing of the earlier content behind.
    EXPECT_FALSE(Utils::TryParse(&bad, doc));
    EXPECT_FALSE(doc.first_child());
    EXPECT_TRUE(log.Contains("Utils: XML parse error"));
}

TEST(Utils, TimeRoundTrips) {
    // The broken-down time is local, so the round trip has to hold whatever zone the machine is
    // set to. This is why the test compares stamps and not hours.
    const std::tm epoch = Utils::GetDateTime(0);
    EXPECT_EQ(Utils::GetTimeStamp(epoch), 0);
    const std::tm t = Utils::GetDateTime(1700000000);
    EXPECT_EQ(Utils::GetTimeStamp(t), 1700000000);
    // The local reading of 0 differs from UTC by the zone offset only.
    std::tm utc{};
    const std::time_t zero = 0;
    gmtime_r(&zero, &utc);
    EXPECT_EQ(utc.tm_year, 70);
    // Turns the zone offset into the minute that local clocks showed at stamp 0. The remainder
    // keeps the sign of the offset, hence the added 60: at -3:30 the offset is -12600 seconds, or
    // -210 minutes, whose remainder is -30, and that becomes 30. At +5:30 it is 330 minutes, which
    // gives 30 directly.
    EXPECT_EQ(epoch.tm_min, (epoch.tm_gmtoff / 60 % 60 + 60) % 60);
    const int32_t nNow = Utils::GetLocalTimeWithTimeStamp();
    // The clock is read twice, so the two stamps may fall in different seconds. The margin of 2
    // allows for that.
    EXPECT_NEAR(Utils::GetTimeStamp(Utils::GetLocalTimeWithDateTime()), nNow, 2);
}

// The digest is written in upper-case hex. Code that compares it with a lower-case digest has to
// convert one of them.
TEST(Utils, Md5Table) {
    struct Case { std::string strText; const char* strWant; };
    const Case kCases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"The quick brown fox jumps over the lazy dog", "9E107D9D372BB6826BD81D3542A419D6"},
        // Each non-ASCII character counts as "?", whatever its UTF-8 length.
        {"\xC3\xA9", "D1457B72C3FB323A2671125AEF3EAB5D"},      // md5("?")
        {"a\xE4\xB8\xADz", "485FCB73A8125F43D386D9DD7C83DF70"},  // md5("a?z")
    };
    for (size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(kCases[i].strText);
        EXPECT_EQ(Utils::Md5Hash(kCases[i].strText), kCases[i].strWant);
    }
    // The replacement happens before hashing, so different texts can share a digest: any single
    // non-ASCII character between "a" and "z" hashes like "a?z".
    EXPECT_EQ(Utils::Md5Hash("a\xE4\xB8\xADz"), Utils::Md5Hash("a?z"));
    // A four-byte character also counts as one "?", although it would take two units in UTF-16.
    EXPECT_EQ(Utils::Md5Hash("\xF0\x9F\x98\x80"), Utils::Md5Hash("?"));
}

TEST(Utils, ResNameTable) {
    struct Case { const char* strIn; bool bOk; const char* strName; const char* strPath; };
    // Names and paths are lower-cased, and the path gets the platform folder in front. If the
    // input has a dot, the path is cut at the last one and ends in .bin; without a dot nothing is
    // added. The cut does not care about slashes, so "dir.v2/File" gives the path dir.bin and
    // keeps the whole text as its name.
    const Case kCases[] = {
        {"UI/Icon/Hero01.png", true, "hero01", "android/res/ui/icon/hero01.bin"},
        {"UI/Icon/Hero01", true, "hero01", "android/res/ui/icon/hero01"},
        {"Model.Bundle", true, "model", "android/res/model.bin"},
        {"dir.v2/File", true, "dir.v2/file", "android/res/dir.bin"},
        {".png", true, ".png", "android/res/.bin"},
        {"a/b.c.d", true, "b.c", "android/res/a/b.c.bin"},
        {"../secret.png", false, "", ""},
        {"/etc/passwd", false, "", ""},
        {"ui\\icon.png", false, "", ""},
        {"ui/./x.png", false, "", ""},
        {"", false, "", ""},
    };
    TestSupport::LogCapture log;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strIn);
        // Starting from "old" shows that a refused name (a "." or ".." part, a leading slash, a
        // backslash, an empty text) clears both outputs and does not leave the caller's earlier
        // values in place.
        std::string strName = "old", strPath = "old";
        EXPECT_EQ(Utils::GetResName(c.strIn, strName, strPath), c.bOk);
        EXPECT_EQ(strName, c.strName);
        EXPECT_EQ(strPath, c.strPath);
    }
    EXPECT_TRUE(log.Contains("GetResName refused"));
}

TEST(Utils, FixedAnswers) {
    EXPECT_TRUE(Utils::IsLoadResFromAssetBundle());
    EXPECT_TRUE(Utils::IsLoadLuaFromAssetBundle());
    EXPECT_TRUE(Utils::IsLoadUIFromAssetBundle());
    // Indicators 1 to 3 map to 10001 to 10003. Values on either side, here -1, 0 and 4, give 0.
    const int kWant[] = {0, 10001, 10002, 10003, 0};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Utils::GetSkillEffectIDBySkillFootIndicator(i), kWant[i]) << i;
    EXPECT_EQ(Utils::GetSkillEffectIDBySkillFootIndicator(-1), 0);
}

std::vector<std::string> g_shaderLookups;  // names the installed lookup was asked for
// Answers with the same known shader whatever name it gets, so a result that came through the
// lookup can be told from the engine's fallback.
std::shared_ptr<Platform::Shader> RecordingShaderLookup(const std::string& strName) {
    g_shaderLookups.push_back(strName);
    return Platform::Shader::Find("Morvane/UtilsTestShader");
}

// GetShader tries three sources in order: the engine's own shaders, then the installed lookup,
// then the fallback shader. The test first runs with no lookup installed, so the missing name has
// to end at the fallback.
TEST(Utils, GetShaderAsksTheInstalledLookupOnlyForWhatTheEngineLacks) {
    Platform::Shader::AddBuiltin("Morvane/UtilsTestShader");
    g_shaderLookups.clear();
    Utils::SetShaderLookup(nullptr);
    EXPECT_EQ(Utils::GetShader("Morvane/NoSuchShader"), Platform::Shader::Fallback()) << "nothing installed";

    Utils::SetShaderLookup(&RecordingShaderLookup);
    auto pKnown = Utils::GetShader("Morvane/UtilsTestShader");
    ASSERT_NE(pKnown, nullptr);
    EXPECT_EQ(pKnown->name(), "Morvane/UtilsTestShader");
    EXPECT_TRUE(g_shaderLookups.empty()) << "the engine knew it";

    EXPECT_EQ(Utils::GetShader("Morvane/NoSuchShader"), pKnown) << "the lookup's answer";
    EXPECT_EQ(g_shaderLookups, std::vector<std::string>{"Morvane/NoSuchShader"});
    // The lookup is shared by the whole process. Left installed, it would go on answering for
    // missing shaders in later tests.
    Utils::SetShaderLookup(nullptr);
}

TEST(Utils, AngleVector360Table) {
    using Platform::Vector3;
    struct Case { Vector3 from, to; float fWant; };
    // The order of the arguments matters: x to z gives 270 and z to x gives 90. Equal directions
    // give 360 and not 0, and so does a zero vector. The last row passes both vectors to
    // Vector3::Angle with their height of 5, without flattening them first.
    const Case kCases[] = {
        {{1, 0, 0}, {0, 0, 1}, 270.f}, {{0, 0, 1}, {1, 0, 0}, 90.f}, {{1, 0, 0}, {1, 0, 0}, 360.f},
        {{1, 0, 0}, {-1, 0, 0}, 180.f}, {{0, 0, 0}, {1, 0, 0}, 360.f}, {{2, 5, 0}, {0, 5, 2}, 360.f - Vector3::Angle({2, 5, 0}, {0, 5, 2})},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.from.ToString() + " " + c.to.ToString());
        EXPECT_NEAR(Utils::AngleVector360(c.from, c.to), c.fWant, 1e-3f);
    }
}

class UtilsSceneTest : public ::testing::Test {
protected:
    // The tests hold plain pointers into the scene and do not free them. Clearing the scene here
    // keeps one test's objects out of the next.
    void TearDown() override { Platform::SceneObject::DestroyAll(); }
};

TEST_F(UtilsSceneTest, FindTransformPrefersThePathThenSearchesDepthFirst) {
    using Platform::SceneObject;
    SceneObject* pRoot = SceneObject::Create("root");
    SceneObject* pA = SceneObject::Create("A", pRoot->transform());
    // The inner call makes A1 under A, then X goes under A1. This X lies deeper than the one under
    // B, which lets the test tell depth-first from breadth-first order.
    SceneObject* pDeepX = SceneObject::Create("X", SceneObject::Create("A1", pA->transform())->transform());
    SceneObject* pB = SceneObject::Create("B", pRoot->transform());
    SceneObject* pBX = SceneObject::Create("X", pB->transform());
    SceneObject* pHead = SceneObject::Create("Head", SceneObject::Create("Body", pB->transform())->transform());

    struct Case { const char* strName; Platform::Transform* pWant; };
    // "Body/Head" is no path from the root, whose children are A and B. It is found because the
    // search tries the whole path again at the nodes below, and it matches at B.
    const Case kCases[] = {
        {"B", pB->transform()},
        {"X", pDeepX->transform()},  // depth-first: under A before B
        {"Body/Head", pHead->transform()},
        {"Head", pHead->transform()},
        {"none", nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        EXPECT_EQ(Utils::FindTransform(pRoot->transform(), c.strName), c.pWant);
    }
    // Starting from B, the search sees only B's own subtree, so the other X comes back.
    EXPECT_EQ(Utils::FindTransform(pB->transform(), "X"), pBX->transform());
    EXPECT_EQ(Utils::FindTransform(nullptr, "X"), nullptr);
}

TEST_F(UtilsSceneTest, DestroyChildrenDestroysAndDetachesAll) {
    using Platform::SceneObject;
    SceneObject* pRoot = SceneObject::Create("root");
    std::vector<std::weak_ptr<SceneObject>> kids;
    // Weak pointers, because the children may be freed during the test and a plain pointer could
    // then not be checked.
    for (const char* n : {"a", "b", "c"}) kids.push_back(SceneObject::Create(n, pRoot->transform())->Weak());
    Utils::DestroyChildren(pRoot->transform());
    EXPECT_EQ(pRoot->transform()->childCount(), 0);
    for (auto& w : kids) {
        auto p = w.lock();
        // Straight after the call a child may be freed already or only marked and waiting in the
        // queue; both are accepted. The locked pointer ends with each round, so it does not keep a
        // child alive for the expired() check below.
        EXPECT_TRUE(!p || p->IsDestroyed());
    }
    SceneObject::ProcessDestroyQueue();
    for (auto& w : kids) EXPECT_TRUE(w.expired());
    // Null is accepted and does nothing. The root itself must outlive the removal of its children.
    Utils::DestroyChildren(nullptr);
    EXPECT_FALSE(pRoot->IsDestroyed());
}

TEST(Utils, ToJsonWritesThePlatformJson) {
    EXPECT_EQ(Utils::ToJson(std::vector<int>{1, 2}), "[1,2]");
    EXPECT_EQ(Utils::ToJson(std::map<std::string, int>{{"a", 1}}), R"({"a":1})");
}

}  // namespace

TEST(Utils, LuaArgumentReadsRaiseLuaErrorsForWrongKinds) {
    Platform::Lua::LuaState lua;
    ASSERT_TRUE(lua.Open());
    // Argument positions count from 1, as in Lua. T.Str reads position 2, so its rows pass a first
    // argument that is not looked at.
    ASSERT_TRUE(lua.RegisterFunction("T.Int", [](Platform::Lua::LuaArgs& a) -> Platform::Lua::LuaValues {
        return {static_cast<int64_t>(Util::Utils::GetInt(a, 1))};
    }));
    ASSERT_TRUE(lua.RegisterFunction("T.Str", [](Platform::Lua::LuaArgs& a) -> Platform::Lua::LuaValues {
        return {Util::Utils::GetString(a, 2)};
    }));
    struct Case { const char* strChunk; bool bOk; const char* strResult; };
    // Numbers lose their fraction towards zero, so -7.9 gives -7. Unlike the text readers, this
    // one neither converts the string '5' nor turns an oversized number into 0: both raise an
    // error, and strResult then holds a part of the wanted message.
    const Case kCases[] = {
        {"return T.Int(42)", true, "42"},
        {"return T.Int(-7.9)", true, "-7"},
        {"return T.Int(2147483647)", true, "2147483647"},
        {"return T.Int(2147483648)", false, "32-bit"},
        {"return T.Int('5')", false, "number expected"},
        {"return T.Int()", false, "number expected"},
        {"return T.Str(1, 'two')", true, "two"},
        {"return T.Str('one', 2)", false, "string expected"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strChunk);
        TestSupport::LogCapture quiet;
        const Platform::Lua::CallResult r = lua.DoString(c.strChunk);
        ASSERT_EQ(r.bOk, c.bOk) << r.strError;
        if (c.bOk) {
            ASSERT_EQ(r.values.size(), 1u);
            const std::string strGot = r.values[0].GetKind() == Platform::Lua::LuaValue::Kind::String
                                           ? r.values[0].AsString().value_or("?")
                                           : std::to_string(r.values[0].AsInt().value_or(-1));
            EXPECT_EQ(strGot, c.strResult);
        } else {
            EXPECT_NE(r.strError.find(c.strResult), std::string::npos) << r.strError;
        }
    }
    lua.Close();
}

TEST(Utils, InterfaceScaleAndDeviceQueries) {
    auto& root = Platform::UI::GRoot::inst();
    root.ResetForTest();
    EXPECT_FLOAT_EQ(Util::Utils::UIScale().x, 1.f);
    EXPECT_FLOAT_EQ(Util::Utils::UIScale().y, 1.f);
    // The two axes are scaled separately from a 1280 by 720 design: 2560 / 1280 is 2 and 1080 /
    // 720 is 1.5.
    root.SetScreenSize(2560, 1080);
    EXPECT_FLOAT_EQ(Util::Utils::UIScale().x, 2.f);
    EXPECT_FLOAT_EQ(Util::Utils::UIScale().y, 1.5f);
    root.ResetForTest();

    Platform::Application::ResetForTest();
    EXPECT_TRUE(Util::Utils::IsWIFI());
    Platform::Application::SetInternetReachability(Platform::NetworkReachability::ReachableViaCarrierDataNetwork);
    EXPECT_FALSE(Util::Utils::IsWIFI());
    // No connection counts as not on WIFI, just like a carrier connection.
    Platform::Application::SetInternetReachability(Platform::NetworkReachability::NotReachable);
    EXPECT_FALSE(Util::Utils::IsWIFI());
    EXPECT_FLOAT_EQ(Util::Utils::GetBatteryLevel(), 1.f);
    Platform::Application::SetBatteryLevel(0.25f);
    EXPECT_FLOAT_EQ(Util::Utils::GetBatteryLevel(), 0.25f);
    Platform::Application::ResetForTest();
}

TEST(Utils, ToWorldThroughTheInterfaceCamera) {
    auto& root = Platform::UI::GRoot::inst();
    struct Case { int nScreenW, nScreenH; float x, y; Platform::Vector3 world; };
    // One screen pixel is 0.01 world units; the screen's top left is the origin, y up.
    const Case kCases[] = {
        {1280, 720, 0, 0, {0, 0, 0}},
        {1280, 720, 100, 50, {1.f, -0.5f, 0}},
        {1280, 720, 1280, 720, {12.8f, -7.2f, 0}},
        {1920, 1080, 100, 50, {1.5f, -0.75f, 0}},    // content scale 1.5
        {2560, 1080, 640, 360, {9.6f, -5.4f, 0}},    // the smaller axis ratio, 1.5, scales both
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.nScreenW) + "x" + std::to_string(c.nScreenH) + " at " + std::to_string(c.x) + "," +
                     std::to_string(c.y));
        root.SetScreenSize(c.nScreenW, c.nScreenH);
        const Platform::Vector3 v = Util::Utils::ToWorld(c.x, c.y);
        EXPECT_NEAR(v.x, c.world.x, 1e-4f);
        EXPECT_NEAR(v.y, c.world.y, 1e-4f);
        EXPECT_NEAR(v.z, c.world.z, 1e-4f);
    }
    // A scene reset takes the camera with it; the next call makes it again.
    root.SetScreenSize(1280, 720);
    Platform::SceneObject::DestroyAll();
    EXPECT_NEAR(Util::Utils::ToWorld(100, 50).y, -0.5f, 1e-4f);
    root.ResetForTest();
}
