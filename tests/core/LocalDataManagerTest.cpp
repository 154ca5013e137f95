/*
 * Drives a key-value settings store through its public calls and compares its memory with the text
 * it leaves in one file. The fixture points the store at a temporary directory, so a test can
 * plant a file before LoadSetting or read the result after SaveSetting, and a second store on the
 * same directory shows what a restart would see. AddLocalData changes memory and raises the
 * changed flag; a successful save writes the file and lowers it. The directory has to be set
 * before any load or save.
 */
#include "core/LocalDataManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <locale>
#include <string>
#include <vector>

#include "platform/engine/Application.h"
#include "platform/engine/Time.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

using Engine::LocalDataManager;

// The three-byte UTF-8 byte order mark. A save with at least one entry starts the file with it,
// and a load accepts files with or without it.
const std::string kBom = "\xEF\xBB\xBF";

class LocalDataManagerTest : public ::testing::Test {
protected:
    // Game time is shared by the whole process, so it goes back to zero here; the Tick test counts
    // on 5 + 115 giving exactly 120.
    void SetUp() override {
        m_store.SetLocalDataDir(m_dir.Str());
        Platform::Time::Reset();
    }
    void TearDown() override { Platform::Time::Reset(); }
    // Gives "" both before the first save and for an empty file, so "" alone does not tell whether
    // a file exists.
    std::string FileText() const { return m_dir.Read(LocalDataManager::STR_SETTING_FILE); }
    void WriteFile(const std::string& strText) const { m_dir.Write(LocalDataManager::STR_SETTING_FILE, strText); }
    // A second store reading what the first one left on disk.
    std::vector<std::pair<std::string, std::string>> Reload() const {
        LocalDataManager other;
        other.SetLocalDataDir(m_dir.Str());
        other.LoadSetting();
        std::vector<std::pair<std::string, std::string>> out;
        // Only these keys are looked up, so a new key in a round-trip test must be added here too
        // or its pair is missing from the result.
        for (const char* k : {"a", "b", "k", "k,x", "", "v", "multi", "comma", "slash", "mixed", "cr", "\\c"}) {
            // Exists is false for a key with an empty value, so such a pair is left out of the
            // result.
            if (!other.GetLocalDataStr(k).empty() || other.Exists(k)) out.emplace_back(k, other.GetLocalDataStr(k));
        }
        return out;
    }

    // Declared before m_store and therefore destroyed after it, so the directory outlives the
    // store that writes into it.
    TestSupport::TempDir m_dir;
    TestSupport::LogCapture m_log;
    LocalDataManager m_store;
};

TEST_F(LocalDataManagerTest, LoadRulesTable) {
    struct Case {
        const char* strName;
        std::string strFile;
        std::vector<std::pair<std::string, std::string>> want;  // key -> value that must be present
        std::vector<std::string> absent;
    };
    // Splitting at the last comma makes "k,x,y" the key "k,x" with the value "y"; it works because
    // saved values hold no raw comma. In "C:\dir\x" neither \d nor \x is a known escape, so both
    // stay as they are.
    const std::vector<Case> kCases = {
        {"first line of a key wins", "a,1\nb,2\na,3\n", {{"a", "1"}, {"b", "2"}}, {}},
        {"split at the last comma", "k,x,y\n", {{"k,x", "y"}}, {"k"}},
        {"empty key", ",v\n", {{"", "v"}}, {}},
        {"empty value", "k,\n", {{"k", ""}}, {}},
        {"line without comma skipped", "novalue\nb,2", {{"b", "2"}}, {"novalue"}},
        {"with BOM", kBom + "a,1\nb,2\n", {{"a", "1"}, {"b", "2"}}, {}},
        {"CRLF", "a,1\r\nb,2\r\n", {{"a", "1"}, {"b", "2"}}, {}},
        {"old unescaped backslash stays", "slash,C:\\dir\\x\n", {{"slash", "C:\\dir\\x"}}, {}},
        {"escapes read back", "mixed,a\\cb\\nc\\\\d\n", {{"mixed", "a,b\nc\\d"}}, {}},
        {"BOM only", kBom, {}, {"a"}},
    };
    // Each row gets its own directory and store: a load does not replace keys already in memory,
    // so a reused store would carry values from one row into the next.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        TestSupport::TempDir dir;
        dir.Write(LocalDataManager::STR_SETTING_FILE, c.strFile);
        LocalDataManager store;
        store.SetLocalDataDir(dir.Str());
        store.LoadSetting();
        // A key that is not there reads as "", just like one with an empty value. For the row "k,"
        // only the count of 1 proves that the entry was loaded.
        EXPECT_EQ(store.Count(), c.want.size());
        for (const auto& [k, v] : c.want) EXPECT_EQ(store.GetLocalDataStr(k), v) << "key [" << k << "]";
        for (const auto& k : c.absent) EXPECT_EQ(store.GetLocalDataStr(k), "") << "key [" << k << "]";
        EXPECT_FALSE(store.IsChanged());
    }
}

TEST_F(LocalDataManagerTest, MissingFileLoadsNothingAndLogsNothing) {
    m_store.LoadSetting();
    EXPECT_EQ(m_store.Count(), 0u);
    EXPECT_EQ(m_log.Count(), 0u);
}

// The value is added before the load on purpose: loading only fills in keys that memory lacks, so
// "a" keeps "memory" while "b" comes from the file.
TEST_F(LocalDataManagerTest, MemoryWinsOverFile) {
    WriteFile("a,file\nb,file\n");
    m_store.AddLocalData("a", "memory");
    m_store.LoadSetting();
    EXPECT_EQ(m_store.GetLocalDataStr("a"), "memory");
    EXPECT_EQ(m_store.GetLocalDataStr("b"), "file");
}

// Keys go in as b, a, c, so the sorted file cannot come from insertion order. An empty value still
// gets its line, "c,".
TEST_F(LocalDataManagerTest, SaveWritesBomAndAscendingKeys) {
    m_store.AddLocalData("b", "2");
    m_store.AddLocalData("a", "1");
    m_store.AddLocalData("c", "");
    EXPECT_TRUE(m_store.IsChanged());
    EXPECT_EQ(FileText(), "");  // AddLocalData alone does not save
    EXPECT_TRUE(m_store.SaveSetting());
    EXPECT_FALSE(m_store.IsChanged());
    EXPECT_EQ(FileText(), kBom + "a,1\nb,2\nc,\n");
    EXPECT_FALSE(std::filesystem::exists(m_dir.Path() / "Setting.ltr.tmp"));

    m_store.Clear();
    EXPECT_FALSE(m_store.IsChanged());
    EXPECT_EQ(FileText(), kBom + "a,1\nb,2\nc,\n") << "Clear leaves the file";
    // Clear left the changed flag down, yet this call still empties the file: SaveSetting writes
    // whatever the flag says.
    EXPECT_TRUE(m_store.SaveSetting());
    EXPECT_EQ(FileText(), "") << "an empty store writes an empty file, no mark";
}

// A raw comma in a value would move the split point and a raw line break would end the entry
// early, so both must survive a save and a load. The values that already look escaped, such as \c,
// must come back as typed and not as a comma.
TEST_F(LocalDataManagerTest, ValuesWithCommasAndLineBreaksRoundTrip) {
    const std::vector<std::pair<std::string, std::string>> kValues = {
        {"comma", "x,y,,z"}, {"multi", "line1\nline2\n"}, {"slash", "a\\b\\"}, {"mixed", "\\c,\\n\n"},
        {"cr", "a\rb"},      {"k,x", "key with comma"},   {"\\c", "key that looks escaped"},
    };
    for (const auto& [k, v] : kValues) m_store.AddLocalData(k, v);
    ASSERT_TRUE(m_store.SaveSetting());
    auto got = Reload();
    // Reload answers in the order of its own key list, so both sides are sorted before they are
    // compared.
    std::sort(got.begin(), got.end());
    auto want = kValues;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
}

// With true as third argument the save happens inside the call. With false only memory changes:
// the file still says 1 while the store holds 2 and reports a change.
TEST_F(LocalDataManagerTest, ImmediateSaveForms) {
    m_store.AddLocalData("a", "1", true);
    EXPECT_EQ(FileText(), kBom + "a,1\n");
    EXPECT_FALSE(m_store.IsChanged());
    m_store.AddLocalData("a", "2", false);
    EXPECT_EQ(FileText(), kBom + "a,1\n");
    EXPECT_TRUE(m_store.IsChanged());
}

// A missing key and an empty value are treated alike: the default is returned, stored and saved at
// once. Later calls return the stored value, so "other" is ignored.
TEST_F(LocalDataManagerTest, GetOrDefaultStoresAndSavesTheDefault) {
    EXPECT_EQ(m_store.GetOrDefault("name", "abc"), "abc");
    EXPECT_EQ(FileText(), kBom + "name,abc\n");
    EXPECT_EQ(m_store.GetOrDefault("name", "other"), "abc");

    m_store.AddLocalData("n", "");
    EXPECT_EQ(m_store.GetOrDefault("n", int32_t{3}), 3);
    EXPECT_EQ(m_store.GetLocalDataStr("n"), "3");
    EXPECT_NE(FileText().find("n,3\n"), std::string::npos);

    // 5000000000 does not fit in 32 bits, so both the write and the read have to go through the
    // 64-bit form.
    EXPECT_EQ(m_store.GetOrDefault("big", int64_t{5000000000LL}), 5000000000LL);
    EXPECT_EQ(m_store.GetOrDefault("big", int64_t{1}), 5000000000LL);
    EXPECT_FALSE(m_store.Exists("n2"));
    m_store.AddLocalData("n2", "");
    EXPECT_FALSE(m_store.Exists("n2"));
}

// No valid row holds 9, so getting 9 always means the default was used; 3000000000 is refused for
// exceeding 2147483647. Unlike a missing or empty value, unreadable text is kept in the store.
TEST_F(LocalDataManagerTest, TypedReadsTable) {
    struct Case { const char* strName; std::string strStored; int32_t nWant; bool bLogged; };
    const Case kCases[] = {
        {"plain", "42", 42, false},
        {"negative", "-7", -7, false},
        {"blanks and plus", " +12 ", 12, false},
        {"letters", "abc", 9, true},
        {"trailing junk", "12x", 9, true},
        {"out of int32", "3000000000", 9, true},
        {"decimal", "1.5", 9, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        // All rows share one log, so an error from an earlier row would otherwise count for this
        // one.
        m_log.Clear();
        m_store.AddLocalData("k", c.strStored);
        EXPECT_EQ(m_store.GetOrDefault("k", int32_t{9}), c.nWant);
        EXPECT_EQ(m_log.Count(static_cast<int>(Platform::ILogSink::Level::Error)) > 0, c.bLogged);
        EXPECT_EQ(m_store.GetLocalDataStr("k"), c.strStored) << "a damaged value is not overwritten";
    }
}

// Decimal-comma number format for C++ streams, as a device set to such a language would have.
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
};

TEST_F(LocalDataManagerTest, FloatDefaultUsesInvariantFormUnderAnyLocale) {
    // The locale takes ownership of the new facet. The combined locale has no name, so the C
    // library's format is switched separately below.
    const std::locale oldLocale = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    // Also the C library's number format, where the system offers a decimal-comma locale.
    const std::string strOldC = std::setlocale(LC_NUMERIC, nullptr);
    // Stops at the first name the system knows. If none is installed the C format stays as it was
    // and only the C++ stream side is tested.
    for (const char* strName : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
        if (std::setlocale(LC_NUMERIC, strName)) break;

    EXPECT_FLOAT_EQ(m_store.GetOrDefault("volume", 0.5f), 0.5f);
    EXPECT_EQ(FileText(), kBom + "volume,0.5\n");
    EXPECT_FLOAT_EQ(m_store.GetOrDefault("volume", 0.9f), 0.5f);
    m_store.AddLocalData("comma", "0,5");  // a comma form never parses
    EXPECT_FLOAT_EQ(m_store.GetOrDefault("comma", 0.25f), 0.25f);

    // Both formats are process-wide and must be put back. The checks above use EXPECT, because an
    // ASSERT would return early and leave the comma format to later tests.
    std::setlocale(LC_NUMERIC, strOldC.c_str());
    std::locale::global(oldLocale);
}

// A save writes a temporary file first and then renames it over the real one. A hook returning
// false stops it in between, so the old file must be intact and the changed flag still up for a
// retry.
TEST_F(LocalDataManagerTest, SaveInterruptedBeforeRenameKeepsPreviousFile) {
    m_store.AddLocalData("a", "old", true);
    const std::string strBefore = FileText();
    m_store.AddLocalData("a", "new");
    m_store.AddLocalData("b", "added");
    m_store.SetBeforeRenameHookForTest([] { return false; });  // the process "dies" here
    EXPECT_FALSE(m_store.SaveSetting());
    EXPECT_EQ(FileText(), strBefore);
    EXPECT_TRUE(m_store.IsChanged());

    LocalDataManager next;  // the next start reads the previous settings; the stale temp is ignored
    next.SetLocalDataDir(m_dir.Str());
    next.LoadSetting();
    EXPECT_EQ(next.GetLocalDataStr("a"), "old");
    EXPECT_EQ(next.GetLocalDataStr("b"), "");

    m_store.SetBeforeRenameHookForTest(nullptr);
    EXPECT_TRUE(m_store.SaveSetting());
    EXPECT_EQ(FileText(), kBom + "a,new\nb,added\n");
}

// A directory under the temporary file's name makes it impossible to open that file for writing.
// The first save comes before this, so there is a good file to keep.
TEST_F(LocalDataManagerTest, FailedSaveLogsKeepsFileAndChangedFlag) {
    m_store.AddLocalData("a", "1", true);
    std::filesystem::create_directory(m_dir.Path() / "Setting.ltr.tmp");  // the temp cannot be made
    m_store.AddLocalData("a", "2");
    EXPECT_FALSE(m_store.SaveSetting());
    EXPECT_TRUE(m_store.IsChanged());
    EXPECT_EQ(FileText(), kBom + "a,1\n");
    EXPECT_TRUE(m_log.Contains("LocalDataManager", static_cast<int>(Platform::ILogSink::Level::Error)));

    // A save does not create missing directories; it fails and keeps the change pending.
    LocalDataManager lost;
    lost.SetLocalDataDir((m_dir.Path() / "no" / "such" / "dir").string());
    lost.AddLocalData("x", "1");
    EXPECT_FALSE(lost.SaveSetting());
    EXPECT_TRUE(lost.IsChanged());
}

// Time is advanced by hand, so nothing waits. The test fixes only that 5 is too early and 120 is
// enough.
TEST_F(LocalDataManagerTest, TickSavesOnlyOnTheIntervalWhenChanged) {
    m_store.AddLocalData("a", "1");
    Platform::Time::AdvanceFrame(5.0f);
    m_store.Tick();
    EXPECT_EQ(FileText(), "");
    Platform::Time::AdvanceFrame(115.0f);  // game time 120
    m_store.Tick();
    EXPECT_EQ(FileText(), kBom + "a,1\n");
    EXPECT_FALSE(m_store.IsChanged());
}

TEST_F(LocalDataManagerTest, InitUsesPersistentPathAndInstanceTracksLifetime) {
    const std::string strOld = Platform::Application::persistentDataPath();
    Platform::Application::SetPersistentDataPath(m_dir.Str());
    WriteFile("lang,en\n");
    {
        LocalDataManager store;
        // The fixture's m_store already exists, so the newest store takes over as the instance.
        // When it goes, Instance becomes null and does not fall back to m_store.
        EXPECT_EQ(LocalDataManager::Instance(), &store);
        store.Init();
        EXPECT_EQ(store.LocalDataDir(), m_dir.Str());
        EXPECT_EQ(store.GetLocalDataStr("lang"), "en");
    }
    EXPECT_EQ(LocalDataManager::Instance(), nullptr) << "no dangling instance after destruction";
    Platform::Application::SetPersistentDataPath(strOld);
}

TEST(LocalDataManagerEscape, EscapeTable) {
    struct Case { std::string strValue; std::string strEscaped; };
    const Case kCases[] = {
        {"plain", "plain"}, {"a,b", "a\\cb"}, {"a\nb", "a\\nb"}, {"a\\b", "a\\\\b"}, {"\r", "\\r"}, {"", ""},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(LocalDataManager::EscapeValue(c.strValue), c.strEscaped);
        EXPECT_EQ(LocalDataManager::Unescape(c.strEscaped), c.strValue);
        // This is what lets a load split at the last comma: with no comma left in the value, the
        // last one on the line is the separator.
        EXPECT_EQ(LocalDataManager::EscapeValue(c.strValue).find(','), std::string::npos);
    }
    EXPECT_EQ(LocalDataManager::Unescape("\\q\\"), "\\q\\") << "unknown pairs and a lone trailing backslash stay";
}

}  // namespace
