/*
 * Unpacks small archives, written on the spot, with TOOLUnCompress and checks both its result and
 * the folders afterwards. Success gives the number of files unpacked, failure a negative code.
 * What must hold is that a package refused for its content leaves the destination as it was, and
 * that Update.ver never announces a version whose files did not arrive. The fixture tests run once
 * for zip and once for tar.gz.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/vexa/Vexa.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/TestArchive.h"

namespace fs = std::filesystem;
using TestSupport::ArchiveFormat;
using TestSupport::ArchiveItem;

namespace {

// gtest builds a new fixture for each test and format, so the folder and log start fresh. strDest
// is initialised from tmp, so tmp must stay declared before it.
struct VexaFixture : ::testing::TestWithParam<ArchiveFormat> {
    TestSupport::TempDir tmp;
    TestSupport::LogCapture log;
    std::string strDest = tmp.Str() + "/Version";

    // The file name follows the format under test, and repeated calls within a test write to the
    // same path. EXPECT is used because a gtest ASSERT cannot return from a function with a
    // result.
    std::string Package(const std::vector<ArchiveItem>& items) {
        const std::string strFile = tmp.Str() + (GetParam() == ArchiveFormat::Zip ? "/pkg.zip" : "/pkg.tar.gz");
        EXPECT_TRUE(TestSupport::WriteArchive(strFile, GetParam(), items));
        return strFile;
    }
    // Every path below the temp folder except the package itself.
    std::vector<std::string> Tree() const {
        std::vector<std::string> out;
        for (auto& e : fs::recursive_directory_iterator(tmp.Path())) {
            std::string rel = fs::relative(e.path(), tmp.Path()).string();
            // rfind with position 0 is a starts-with test, so only names beginning with "pkg." at
            // the top are left out.
            if (rel.rfind("pkg.", 0) != 0) out.push_back(rel);
        }
        // Directory iteration has no fixed order; without sorting, two equal trees could compare
        // as different.
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_P(VexaFixture, UnpacksFilesAndFoldersReplacingOldFiles) {
    tmp.Write("Version/Update.ver", "1.0.4,1005");
    tmp.Write("Version/keep.txt", "untouched");
    tmp.Write("Version/lua/a.bin", "old");
    const std::string strPkg = Package({{"lua/", "", ArchiveItem::Dir},
                                        {"lua/a.bin", "new-a"},
                                        {"Configs/en/t.bin", std::string("\0\1\2", 3)},
                                        {"empty/", "", ArchiveItem::Dir},
                                        {"Update.ver", "1.0.4,1008"}});
    // Five entries but a result of 3: the folders lua/ and empty/ are created without being
    // counted.
    EXPECT_EQ(TOOLUnCompress(strPkg.c_str(), strDest.c_str()), 3);
    EXPECT_EQ(tmp.Read("Version/lua/a.bin"), "new-a");
    // The explicit length keeps the leading zero byte; built from the bare literal, the expected
    // string would be empty.
    EXPECT_EQ(tmp.Read("Version/Configs/en/t.bin"), std::string("\0\1\2", 3));
    EXPECT_EQ(tmp.Read("Version/Update.ver"), "1.0.4,1008");
    // The package does not mention keep.txt, so unpacking merges into the destination and does not
    // replace the folder.
    EXPECT_EQ(tmp.Read("Version/keep.txt"), "untouched");
    EXPECT_TRUE(fs::is_directory(tmp.Path() / "Version/empty"));
    EXPECT_FALSE(fs::exists(strDest + ".vexa-staging"));
}

// Each case puts the harmless ok.txt ahead of the bad entry, so an unpacker that wrote files as it
// read them would leave it behind and be caught.
TEST_P(VexaFixture, RefusesUnsafeEntriesBeforeWritingAnything) {
    // Every escape aims at the same spot inside this test's own folder, next to the destination:
    // a fixed place such as /tmp/x may be made by any other process on the machine.
    const fs::path escaped = tmp.Path() / "x";
    struct Case { const char* strName; std::vector<ArchiveItem> items; bool bTarOnly = false; };
    const Case kCases[] = {
        {"parent", {{"ok.txt", "1"}, {"../x", "evil"}}},
        {"nested parent", {{"ok.txt", "1"}, {"a/../../x", "evil"}}},
        {"absolute", {{"ok.txt", "1"}, {escaped.string(), "evil"}}},
        {"drive", {{"ok.txt", "1"}, {"C:x", "evil"}}},
        {"backslash", {{"ok.txt", "1"}, {"a\\..\\x", "evil"}}},
        {"dot segment", {{"ok.txt", "1"}, {"a/./x", "evil"}}},
        {"empty segment", {{"ok.txt", "1"}, {"a//x", "evil"}}},
        {"symlink", {{"ok.txt", "1"}, {"x", "", ArchiveItem::Symlink, "/etc/passwd"}}},
        {"hardlink", {{"ok.txt", "1"}, {"x", "", ArchiveItem::Hardlink, "ok.txt"}}, true},  // zip has no hard links
    };
    for (const Case& c : kCases) {
        if (c.bTarOnly && GetParam() == ArchiveFormat::Zip) continue;
        SCOPED_TRACE(c.strName);
        tmp.Write("Version/Update.ver", "1.0.4,1005");
        // Taken after Update.ver was written and before the call, so the comparison also catches
        // stray folders and staging leftovers.
        const auto before = Tree();
        const std::string strPkg = Package(c.items);
        EXPECT_EQ(TOOLUnCompress(strPkg.c_str(), strDest.c_str()), VEXA_ERR_UNSAFE);
        EXPECT_EQ(Tree(), before);
        EXPECT_EQ(tmp.Read("Version/Update.ver"), "1.0.4,1005");
        // The destination is Version inside the temp folder, so "../x" would land exactly on this
        // path.
        EXPECT_FALSE(fs::exists(escaped));
    }
    EXPECT_TRUE(log.Contains("Vexa: refused", Platform::ILogSink::Error));
}

TEST_P(VexaFixture, LimitsOnCountAndSizeFailWholly) {
    // The contents are 5, 5 and 10 bytes, together 20 in 3 entries. Limits of 3 and 20 therefore
    // just fit, while 2 entries or 19 bytes are one too few.
    const std::string strPkg = Package({{"a", "12345"}, {"b", "67890"}, {"Update.ver", "1.0.4,1008"}});
    struct Case { const char* strName; int64_t nEntries, nBytes; int nExpected; };
    const Case kCases[] = {
        {"within", 3, 20, 3},
        {"too many entries", 2, 0, VEXA_ERR_TOO_LARGE},
        {"too many bytes", 0, 19, VEXA_ERR_TOO_LARGE},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        // Without this the file "a" from the "within" case would still be there and make the
        // refused cases look as if they had written it.
        fs::remove_all(strDest);
        VexaSetLimits(c.nEntries, c.nBytes);
        EXPECT_EQ(TOOLUnCompress(strPkg.c_str(), strDest.c_str()), c.nExpected);
        EXPECT_EQ(fs::exists(tmp.Path() / "Version/a"), c.nExpected >= 0);
    }
    // The limits are global to the process and would reach into later tests; zero puts the default
    // back, which the next line reads as 100000 entries.
    VexaSetLimits(0, 0);
    EXPECT_EQ(VexaGetMaxEntries(), 100000);
}

TEST_P(VexaFixture, FailedMoveKeepsTheOldVersionFile) {
    // A folder where a file must go stops the move; "Update.ver" was to go last, so it stays old.
    tmp.Write("Version/Update.ver", "1.0.4,1005");
    fs::create_directories(tmp.Path() / "Version/z.bin/inner");
    // Update.ver is stored first on purpose: moving files in archive order would replace it before
    // z.bin fails.
    const std::string strPkg = Package({{"Update.ver", "1.0.4,1008"}, {"z.bin", "data"}});
    EXPECT_EQ(TOOLUnCompress(strPkg.c_str(), strDest.c_str()), VEXA_ERR_MOVE);
    EXPECT_EQ(tmp.Read("Version/Update.ver"), "1.0.4,1005");
    EXPECT_FALSE(fs::exists(strDest + ".vexa-staging"));
}

// The lambda names each run after its format, so a failure reads Zip or TarGz instead of a bare
// index.
INSTANTIATE_TEST_SUITE_P(Formats, VexaFixture, ::testing::Values(ArchiveFormat::Zip, ArchiveFormat::TarGz),
                         [](const auto& info) { return info.param == ArchiveFormat::Zip ? "Zip" : "TarGz"; });

TEST(Vexa, BadArgumentsAndUnreadablePackages) {
    TestSupport::TempDir tmp;
    TestSupport::LogCapture log;
    const std::string strDest = tmp.Str() + "/Version";
    const std::string strText = tmp.Write("notes.txt", "this is not an archive at all, just text\n");
    const std::string strTruncated = tmp.Str() + "/cut.zip";
    ASSERT_TRUE(TestSupport::WriteArchive(strTruncated, ArchiveFormat::Zip, {{"a", std::string(4000, 'q')}}));
    // Only the first 40 bytes stay, so the file still starts like a zip but has lost the directory
    // at its end.
    fs::resize_file(strTruncated, 40);
    struct Case { const char* strName; const char* pSrc; const char* pDest; int nExpected; };
    const Case kCases[] = {
        {"null source", nullptr, strDest.c_str(), VEXA_ERR_ARGUMENT},
        {"null dest", strText.c_str(), nullptr, VEXA_ERR_ARGUMENT},
        {"empty dest", strText.c_str(), "", VEXA_ERR_ARGUMENT},
        {"missing file", "/nonexistent/pkg.zip", strDest.c_str(), VEXA_ERR_OPEN},
        {"plain text", strText.c_str(), strDest.c_str(), VEXA_ERR_OPEN},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        EXPECT_EQ(TOOLUnCompress(c.pSrc, c.pDest), c.nExpected);
        // Not even the empty destination folder may be created when the call fails this early.
        EXPECT_FALSE(fs::exists(strDest));
    }
    // Checked apart from the table since only a negative result is required here, not one
    // particular code.
    EXPECT_LT(TOOLUnCompress(strTruncated.c_str(), strDest.c_str()), 0);
    EXPECT_FALSE(fs::exists(tmp.Path() / "Version/a"));
}

// A package cut where its next entry should begin: the line names the file and how far it read.
TEST(Vexa, APackageCutBetweenEntriesNamesTheFileAndTheLastEntry) {
    TestSupport::TempDir tmp;
    TestSupport::LogCapture log;
    const std::string strPkg = tmp.Str() + "/cut.zip";
    ASSERT_TRUE(TestSupport::WriteArchive(strPkg, ArchiveFormat::Zip,
                                          {{"first.bin", std::string(3000, 'a')}, {"second.bin", std::string(3000, 'b')}}));
    std::string strBytes = tmp.Read("cut.zip");
    // These four bytes open each local file header of a zip. Searching from offset 4 skips the
    // first entry's own mark, so the cut leaves first.bin whole and second.bin gone.
    const size_t nSecond = strBytes.find("PK\x03\x04", 4);
    ASSERT_NE(nSecond, std::string::npos);
    fs::resize_file(strPkg, nSecond);
    EXPECT_LT(TOOLUnCompress(strPkg.c_str(), (tmp.Str() + "/Version").c_str()), 0);
    EXPECT_FALSE(fs::exists(tmp.Path() / "Version" / "first.bin")) << "nothing of a damaged package is installed";
    EXPECT_TRUE(log.Contains("bad archive header in " + strPkg + " after 1 entries (last first.bin): ")) << "the file and the place";
    // The reason follows the last colon of a message, so a bare question mark there would mean the
    // reason was lost.
    for (const auto& line : log.Lines()) EXPECT_EQ(line.strText.find(": ?"), std::string::npos) << line.strText;
}

TEST(Vexa, AcceptsTarMadeFromTheFolderItself) {
    TestSupport::TempDir tmp;
    const std::string strPkg = tmp.Str() + "/dot.tar.gz";
    ASSERT_TRUE(TestSupport::WriteArchive(strPkg, ArchiveFormat::TarGz,
                                          {{"./", "", ArchiveItem::Dir}, {"./sub/", "", ArchiveItem::Dir}, {"./sub/f", "x"}, {"./Update.ver", "v"}}));
    // A leading "./" is accepted, although a dot segment inside a path is refused above. The
    // destination ends in a slash here, and again only the two files are counted.
    EXPECT_EQ(TOOLUnCompress(strPkg.c_str(), (tmp.Str() + "/out/").c_str()), 2);
    EXPECT_EQ(tmp.Read("out/sub/f"), "x");
    EXPECT_EQ(tmp.Read("out/Update.ver"), "v");
}

}  // namespace
