#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/bs/BSLog.h"
#include "platform/bs/ZoltModule.h"
#include "support/TempDir.h"

namespace {

TEST(ZoltModule, ExistTellsThereFromMissing) {
    TestSupport::TempDir dir;
    const std::string strFile = dir.Write("maps/1.mask", "abc");
    EXPECT_EQ(Zolt_Exist(strFile.c_str()), 0);
    EXPECT_NE(Zolt_Exist(""), 0);
    EXPECT_NE(Zolt_Exist(nullptr), 0);
    EXPECT_NE(Zolt_Exist((dir.Str() + "/maps/2.mask").c_str()), 0);
    EXPECT_NE(Zolt_Exist((dir.Str() + "/maps").c_str()), 0);  // a folder is not a file
}

TEST(ZoltModule, LoadFileContentHandsOutOwnedBuffer) {
    TestSupport::TempDir dir;
    const std::string strFile = dir.Write("a.bin", std::string("\x01\x02\x03", 3));
    uint8_t* p = reinterpret_cast<uint8_t*>(0x1);
    uint64_t n = 99;
    ASSERT_NE(Zolt_LoadFileContent(strFile.c_str(), &p, &n, 0), 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(std::vector<uint8_t>(p, p + n), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(Zolt_LiveBufferCount(), 1);
    Zolt_FreeMemory(p);
    EXPECT_EQ(Zolt_LiveBufferCount(), 0);

    struct Case { const char* szName; std::string strPath; int32_t b7z; };
    const Case kCases[] = {{"missing", dir.Str() + "/none", 0}, {"packed not supported", strFile, 1}, {"empty name", "", 0}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        p = reinterpret_cast<uint8_t*>(0x1);
        n = 5;
        EXPECT_EQ(Zolt_LoadFileContent(c.strPath.c_str(), &p, &n, c.b7z), 0);
        EXPECT_EQ(p, nullptr);
        EXPECT_EQ(n, 0u);
    }
}

TEST(ZoltModule, EmptyFileIsTrueWithoutBuffer) {
    TestSupport::TempDir dir;
    const std::string strFile = dir.Write("empty.bin", "");
    uint8_t* p = nullptr;
    uint64_t n = 7;
    EXPECT_NE(Zolt_LoadFileContent(strFile.c_str(), &p, &n, 0), 0);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(Zolt_LiveBufferCount(), 0);
}

TEST(ZoltModule, LoadAndUnloadMarkTheModule) {
    Zolt_LoadModule();
    EXPECT_TRUE(Zolt_IsLoaded());
    Zolt_Uninit();
    Zolt_UnLoadModule();
    EXPECT_FALSE(Zolt_IsLoaded());
}

std::vector<std::pair<std::string, uint32_t>> g_lstLog;
void Hook(const char* msg, uint32_t type) { g_lstLog.emplace_back(msg, type); }

TEST(BSLog, HookReceivesLinesUntilRemoved) {
    g_lstLog.clear();
    BS_Log(4, "before");  // no hook: dropped
    BS_SET_LOG(&Hook);
    BS_Log(4, "one");
    BS_Log(2, nullptr);
    BS_SET_LOG(nullptr);
    BS_Log(4, "after");
    EXPECT_EQ(g_lstLog, (std::vector<std::pair<std::string, uint32_t>>{{"one", 4}}));
}

}  // namespace
