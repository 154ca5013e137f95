/*
 * Runs the Zolt_ file calls against real files in temporary folders, then checks the log hook
 * through a global list. Success has two opposite signs here: Zolt_Exist answers 0 for a file that
 * is there, while Zolt_LoadFileContent answers non-zero when it worked. Live buffers are compared
 * with absolute counts, so a buffer left unfreed by one test would upset the checks after it.
 */
#include <gtest/gtest.h>

#include <cstdio>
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
    // Both outputs start with values no correct load leaves behind, so an output that was not
    // written shows up.
    uint8_t* p = reinterpret_cast<uint8_t*>(0x1);
    uint64_t n = 99;
    // Must be an ASSERT: if the load failed, the range p to p + n below could not be read.
    ASSERT_NE(Zolt_LoadFileContent(strFile.c_str(), &p, &n, 0), 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(std::vector<uint8_t>(p, p + n), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(Zolt_LiveBufferCount(), 1);
    Zolt_FreeMemory(p);
    EXPECT_EQ(Zolt_LiveBufferCount(), 0);

    struct Case { const char* szName; std::string strPath; int32_t b7z; };
    // The second case uses the very file that loaded above with 0, so the last argument alone
    // makes it fail.
    const Case kCases[] = {{"missing", dir.Str() + "/none", 0}, {"packed not supported", strFile, 1}, {"empty name", "", 0}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        // Set again for each case, since the case before left null and 0 and would hide a missing
        // write.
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
    // An empty file counts as success yet gives a null pointer, so callers must tell failure by
    // the return value; there is nothing to free.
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

// The entries the client never calls are declared and answer "no implementation": nothing on
// disk changes even for real paths, and no output pointer is written.
TEST(ZoltModule, UncalledEntriesAnswerNoImplementationAndTouchNothing) {
    TestSupport::TempDir dir;
    const std::string strFile = (dir.Path() / "a.txt").string();
    const std::string strCopy = (dir.Path() / "b.txt").string();
    { std::FILE* f = std::fopen(strFile.c_str(), "wb"); ASSERT_NE(f, nullptr); std::fputs("x", f); std::fclose(f); }
    char* pText = nullptr;
    uint64_t nHash = 7;
    double fSize = -1;
    void* pHandle = nullptr;
    uint32_t nDest = 5;
    struct Case { const char* szName; int64_t nGot; int64_t nWant; };
    // Filling the table makes the calls, in order from top to bottom, before the first result is
    // compared. The delete thus comes after the copy, and the checks on outputs and disk below see
    // the effect of all of them together.
    const Case kCases[] = {
        {"Zolt_Init", Zolt_Init("s", "w", "u"), ZOLT_NO_IMPL},
        {"Zolt_Extract", Zolt_Extract(strFile.c_str(), dir.Path().string().c_str(), 0, 0), ZOLT_NO_IMPL},
        {"Zolt_Download", Zolt_Download("http://127.0.0.1:1/x", 1, 1, 1, strCopy.c_str(), 0), ZOLT_NO_IMPL},
        {"Zolt_ExistHash", Zolt_ExistHash(strFile.c_str(), 5, &nHash, &pText), ZOLT_NO_IMPL},
        {"Zolt_GetDependenciesCount", Zolt_GetDependenciesCount(1, &pHandle), ZOLT_NO_IMPL},
        {"Zolt_MD5_File", Zolt_MD5_File(strFile.c_str(), &pText), 0},
        {"Zolt_ExistFile", Zolt_ExistFile(strFile.c_str()), 0},
        {"Zolt_CopyFile", Zolt_CopyFile(strFile.c_str(), strCopy.c_str()), 0},
        {"Zolt_DeleteFile", Zolt_DeleteFile(strFile.c_str()), 0},
        {"Zolt_QueryURISize", Zolt_QueryURISize("http://127.0.0.1:1/x", &fSize), 0},
        {"Zolt_CompressBuffer", Zolt_CompressBuffer("ab", 2, &nDest, &nDest, 0), 0},
        {"Zolt_CompressBufferSize", Zolt_CompressBufferSize(100, 0), 0},
    };
    for (const Case& c : kCases) EXPECT_EQ(c.nGot, c.nWant) << c.szName;
    EXPECT_EQ(pText, nullptr);
    EXPECT_EQ(nHash, 7u);
    EXPECT_EQ(fSize, -1);
    EXPECT_EQ(pHandle, nullptr);
    EXPECT_EQ(nDest, 5u);
    EXPECT_EQ(Zolt_Exist(strFile.c_str()), 0) << "the file is still there";
    EXPECT_NE(Zolt_Exist(strCopy.c_str()), 0) << "and was not copied";
}

// Global because the hook is a plain function pointer and cannot carry a list of its own.
std::vector<std::pair<std::string, uint32_t>> g_lstLog;
// The text is copied into a std::string, which must not be built from null, so the null message
// below has to be stopped before it gets here.
void Hook(const char* msg, uint32_t type) { g_lstLog.emplace_back(msg, type); }

TEST(BSLog, HookReceivesLinesUntilRemoved) {
    g_lstLog.clear();
    BS_Log(4, "before");  // no hook: dropped
    BS_SET_LOG(&Hook);
    BS_Log(4, "one");
    BS_Log(2, nullptr);
    // Also keeps later log lines of this process out of the list.
    BS_SET_LOG(nullptr);
    BS_Log(4, "after");
    EXPECT_EQ(g_lstLog, (std::vector<std::pair<std::string, uint32_t>>{{"one", 4}}));
}

}  // namespace
