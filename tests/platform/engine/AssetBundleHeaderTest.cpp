// A bundle's header is read as it streams by: what it takes and refuses must be what a parsed
// tree of it gave, duplicate keys keeping their last value and unknown values of any depth skipped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Asset.h"
#include "platform/engine/AssetBundle.h"

using namespace Platform;

namespace {

// Builds a bundle image: four magic bytes, the header's length as 32 bits, the JSON header, then
// the payload that asset offsets point into.
std::vector<uint8_t> Image(const std::string& strHeader, const std::string& strPayload) {
    std::vector<uint8_t> v = {'S', 'B', 'F', '1'};
    const auto n = static_cast<uint32_t>(strHeader.size());
    // The length goes low byte first: a header of 300 bytes, 0x12C, is written as 2C 01 00 00.
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(n >> (8 * i)));
    v.insert(v.end(), strHeader.begin(), strHeader.end());
    v.insert(v.end(), strPayload.begin(), strPayload.end());
    return v;
}

TEST(AssetBundleHeader, RefusesWhatATreeOfTheHeaderRefused) {
    // The error tells how far reading got: a wrong root, bundle name or asset list, or text after
    // the root, spoils the description, while a bad field inside an entry makes that entry
    // incomplete. In the two "last ... wins" cases a good value is followed by one of the wrong
    // type, which must count. An offset of 0.5 is refused, not rounded.
    const struct { const char* szName; const char* szHeader; const char* szError; } kCases[] = {
        {"root array", R"([{"bundle":"b","assets":[]}])", "header is not a bundle description"},
        {"bundle a number", R"({"bundle":1,"assets":[]})", "header is not a bundle description"},
        {"assets an object", R"({"bundle":"b","assets":{}})", "header is not a bundle description"},
        {"last bundle wins", R"({"bundle":"b","assets":[],"bundle":[]})", "header is not a bundle description"},
        {"trailing text", R"({"bundle":"b","assets":[]} x)", "header is not a bundle description"},
        {"entry not an object", R"({"bundle":"b","assets":[1]})", "asset entry is incomplete"},
        {"last name wins", R"({"bundle":"b","assets":[{"name":"a","type":"text","offset":0,"size":1,"name":2}]})",
         "asset entry is incomplete"},
        {"offset a float", R"({"bundle":"b","assets":[{"name":"a","type":"text","offset":0.5,"size":1}]})",
         "asset entry is incomplete"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.szName);
        std::string strError;
        EXPECT_EQ(AssetBundle::Parse(Image(c.szHeader, "xyz"), strError), nullptr);
        EXPECT_EQ(strError, c.szError);
    }
}

TEST(AssetBundleHeader, TakesTheLastValuesAndSkipsUnknownOnes) {
    // The first asset list is replaced by the second; nested unknown values sit around the fields.
    const std::string strHeader =
        R"({"extra":{"assets":[{"name":"no"}],"deep":[[{}]]},"bundle":"first","assets":[{"name":"gone"}],)"
        R"("bundle":"b","assets":[{"name":"a","meta":{"name":"x","size":[9]},"type":"text","offset":9,"size":2,"offset":1},)"
        R"({"name":"c","type":"text","offset":0,"size":1}]})";
    std::string strError;
    auto p = AssetBundle::Parse(Image(strHeader, "xyz"), strError);
    ASSERT_NE(p, nullptr) << strError;
    EXPECT_EQ(p->name(), "b");
    // Neither "gone", from the replaced list, nor "no", from inside the unknown "extra", may
    // appear.
    EXPECT_EQ(p->GetAllAssetNames(), (std::vector<std::string>{"a", "c"}));
    auto pA = p->LoadAsset<TextAsset>("a");
    auto pC = p->LoadAsset<TextAsset>("c");
    ASSERT_TRUE(pA && pC);
    // The first offset, 9, lies outside the three-byte payload; the later 1 counts, and two bytes
    // from there are "yz". The name and size inside "meta" must not replace the entry's own, or
    // "a" would not be found.
    EXPECT_EQ(pA->text(), "yz") << "offsets count from the payload's start";
    EXPECT_EQ(pC->text(), "x");
}

}  // namespace
