/*
 * Checks where VersionManager looks for files, which resource version it reports, how it clears up
 * the update folder at start, and how it copies the package's listed files on the first run. Files
 * in the update folder win over those in the package. Two small files steer the rest: Update.ver
 * holds the app and resource versions of the update folder, and DecompressFile.ver is both the
 * list of files to copy and, once in the update folder, the mark that the copy is done. The copy
 * runs over several frames, so its tests run frames before they look at the results.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <string>
#include <utility>
#include <vector>

#include "platform/engine/Application.h"
#include "resources/VersionManager.h"
#include "support/LogCapture.h"
#include "support/ResourceEnv.h"

using Engine::VersionManager;

namespace {

std::string Text(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// The manager is one shared instance, while each test gets folders of its own from env.
class VersionManagerTest : public ::testing::Test {
protected:
    TestSupport::ResourceEnv env;
    VersionManager& vm() { return VersionManager::Instance(); }
};

TEST_F(VersionManagerTest, PathsFollowTheDeviceFolders) {
    const std::string strData = env.PackagePath(), strPersistent = env.PersistentPath();
    EXPECT_EQ(vm().wwwDataPath(), "jar:file://" + strData + "!/assets");
    // The two package paths differ in more than the prefix: this one has no slash between "!" and
    // "assets".
    EXPECT_EQ(vm().androidABLoadFromFileDataPath(), strData + "!assets");
    EXPECT_EQ(vm().wwwPersistentDataPath(), "file://" + strPersistent + "/");
    EXPECT_EQ(vm().persistentDataVersionPath(), strPersistent + "/Version");
    // The double slash is expected: the persistent path already ends in one and "/Version" is put
    // behind it.
    EXPECT_EQ(vm().wwwPersistentDataVersionPath(), "file://" + strPersistent + "//Version");
}

TEST_F(VersionManagerTest, UpdateFolderWinsOverPackage) {
    env.WritePackage("Configs/a.bin", "package");
    env.WriteUpdate("Configs/a.bin", "update");
    env.WritePackage("Configs/b.bin", "package only");
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(vm().ReadFileAllBytes("Configs/a.bin", bytes));
    EXPECT_EQ(Text(bytes), "update");
    ASSERT_TRUE(vm().ReadFileAllBytes("Configs/b.bin", bytes));
    EXPECT_EQ(Text(bytes), "package only");
    EXPECT_FALSE(vm().ReadFileAllBytes("Configs/none.bin").has_value());
}

TEST_F(VersionManagerTest, ExistenceWithoutBundlePathSeesOnlyUpdateFolder) {
    env.WritePackage("mapmask/3.mask", "x");
    std::string strPath = "unchanged";
    EXPECT_FALSE(vm().IsResFileExist("mapmask/3.mask", strPath, false));
    // The path is written only when the file is found, so a caller's earlier value survives a
    // miss.
    EXPECT_EQ(strPath, "unchanged");
    EXPECT_TRUE(vm().IsResFileExist("mapmask/3.mask", strPath, true));
    EXPECT_EQ(strPath, env.PackagePath() + "!assets/mapmask/3.mask");
    env.WriteUpdate("mapmask/3.mask", "y");
    // The flag is false again, yet the file is found now, because the copy in the update folder
    // needs no look into the package.
    EXPECT_TRUE(vm().IsResFileExist("mapmask/3.mask", strPath, false));
    EXPECT_EQ(strPath, env.UpdatePath() + "/mapmask/3.mask");
}

TEST_F(VersionManagerTest, UnsafeNamesAreRefusedEverywhere) {
    // The file exists in both folders, so a refusal below comes from the name and not from a
    // missing file.
    env.WriteUpdate("inner.txt", "x");
    env.WritePackage("inner.txt", "x");
    TestSupport::LogCapture log;
    for (const char* sz : {"", "/etc/passwd", "..\\inner.txt", "../Version/inner.txt", "a/../inner.txt", "./inner.txt",
                           "a//inner.txt", "C:inner.txt"}) {
        SCOPED_TRACE(sz);
        std::string strPath = "unchanged";
        EXPECT_FALSE(vm().IsResFileExist(sz, strPath, true));
        EXPECT_EQ(strPath, "unchanged");
        EXPECT_FALSE(vm().ReadFileAllBytes(sz).has_value());
    }
    EXPECT_TRUE(log.Contains("unsafe name"));
}

// A record of another app version drops the folder, and so does one that is empty or has no comma;
// then the package's 7 is reported. "1.0.4,abc" passes the app check and keeps the folder, but its
// number reads as 0. A folder with no record at all stays as well.
TEST_F(VersionManagerTest, VersionRecordDecidesWhetherUpdateFolderStays) {
    struct Case {
        const char* szName;
        const char* szRecord;   // null: no file
        bool bFolderKept;
        int nResVersion;        // GetResVersion afterwards (package carries 7)
        const char* szLine;     // the line that says why the folder went; null: none
    };
    const Case kCases[] = {
        {"same app version", "1.0.4,1005", true, 1005, nullptr},
        {"line ends removed", "1.0.4,1006\r\n", true, 1006, nullptr},
        {"older app version", "1.0.3,1005", false, 7, nullptr},
        {"not a number", "1.0.4,abc", true, 0, nullptr},
        {"one part only", "1.0.4", false, 7, "VersionManager: Version/Update.ver is damaged"},
        {"empty", "", false, 7, "VersionManager: Version/Update.ver is empty; the update folder is dropped"},
        {"only line ends", "\r\n", false, 7, "VersionManager: Version/Update.ver is empty"},
        {"extra parts ignored", "1.0.4,12,zzz", true, 12, nullptr},
        {"no record", nullptr, true, 7, nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        TestSupport::ResourceEnv local;
        TestSupport::LogCapture log;
        local.WriteUpdate("keep.txt", "x");
        // No file and an empty file are different cases: the first keeps the folder, the second
        // loses it.
        if (c.szRecord) local.WriteUpdate("Update.ver", c.szRecord);
        VersionManager::Instance().InitAndCheckResVersion();
        EXPECT_EQ(local.UpdateFileExists("keep.txt"), c.bFolderKept);
        EXPECT_EQ(VersionManager::Instance().GetResVersion(), c.nResVersion);
        // Works in both directions: cases without an expected line must not log a complaint, even
        // the older app version, which does lose its folder.
        EXPECT_EQ(log.Contains("VersionManager: Version/Update.ver is"), c.szLine != nullptr);
        if (c.szLine) {
            EXPECT_TRUE(log.Contains(c.szLine));
        }
    }
}

// What is left on disk tells where the install was cut. With the update folder gone and ".old"
// present, the old tree is moved back; with the update folder in place it is taken as current, and
// a leftover ".old" or ".next" is removed.
TEST_F(VersionManagerTest, InterruptedInstallIsFinishedOrRolledBackAtStart) {
    namespace fs = std::filesystem;
    struct Case {
        const char* szName;
        bool bInstalled, bOld, bNext;  // which folders the cut-short install left
        const char* szExpect;          // Update.ver in the update folder afterwards
    };
    const Case kCases[] = {
        {"cut between the renames: rolled back", false, true, false, "1.0.4,1005"},
        {"cut before the clean-up: finished", true, true, false, "1.0.4,1008"},
        {"new tree never swapped in: dropped", true, false, true, "1.0.4,1008"},
        {"nothing left over", true, false, false, "1.0.4,1008"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        TestSupport::ResourceEnv local;
        TestSupport::LogCapture log;
        // Each tree gets its own version, so the text read at the end names the tree that won:
        // 1008 was installed, 1005 is the old one, 1009 the one not yet swapped in.
        auto Folder = [&](const std::string& strPath, const char* szVersion) {
            fs::create_directories(strPath);
            std::ofstream(strPath + "/Update.ver") << szVersion;
        };
        if (c.bInstalled) Folder(local.UpdatePath(), "1.0.4,1008");
        if (c.bOld) Folder(local.UpdatePath() + ".old", "1.0.4,1005");
        if (c.bNext) Folder(local.UpdatePath() + ".next", "1.0.4,1009");
        VersionManager::Instance().InitAndCheckResVersion();
        // Read straight from disk, so a version cached by the manager cannot hide a wrong tree.
        std::ifstream in(local.UpdatePath() + "/Update.ver");
        const std::string strGot((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(strGot, c.szExpect);
        EXPECT_FALSE(fs::exists(local.UpdatePath() + ".old"));
        EXPECT_FALSE(fs::exists(local.UpdatePath() + ".next"));
    }
}

// A remembered version is kept once it differs from the package's. While the two are equal, the
// file is read again at the next call, so a record written later is still noticed.
TEST_F(VersionManagerTest, CachedVersionEqualToPackageIsCheckedAgainstFile) {
    EXPECT_EQ(vm().GetResVersion(), 7);  // no record: the package's
    env.WriteUpdate("Update.ver", "1.0.4,9");
    EXPECT_EQ(vm().GetResVersion(), 9);  // 7 equals the package: read again
    env.WriteUpdate("Update.ver", "1.0.4,11");
    EXPECT_EQ(vm().GetResVersion(), 9);  // 9 differs from the package: kept
}

TEST_F(VersionManagerTest, ParseResVersionTable) {
    // The whole text has to be one int: blanks around it and a sign are accepted, while trailing
    // letters or a value beyond the int range give 0. The last value is written as -2147483647 - 1
    // because 2147483648 does not fit an int before the minus is applied.
    const std::pair<const char*, int> kCases[] = {{"12", 12}, {" 12 ", 12}, {"-3", -3}, {"+4", 4}, {"", 0}, {"1x", 0},
                                                  {"2147483647", 2147483647}, {"2147483648", 0}, {"-2147483648", -2147483647 - 1}};
    for (const auto& [sz, n] : kCases) {
        SCOPED_TRACE(sz);
        EXPECT_EQ(VersionManager::ParseResVersion(sz), n);
    }
}

// -- first-run copy --

struct CopyResult {
    int nSuccess = 0;
    int nFail = 0;
    std::vector<std::pair<int, int>> lstProgress;
};

class FirstRunCopyTest : public VersionManagerTest {
protected:
    CopyResult Run(bool bCheck = true) {
        CopyResult r;
        auto fnOk = [&r] { ++r.nSuccess; };
        auto fnFail = [&r] { ++r.nFail; };
        auto fnProgress = [&r](int a, int b) { r.lstProgress.emplace_back(a, b); };
        if (bCheck) vm().CheckAndRunDecompressFile(env.Host(), fnOk, fnFail, fnProgress);
        else vm().RunDecompressFile(env.Host(), fnOk, fnFail, fnProgress);
        // The callbacks refer to the local r, so the copy has to reach its end within these
        // frames.
        env.Frames(20);
        return r;
    }
};

TEST_F(FirstRunCopyTest, CopiesListedFilesAndWritesRecordAndMarker) {
    env.WritePackage("DecompressFile.ver", "dir,mapmask\r\n  file,mapmask/1.mask  \nfile,Configs/t.bin\n");
    env.WritePackage("mapmask/1.mask", "mask");
    env.WritePackage("Configs/t.bin", "table");
    env.WriteUpdate("Configs/keep.txt", "");  // gives the file's folder
    const CopyResult r = Run();
    EXPECT_EQ(r.nSuccess, 1);
    EXPECT_EQ(r.nFail, 0);
    EXPECT_EQ(env.ReadUpdate("mapmask/1.mask"), "mask");
    EXPECT_EQ(env.ReadUpdate("Configs/t.bin"), "table");
    // The marker is the list itself with its CRs removed; the blanks around the entry stay,
    // although they were ignored when the line was read.
    EXPECT_EQ(env.ReadUpdate("DecompressFile.ver"), "dir,mapmask\n  file,mapmask/1.mask  \nfile,Configs/t.bin\n");
    // The app version and the package's resource version, in the form InitAndCheckResVersion
    // reads.
    EXPECT_EQ(env.ReadUpdate("Update.ver"), "1.0.4,7");
    EXPECT_EQ(vm().GetResVersion(), 7);
    // A list ending with LF counts its empty last piece.
    EXPECT_EQ(r.lstProgress, (std::vector<std::pair<int, int>>{{1, 4}, {2, 4}, {3, 4}}));
}

TEST_F(FirstRunCopyTest, ListLinesAreParsedByTheirRules) {
    struct Case { const char* szName; const char* szList; std::vector<std::pair<int, int>> progress; bool bCopied; };
    // Progress is the number of the line out of the number of lines. "file" without a comma is
    // passed over unreported, so its list gives {2, 2} alone, while "File,a.txt" is reported but
    // copies nothing. An empty list succeeds with no report.
    const Case kCases[] = {
        {"blanks around a file entry", "  file,a.txt\t", {{1, 1}}, true},
        {"word file alone is skipped", "file\nfile,a.txt", {{2, 2}}, true},
        {"capital operation does nothing", "File,a.txt", {{1, 1}}, false},
        {"text after a second comma ignored", "file,a.txt,extra", {{1, 1}}, true},
        {"empty list", "", {}, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.szName);
        TestSupport::ResourceEnv local;
        local.WritePackage("DecompressFile.ver", c.szList);
        local.WritePackage("a.txt", "A");
        CopyResult r;
        VersionManager::Instance().RunDecompressFile(
            local.Host(), [&r] { ++r.nSuccess; }, [&r] { ++r.nFail; },
            [&r](int a, int b) { r.lstProgress.emplace_back(a, b); });
        local.Frames(10);
        EXPECT_EQ(r.nSuccess, 1);
        EXPECT_EQ(r.lstProgress, c.progress);
        EXPECT_EQ(local.UpdateFileExists("a.txt"), c.bCopied);
    }
}

TEST_F(FirstRunCopyTest, MissingListedFileFailsWholeCopyAndLeavesNoMarker) {
    env.WritePackage("DecompressFile.ver", "file,a.txt\nfile,gone.txt\n");
    env.WritePackage("a.txt", "A");
    TestSupport::LogCapture log;
    const CopyResult r = Run();
    EXPECT_EQ(r.nSuccess, 0);
    EXPECT_EQ(r.nFail, 1);
    EXPECT_TRUE(log.Contains("gone.txt OnDecompressFile Load Fail."));
    // Neither file may exist after a failure: the marker alone would make the next launch skip the
    // copy and leave gone.txt missing for good.
    EXPECT_FALSE(env.UpdateFileExists("DecompressFile.ver"));
    EXPECT_FALSE(env.UpdateFileExists("Update.ver"));
    // The next launch runs the copy again.
    env.WritePackage("gone.txt", "G");
    const CopyResult again = Run();
    EXPECT_EQ(again.nSuccess, 1);
    EXPECT_EQ(env.ReadUpdate("gone.txt"), "G");
}

TEST_F(FirstRunCopyTest, MissingParentFolderFailsCopy) {
    // The list has no "dir" line for nodir, and the copy does not make a file's folder on its own.
    env.WritePackage("DecompressFile.ver", "file,nodir/a.txt\n");
    env.WritePackage("nodir/a.txt", "A");
    const CopyResult r = Run();
    EXPECT_EQ(r.nFail, 1);
    EXPECT_FALSE(env.UpdateFileExists("DecompressFile.ver"));
}

TEST_F(FirstRunCopyTest, ListThatCannotLoadCallsFail) {
    TestSupport::LogCapture log;
    // The package holds no list here, so the failure comes before any entry is read.
    const CopyResult r = Run();
    EXPECT_EQ(r.nFail, 1);
    EXPECT_EQ(r.nSuccess, 0);
    EXPECT_TRUE(log.Contains("/DecompressFile.ver OnDecompressFile Load Fail."));
    EXPECT_FALSE(env.UpdateFileExists("DecompressFile.ver"));
}

TEST_F(FirstRunCopyTest, NamesClimbingOutOfTheUpdateFolderFailTheCopy) {
    env.WritePackage("DecompressFile.ver", "file,../escaped.txt\n");
    env.WritePackage("x.txt", "X");
    const CopyResult r = Run();
    EXPECT_EQ(r.nFail, 1);
    // One step up from the update folder is the persistent folder, where the file would have
    // landed.
    EXPECT_FALSE(std::filesystem::exists(env.PersistentPath() + "/escaped.txt"));
}

TEST_F(FirstRunCopyTest, SkippedWhenMarkerExistsOrNotAndroid) {
    env.WritePackage("DecompressFile.ver", "file,a.txt\n");
    env.WritePackage("a.txt", "A");
    // An empty marker is enough: it is its presence that counts, not its text.
    env.WriteUpdate("DecompressFile.ver", "");
    CopyResult r;
    vm().CheckAndRunDecompressFile(env.Host(), [&r] { ++r.nSuccess; }, nullptr, nullptr);
    EXPECT_EQ(r.nSuccess, 1);  // at once, in the call
    env.Frames(5);
    EXPECT_FALSE(env.UpdateFileExists("a.txt"));

    TestSupport::ResourceEnv desktop;
    // The platform is a global setting, so it is put back to Android at the end for the tests that
    // follow.
    Platform::Application::SetPlatform(Platform::RuntimePlatform::WindowsPlayer);
    desktop.WritePackage("DecompressFile.ver", "file,a.txt\n");
    desktop.WritePackage("a.txt", "A");
    int nOk = 0;
    VersionManager::Instance().CheckAndRunDecompressFile(desktop.Host(), [&nOk] { ++nOk; }, nullptr, nullptr);
    EXPECT_EQ(nOk, 1);
    desktop.Frames(5);
    // Off Android not even the update folder is made.
    EXPECT_FALSE(std::filesystem::exists(desktop.UpdatePath()));
    Platform::Application::SetPlatform(Platform::RuntimePlatform::Android);
}

// Without a host there is nothing to run the copy on, and neither callback is called, so a caller
// cannot count on hearing of a failure.
TEST_F(FirstRunCopyTest, NoHostMeansNothingHappens) {
    env.WritePackage("DecompressFile.ver", "file,a.txt\n");
    int nCalls = 0;
    vm().RunDecompressFile(nullptr, [&nCalls] { ++nCalls; }, [&nCalls] { ++nCalls; }, nullptr);
    env.Frames(5);
    EXPECT_EQ(nCalls, 0);
}

// The list takes the first frame and each file one more, in list order: after two frames a.txt is
// there and b.txt is not. Success is reported in the frame that copies the last file.
TEST_F(FirstRunCopyTest, OneFileAtATime) {
    env.WritePackage("DecompressFile.ver", "file,a.txt\nfile,b.txt\n");
    env.WritePackage("a.txt", "A");
    env.WritePackage("b.txt", "B");
    int nOk = 0;
    vm().RunDecompressFile(env.Host(), [&nOk] { ++nOk; }, nullptr, nullptr);
    env.Frames(1);  // the list
    EXPECT_FALSE(env.UpdateFileExists("a.txt"));
    env.Frames(1);
    EXPECT_TRUE(env.UpdateFileExists("a.txt"));
    EXPECT_FALSE(env.UpdateFileExists("b.txt"));
    env.Frames(1);
    EXPECT_TRUE(env.UpdateFileExists("b.txt"));
    EXPECT_EQ(nOk, 1);
}

}  // namespace
