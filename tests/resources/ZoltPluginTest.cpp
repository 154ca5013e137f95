/*
 * Loads files through ZoltPlugin twice over: from a real temporary directory, and through a table
 * of fake native functions put in with SetNativeForTest. The fake keeps its answers and counters
 * in static members, because plain function pointers carry no object, so a case sets them before
 * the load and compares frees with allocations after it. A last part holds the curl error list
 * against libcurl, by static_assert while compiling and by a walk over the values at run time.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "resources/ZoltPlugin.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

using Engine::ZoltPlugin;

namespace {

// A misbehaving native module: what it returns is set per case; frees are counted.
struct FakeModule {
    static inline int32_t s_nResult = 1;
    static inline uint64_t s_nSize = 0;
    static inline bool s_bBuffer = true;
    static inline int s_nAllocated = 0;
    static inline int s_nFreed = 0;
    static int32_t Exist(const char*) { return 0; }
    // Reports s_nSize whatever was allocated, so a case can pair a live buffer with size 0, or no
    // buffer with size 8. With a buffer, a size above 8 would claim bytes that don't exist.
    static int32_t Load(const char*, uint8_t** content, uint64_t* size, int32_t) {
        *content = nullptr;
        if (s_bBuffer) {
            *content = static_cast<uint8_t*>(std::malloc(8));
            std::memset(*content, 'z', 8);
            ++s_nAllocated;
        }
        *size = s_nSize;
        return s_nResult;
    }
    static void Free(void* p) {
        ++s_nFreed;
        std::free(p);
    }
};

class ZoltPluginTest : public ::testing::Test {
protected:
    // Runs after a failed assertion too, so the fake table doesn't stay installed for the next
    // test.
    void TearDown() override { ZoltPlugin::SetNativeForTest(nullptr); }
};

TEST_F(ZoltPluginTest, ReadsRealFilesAndTreatsEmptyAsMissing) {
    TestSupport::TempDir dir;
    const std::string strFile = dir.Write("m.sdf", "data");
    const std::string strEmpty = dir.Write("e.sdf", "");
    auto bytes = ZoltPlugin::LoadBytesFromFile(strFile);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "data");
    EXPECT_FALSE(ZoltPlugin::LoadBytesFromFile(strEmpty).has_value());
    EXPECT_FALSE(ZoltPlugin::LoadBytesFromFile(dir.Str() + "/none").has_value());
    EXPECT_NE(ZoltPlugin::Zolt_Exist(""), Engine::ZFE_OK);
}

TEST_F(ZoltPluginTest, EveryBufferGoesBackAndNullBufferIsFailure) {
    // Static because the plugin holds this pointer until TearDown, when the test body's locals are
    // already gone.
    static const ZoltPlugin::Native kFake = {&FakeModule::Exist, &FakeModule::Load, &FakeModule::Free};
    ZoltPlugin::SetNativeForTest(&kFake);
    struct Case { const char* szName; int32_t nResult; uint64_t nSize; bool bBuffer; bool bBytes; };
    const Case kCases[] = {
        {"true with bytes", 1, 8, true, true},
        {"true with size 0 still has a buffer", 1, 0, true, false},
        {"true with no buffer but a size", 1, 8, false, false},
        {"false with a buffer", 0, 8, true, false},
    };
    TestSupport::LogCapture log;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        FakeModule::s_nResult = c.nResult;
        FakeModule::s_nSize = c.nSize;
        FakeModule::s_bBuffer = c.bBuffer;
        FakeModule::s_nAllocated = FakeModule::s_nFreed = 0;
        const auto bytes = ZoltPlugin::LoadBytesFromFile("any");
        EXPECT_EQ(bytes.has_value(), c.bBytes);
        if (bytes) {
            EXPECT_EQ(bytes->size(), c.nSize);
        }
        // A null buffer must not be freed either: Free counts before it releases, so in the third
        // case such a call would give 1 against 0.
        EXPECT_EQ(FakeModule::s_nFreed, FakeModule::s_nAllocated);
    }
    EXPECT_TRUE(log.Contains("gave no buffer"));
}

}  // namespace

// The module's curl codes carry libcurl's own names and values: checked against libcurl's header
// when this compiles, and the run checks that the list has no gap and ends where libcurl's does.
#include <curl/curl.h>

namespace {

#define MORVANE_CHECK_CURL(name, value) \
    static_assert(static_cast<int>(Engine::zCurlError::name) == (value) && ::name == (value), #name " differs from libcurl");
MORVANE_ZCURL_ERRORS(MORVANE_CHECK_CURL)
#undef MORVANE_CHECK_CURL

TEST(ZoltCurlError, CodesRunWithoutGapFromOkToHttp2StreamThenLast) {
    std::vector<int> lstValues;
#define MORVANE_COLLECT(name, value) lstValues.push_back(static_cast<int>(Engine::zCurlError::name));
    MORVANE_ZCURL_ERRORS(MORVANE_COLLECT)
#undef MORVANE_COLLECT
    ASSERT_EQ(lstValues.size(), 93u);
    // Entry i must equal i, so 93 entries run from 0 to 92 in order, with no repeats.
    for (size_t i = 0; i < lstValues.size(); ++i) EXPECT_EQ(lstValues[i], static_cast<int>(i));
    EXPECT_EQ(static_cast<int>(Engine::zCurlError::CURLE_HTTP2_STREAM), 92);
    EXPECT_EQ(static_cast<int>(Engine::zCurlError::CURL_LAST), 93);
}

}  // namespace
