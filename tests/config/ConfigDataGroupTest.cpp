/*
 * Puts encoded table files into a file source that counts its reads, then asks
 * ConfigDataGroup<Row>::Instance() for rows. The first access turns the row type and the language
 * into a path and loads that file; later accesses answer from memory. Read counts, read order and
 * the captured log tell a loaded table from a missing, damaged or refused one. A loaded table
 * stays until ConfigDataGroupBase::DisposeAll(), so files and language have to be set before the
 * access that is meant to see them.
 */
#include "config/ConfigDataGroup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/ConfigTables.h"
#include "config/ConfigWireBuilder.h"
#include "support/FakeConfigFileSource.h"
#include "support/LogCapture.h"

namespace {

using namespace ConfigTest;
using Config::ConfigCSStringUnit;
using Config::ConfigSoundUnit;
using Engine::ConfigDataGroup;
using Engine::ConfigDataGroupBase;

// Encodes through the real table class, so the bytes follow the format the loader parses. The map
// key and the row's own Id are set to the same number.
Bytes TextFile(const std::vector<std::pair<int, std::string>>& rows) {
    Config::ConfigCSString t;
    for (const auto& [k, s] : rows) {
        ConfigCSStringUnit u;
        u.Id = k;
        u.Text = s;
        t.Data().Set(k, u);
    }
    return t.ToBytes();
}

// Builds a table of a single row. Volume keeps its default and so takes no bytes, which leaves the
// end of the file name as the last byte of the result.
Bytes SoundFile(int nId, const std::string& strFile) {
    Config::ConfigSound t;
    ConfigSoundUnit u;
    u.Id = nId;
    u.Filename = strFile;
    t.Data().Set(nId, u);
    return t.ToBytes();
}

std::string TextOf(int nKey) {
    const auto p = ConfigDataGroup<ConfigCSStringUnit>::Instance()->Get(nKey);
    return p ? p->Text : "<none>";
}

TEST(ConfigDataGroup, FirstUseReadsOnceAndLaterUsesReadNothing) {
    TestSupport::ScopedConfigFiles files;
    files.Files().Put("Configs/ConfigSound.bin", SoundFile(7, "voice/a"));
    // Putting a file in place must not load it; the first Instance() call below does.
    EXPECT_EQ(files.Files().TotalReads(), 0);
    const auto pRow = ConfigDataGroup<ConfigSoundUnit>::Instance()->Get(7);
    ASSERT_TRUE(pRow);
    EXPECT_EQ(pRow->Filename, "voice/a");
    // An unknown key is answered from the loaded table: it gives null and causes no second read,
    // as the counts below confirm.
    EXPECT_EQ(ConfigDataGroup<ConfigSoundUnit>::Instance()->Get(8), nullptr);
    EXPECT_EQ(ConfigDataGroup<ConfigSoundUnit>::Instance()->Count(), 1);
    EXPECT_EQ(files.Files().Reads("Configs/ConfigSound.bin"), 1);
    EXPECT_EQ(files.Files().TotalReads(), 1);
}

// The empty language and "zh-Hans" use the base folder; the other codes get a folder of their own.
// Letters, digits, '-' and '_' all pass, as "pt_BR-2" shows.
TEST(ConfigDataGroup, PathByLanguage) {
    struct Case { const char* strLanguage; const char* strTextPath; };
    const Case kCases[] = {
        {"", "Configs/ConfigCSString.bin"},
        {"zh-Hans", "Configs/ConfigCSString.bin"},
        {"en", "Configs/en/ConfigCSString.bin"},
        {"zh-Hant", "Configs/zh-Hant/ConfigCSString.bin"},
        {"pt_BR-2", "Configs/pt_BR-2/ConfigCSString.bin"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strLanguage);
        // A new scope for each case starts with an empty read list. The text path could not show
        // up in that list if the text table were still loaded from the case before.
        TestSupport::ScopedConfigFiles files;
        files.SetLanguage(c.strLanguage);
        files.Files().Put(c.strTextPath, TextFile({{1, "right"}}));
        // For the first two cases both Put calls name the same path and the second replaces the
        // first, so it has to say "right" as well. For "en" the base file says "base", which would
        // expose a read of the wrong file.
        files.Files().Put("Configs/ConfigCSString.bin", TextFile({{1, std::string(c.strTextPath) == "Configs/ConfigCSString.bin" ? "right" : "base"}}));
        files.Files().Put("Configs/ConfigSound.bin", SoundFile(1, "s"));
        EXPECT_EQ(TextOf(1), "right");
        // Every other table ignores the language.
        EXPECT_TRUE(ConfigDataGroup<ConfigSoundUnit>::Instance()->Get(1));
        // Paths are listed in the order they were read, so the text table comes first because
        // TextOf ran first. The base text file is absent from the list for "en", so it was not
        // even tried.
        EXPECT_EQ(files.Files().ReadPaths(), (std::vector<std::string>{c.strTextPath, "Configs/ConfigSound.bin"}));
    }
}

TEST(ConfigDataGroup, MissingLanguageFileGivesNoTextsAndNoFallback) {
    TestSupport::LogCapture log;
    TestSupport::ScopedConfigFiles files;
    files.SetLanguage("en");
    files.Files().Put("Configs/ConfigCSString.bin", TextFile({{1, "base"}}));
    EXPECT_EQ(TextOf(1), "<none>");
    EXPECT_EQ(TextOf(1), "<none>");
    EXPECT_EQ(files.Files().Reads("Configs/en/ConfigCSString.bin"), 2);  // retried on every access
    EXPECT_EQ(files.Files().Reads("Configs/ConfigCSString.bin"), 0);
    // One message for each failed access: a missing file does not count as loaded, so both the
    // read and the report are repeated.
    EXPECT_EQ(log.Count(), 2u);
    EXPECT_TRUE(log.Contains("get configs ConfigCSString fail, file is not exist!!"));

    // A file that turns up (in the update folder, say) is found on the next access.
    files.Files().Put("Configs/en/ConfigCSString.bin", TextFile({{1, "english"}}));
    EXPECT_EQ(TextOf(1), "english");
    EXPECT_EQ(TextOf(1), "english");
    // Two failed reads plus the one that found the file make 3; the last TextOf was answered from
    // memory.
    EXPECT_EQ(files.Files().Reads("Configs/en/ConfigCSString.bin"), 3);
}

TEST(ConfigDataGroup, LanguageThatIsNotAPlainCodeNeverReachesAPath) {
    // Covers path separators, dots, a space, one character more than the limit of 16, and an
    // embedded zero byte. The last one passes its length of 4 because a plain literal would end at
    // the zero and become the acceptable "en".
    const std::string kBad[] = {"../../etc", "en/..", "a/b", "en\\x", "en.", ".", std::string(17, 'a'), "e n", std::string("en\0x", 4)};
    for (const std::string& strLanguage : kBad) {
        SCOPED_TRACE(strLanguage);
        TestSupport::LogCapture log;
        TestSupport::ScopedConfigFiles files;
        files.SetLanguage(strLanguage);
        files.Files().Put("Configs/ConfigCSString.bin", TextFile({{1, "base"}}));
        EXPECT_EQ(TextOf(1), "<none>");
        // The code is refused before the file source is asked, and there is no step back to the
        // base file. The log shows the same message as for a file that is not there.
        EXPECT_EQ(files.Files().TotalReads(), 0);
        EXPECT_TRUE(log.Contains("get configs ConfigCSString fail, file is not exist!!"));
    }
    EXPECT_TRUE(ConfigDataGroupBase::IsPlainLanguageCode("zh-Hant"));
    // Sixteen characters is the longest code accepted. The empty string is no plain code either,
    // although as a language setting it selects the base folder.
    EXPECT_TRUE(ConfigDataGroupBase::IsPlainLanguageCode(std::string(16, 'a')));
    EXPECT_FALSE(ConfigDataGroupBase::IsPlainLanguageCode(""));
}

TEST(ConfigDataGroup, DamagedFileIsReportedOnceAndNotReadAgain) {
    TestSupport::LogCapture log;
    TestSupport::ScopedConfigFiles files;
    Bytes bytes = SoundFile(7, "voice/a");
    // Without its last byte the file is one byte shorter than the length its only entry announces,
    // so the parse fails.
    bytes.pop_back();
    files.Files().Put("Configs/ConfigSound.bin", bytes);
    // Unlike a missing file, a damaged one leaves bInit true, which is what stops the second and
    // third round from reading or logging again. Keys() has no value here, while a map table
    // loaded from an empty file does give a key list.
    for (int i = 0; i < 3; ++i) {
        const auto pGroup = ConfigDataGroup<ConfigSoundUnit>::Instance();
        EXPECT_EQ(pGroup->Get(7), nullptr);
        EXPECT_EQ(pGroup->Count(), 0);
        EXPECT_FALSE(pGroup->Keys().has_value());
        EXPECT_TRUE(pGroup->bInit);
    }
    EXPECT_EQ(files.Files().TotalReads(), 1);
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_TRUE(log.Contains("get configs ConfigSound fail!!", Platform::ILogSink::Error));

    // Until the restart drops every table.
    files.Files().Put("Configs/ConfigSound.bin", SoundFile(7, "voice/b"));
    ConfigDataGroupBase::DisposeAll();
    ASSERT_TRUE(ConfigDataGroup<ConfigSoundUnit>::Instance()->Get(7));
    // One read of the damaged file and one of the replacement after DisposeAll().
    EXPECT_EQ(files.Files().TotalReads(), 2);
}

TEST(ConfigDataGroup, LanguageChangeWaitsForDisposeAll) {
    TestSupport::ScopedConfigFiles files;
    files.Files().Put("Configs/ConfigCSString.bin", TextFile({{1, "base"}}));
    files.Files().Put("Configs/vi/ConfigCSString.bin", TextFile({{1, "vi"}}));
    // This access has to come before SetLanguage: it loads the base table, which then keeps
    // answering under the new language until it is dropped.
    EXPECT_EQ(TextOf(1), "base");
    files.SetLanguage("vi");
    EXPECT_EQ(TextOf(1), "base");
    ConfigDataGroupBase::DisposeAll();
    EXPECT_EQ(TextOf(1), "vi");
}

TEST(ConfigDataGroup, HeldRowsOutliveDisposeAll) {
    TestSupport::ScopedConfigFiles files;
    files.Files().Put("Configs/ConfigSound.bin", SoundFile(7, "voice/kept"));
    // Both the row and its holder are kept across DisposeAll(). The row owns a share of its data
    // and stays readable, while the holder is emptied.
    std::shared_ptr<const ConfigSoundUnit> pRow = ConfigDataGroup<ConfigSoundUnit>::Instance()->Get(7);
    auto pGroup = ConfigDataGroup<ConfigSoundUnit>::Instance();
    ASSERT_TRUE(pRow);
    ConfigDataGroupBase::DisposeAll();
    EXPECT_EQ(pRow->Filename, "voice/kept");  // read after the table was dropped (ASan watches)
    EXPECT_FALSE(pGroup->bInit);
    EXPECT_EQ(pGroup->Get(7), nullptr);  // a stale holder answers nothing
    // The registry made a fresh holder that reads the file again.
    EXPECT_NE(ConfigDataGroup<ConfigSoundUnit>::Instance(), pGroup);
    EXPECT_EQ(files.Files().TotalReads(), 2);
}

// A row type with no table of its name.
class ConfigNoSuchTableUnit : public Config::RowMessage<ConfigNoSuchTableUnit> {
public:
    static constexpr std::string_view kFullName = "Config.ConfigNoSuchTableUnit";
    static const Config::FieldTable<ConfigNoSuchTableUnit>& Fields() {
        // The field table can stay empty because no row of this type is ever parsed.
        static const Config::FieldTable<ConfigNoSuchTableUnit> kTable{};
        return kTable;
    }
};
// A row type that claims an existing table's name but is not its row class.
class ConfigSoundImpostor : public Config::RowMessage<ConfigSoundImpostor> {
public:
    // The name alone would match the sound table; the holder still refuses, so the row class
    // itself is checked as well.
    static constexpr std::string_view kFullName = "Config.ConfigSoundUnit";
    static const Config::FieldTable<ConfigSoundImpostor>& Fields() {
        static const Config::FieldTable<ConfigSoundImpostor> kTable{};
        return kTable;
    }
};

TEST(ConfigDataGroup, RowTypeWithoutTableIsRetriedAndNeverReadsAFile) {
    TestSupport::LogCapture log;
    TestSupport::ScopedConfigFiles files;
    // The sound file exists, so a read count of 0 shows that the row type with the borrowed name
    // was turned away before any file was opened.
    files.Files().Put("Configs/ConfigSound.bin", SoundFile(1, "s"));
    EXPECT_EQ(ConfigDataGroup<ConfigNoSuchTableUnit>::Instance()->Get(1), nullptr);
    EXPECT_EQ(ConfigDataGroup<ConfigSoundImpostor>::Instance()->Get(1), nullptr);
    EXPECT_FALSE(ConfigDataGroup<ConfigNoSuchTableUnit>::Instance()->bInit);
    EXPECT_EQ(files.Files().TotalReads(), 0);
    EXPECT_TRUE(log.Contains("get configs Config.ConfigNoSuchTableUnit fail, Type is not exist!!"));
    EXPECT_TRUE(log.Contains("get configs Config.ConfigSoundUnit fail, Type is not exist!!"));
    // Two Instance() calls for the row type without a table and one for the other give three
    // messages: this failure is not remembered, just like a missing file.
    EXPECT_EQ(log.Count(), 3u);
}

TEST(ConfigDataGroup, EveryTableReadsItsOwnFileWhateverTheLanguage) {
    TestSupport::ScopedConfigFiles files;
    files.SetLanguage("en");
    for (const Config::TableType& t : Config::ConfigTables::All()) {
        const std::string strBase = "Configs/" + std::string(t.strShortName) + ".bin";
        // Under "en" just the text table moves into the language folder. A table that looked in
        // the wrong place would find nothing and its path would differ from the list below.
        files.Files().Put(t.strShortName == "ConfigCSString" ? "Configs/en/ConfigCSString.bin" : strBase, {});
    }
    using namespace Config;
    // The order of these accesses matters: kExpect lists the paths in the same sequence, and
    // ReadPaths() keeps the order of reading.
    EXPECT_EQ(ConfigDataGroup<ConfigActorFacadeUnit>::Instance()->Count(), 0);
    EXPECT_EQ(ConfigDataGroup<ConfigActorsUnit>::Instance()->Count(), 0);
    EXPECT_EQ(ConfigDataGroup<ConfigActorSkinUnit>::Instance()->Count(), 0);
    EXPECT_EQ(ConfigDataGroup<ConfigCameraEffectUnit>::Instance()->Count(), 0);
    EXPECT_EQ(ConfigDataGroup<ConfigCSStringUnit>::Instance()->Count(), 0);
    EXPECT_EQ(ConfigDataGroup<ConfigMapUnit>::Instance()->Count(), 0);
    EXPECT_EQ(ConfigDataGroup<ConfigMapOverviewUnit>::Instance()->Count(), 0);
    EXPECT_EQ(ConfigDataGroup<ConfigPetInfoUnit>::Instance()->Count(), 0);
    EXPECT_EQ(ConfigDataGroup<ConfigSkilleffectsUnit>::Instance()->Count(), 0);
    EXPECT_EQ(ConfigDataGroup<ConfigSkillsUnit>::Instance()->Count(), 0);
    EXPECT_EQ(ConfigDataGroup<ConfigSoundUnit>::Instance()->Count(), 0);
    EXPECT_EQ(ConfigDataGroup<ConfigStatesUnit>::Instance()->Count(), 0);
    EXPECT_EQ(ConfigDataGroup<ConfigStatesSkillTipUnit>::Instance()->Count(), 0);
    const std::vector<std::string> kExpect = {
        "Configs/ConfigActorFacade.bin",  "Configs/ConfigActors.bin",      "Configs/ConfigActorSkin.bin",
        "Configs/ConfigCameraEffect.bin", "Configs/en/ConfigCSString.bin", "Configs/ConfigMap.bin",
        "Configs/ConfigMapOverview.bin",  "Configs/ConfigPetInfo.bin",     "Configs/ConfigSkilleffects.bin",
        "Configs/ConfigSkills.bin",       "Configs/ConfigSound.bin",       "Configs/ConfigStates.bin",
        "Configs/ConfigStatesSkillTip.bin"};
    EXPECT_EQ(files.Files().ReadPaths(), kExpect);
    // Empty files are empty tables, loaded: nothing is read a second time.
    EXPECT_TRUE(ConfigDataGroup<ConfigSkillsUnit>::Instance()->Keys().has_value());
    // The skin table is a list, and while empty it reports no keys at all; the map table above
    // reports an empty key list.
    EXPECT_FALSE(ConfigDataGroup<ConfigActorSkinUnit>::Instance()->Keys().has_value());
    EXPECT_EQ(files.Files().TotalReads(), 13);
    // The table name is compared with its exact case.
    EXPECT_TRUE(ConfigDataGroupBase::IsNeedLanguageConfig("ConfigCSString"));
    EXPECT_FALSE(ConfigDataGroupBase::IsNeedLanguageConfig("configcsstring"));
}

// A damaged table file says which file it is and what is wrong with it.
TEST(ConfigDataGroup, EmptyAndDamagedFilesAreNamed) {
    TestSupport::ScopedConfigFiles files;
    TestSupport::LogCapture log;
    files.Files().Put("Configs/ConfigSkills.bin", {});
    files.Files().Put("Configs/ConfigStates.bin", {0x0A, 0x7F, 0x01});  // a row that claims 127 bytes and has one
    using namespace Config;
    EXPECT_EQ(ConfigDataGroup<ConfigSkillsUnit>::Instance()->Count(), 0);
    EXPECT_EQ(ConfigDataGroup<ConfigStatesUnit>::Instance()->Count(), 0);
    // Count() is 0 for the empty and for the damaged file alike, so only the log text tells the
    // two apart.
    EXPECT_TRUE(log.Contains("get configs ConfigSkills fail!! Configs/ConfigSkills.bin is empty")) << "the empty file";
    EXPECT_TRUE(log.Contains("get configs ConfigStates fail!! Configs/ConfigStates.bin is not a table of ConfigStates"))
        << "the damaged file";
}

TEST(ConfigDataGroup, SkinHolderAddressesRowsByPosition) {
    TestSupport::ScopedConfigFiles files;
    Config::ConfigActorSkin t;
    for (int i = 0; i < 2; ++i) {
        Config::ConfigActorSkinUnit u;
        // Ids start at 10 so that they differ from the positions 0 and 1; a lookup by id would
        // fail the checks below.
        u.DestId = 10 + i;
        t.Data().push_back(u);
    }
    files.Files().Put("Configs/ConfigActorSkin.bin", t.ToBytes());
    const auto pGroup = ConfigDataGroup<Config::ConfigActorSkinUnit>::Instance();
    EXPECT_EQ(pGroup->Get(0)->DestId, 10);
    EXPECT_EQ(pGroup->Get(1)->DestId, 11);
    EXPECT_EQ(pGroup->Get(2), nullptr);
    // A negative position has to be refused like one past the end, not turned into a huge index.
    EXPECT_EQ(pGroup->Get(-1), nullptr);
}

}  // namespace
