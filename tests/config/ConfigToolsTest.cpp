/*
 * Tests the built configuration package from two sides. The Tablecat tests run the command-line
 * tool as a separate process and compare its output files, error text and exit code. The
 * DemoTables tests put the same files in a fake source and read them through the config groups,
 * checking that ids in one table exist in another and that the client texts can be found. They
 * depend on the package content, so a data change can fail them without any code change.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "config/ConfigDataGroup.h"
#include "config/ConfigTables.h"
#include "config/ConfigUtils.h"
#include "config/ProcessRunner.h"
#include "support/FakeConfigFileSource.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using ConfigTest::RunProcess;

std::string ReadText(const std::string& strPath) {
    std::ifstream in(strPath, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
std::vector<uint8_t> ReadBytes(const std::string& strPath) {
    const std::string s = ReadText(strPath);
    return std::vector<uint8_t>(s.begin(), s.end());
}
// Counts line ends, not lines: text without a final newline counts one less. A check for one line
// therefore also requires the newline.
size_t LineCount(const std::string& s) {
    size_t n = 0;
    for (char c : s) n += c == '\n';
    return n;
}

// Every table file the build made, as (class name, path).
std::vector<std::pair<std::string, std::string>> BuiltTables() {
    std::vector<std::pair<std::string, std::string>> files;
    // Goes into subfolders, where a language keeps its own copy of a table. The class name is the
    // file name without extension, so such a copy shares its class with the main file.
    for (const auto& e : fs::recursive_directory_iterator(MORVANE_PACKAGE_CONFIGS))
        if (e.is_regular_file() && e.path().extension() == ".bin") files.emplace_back(e.path().stem().string(), e.path().string());
    return files;
}

TEST(Tablecat, DecodesEveryBuiltFileAndEncodesItBack) {
    TestSupport::TempDir dir;
    const auto files = BuiltTables();
    // Fatal, because a missing or empty package would let the loop pass without testing anything.
    ASSERT_EQ(files.size(), 14u);  // thirteen tables and the "en" texts
    for (const auto& [strClass, strPath] : files) {
        SCOPED_TRACE(strPath);
        const std::string strJson = dir.Str() + "/out.json";
        const std::string strErr = dir.Str() + "/err.txt";
        ASSERT_EQ(RunProcess({MORVANE_TABLECAT, "decode", strClass, strPath}, "", strJson, strErr), 0) << ReadText(strErr);
        EXPECT_TRUE(ReadText(strErr).empty());
        // Searching backwards from position 0 can only match at the start, so this tests for a
        // prefix.
        EXPECT_EQ(ReadText(strJson).rfind("{ \"data\": ", 0), 0u);
        // Through standard input and output this time, as the tool's users pipe it.
        const std::string strBin = dir.Str() + "/out.bin";
        // No file argument is given: the JSON goes in as standard input and the encoded table is
        // captured from standard output.
        ASSERT_EQ(RunProcess({MORVANE_TABLECAT, "encode", strClass}, strJson, strBin, strErr), 0) << ReadText(strErr);
        // Compares bytes, not rows, so the order of rows and fields must also survive the trip
        // through JSON.
        EXPECT_EQ(ReadBytes(strBin), ReadBytes(strPath));
    }
}

TEST(Tablecat, FailuresExitWithOneLineAndNoOutputFile) {
    TestSupport::TempDir dir;
    const std::string strSkills = std::string(MORVANE_PACKAGE_CONFIGS) + "/ConfigSkills.bin";
    const std::vector<uint8_t> bytes = ReadBytes(strSkills);
    // Makes sure that half of the file is not empty and that index 0 exists for the damage below.
    ASSERT_GT(bytes.size(), 10u);
    const std::string strTruncated =
        dir.Write("truncated.bin", std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2)));
    std::string strDamaged(bytes.begin(), bytes.end());
    // The low three bits of 0x0F are 7, which is not a protobuf wire type, so parsing has to fail
    // at the first tag.
    strDamaged[0] = '\x0F';
    const std::string strDamagedPath = dir.Write("damaged.bin", strDamaged);
    // Valid JSON with the wrong type: Range is a number field but gets a text.
    const std::string strBadJson = dir.Write("bad.json", R"({ "data": { "1": { "Range": "far" } } })");
    const std::string strOut = dir.Str() + "/never.bin";

    struct Case { const char* strName; std::vector<std::string> args; std::string strStdin; };
    // Covers bad input, a missing file, a wrong class name and missing arguments. The last case
    // feeds half a binary table to encode through standard input.
    const Case kCases[] = {
        {"truncated", {MORVANE_TABLECAT, "decode", "ConfigSkills", strTruncated}, ""},
        {"damaged", {MORVANE_TABLECAT, "decode", "ConfigSkills", strDamagedPath}, ""},
        {"missing file", {MORVANE_TABLECAT, "decode", "ConfigSkills", dir.Str() + "/nothing.bin"}, ""},
        {"unknown class", {MORVANE_TABLECAT, "decode", "ConfigNothing", strSkills}, ""},
        {"no arguments", {MORVANE_TABLECAT}, ""},
        {"bad json", {MORVANE_TABLECAT, "encode", "ConfigSkills", "-o", strOut, strBadJson}, ""},
        {"not json on stdin", {MORVANE_TABLECAT, "encode", "ConfigSkills", "-o", strOut}, strTruncated},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        const std::string strErr = dir.Str() + "/err.txt";
        EXPECT_EQ(RunProcess(c.args, c.strStdin, dir.Str() + "/stdout.txt", strErr), 1);
        const std::string strError = ReadText(strErr);
        EXPECT_EQ(LineCount(strError), 1u) << strError;
        EXPECT_EQ(strError.rfind("tablecat: ", 0), 0u) << strError;
        // The encode cases name this path with -o, so a failed run must not leave even an empty
        // file there.
        EXPECT_FALSE(fs::exists(strOut));
    }
}

// Loads the built package into the loader through a fake source, so reads stay countable.
void LoadPackage(TestSupport::FakeConfigFileSource& files) {
    for (const auto& e : fs::recursive_directory_iterator(MORVANE_PACKAGE_CONFIGS)) {
        if (!e.is_regular_file()) continue;
        // Paths are stored relative to the package with forward slashes on each platform, for
        // example Configs/ConfigSkills.bin.
        files.Put("Configs/" + fs::relative(e.path(), MORVANE_PACKAGE_CONFIGS).generic_string(), ReadBytes(e.path().string()));
    }
}

// Shortens a lookup by id. The tests below use the result as a yes or no: null means that there is
// no such row.
template <class Row>
std::shared_ptr<const Row> Row_(int nId) {
    return Engine::ConfigDataGroup<Row>::Instance()->Get(nId);
}

TEST(DemoTables, EveryIdARowNamesExists) {
    using namespace Config;
    TestSupport::ScopedConfigFiles files;
    LoadPackage(files.Files());
    // Id 0 stands for no effect and passes; any other id must have a row. The sound check below
    // works the same way.
    auto effect = [](int id) { return id == 0 || Row_<ConfigSkilleffectsUnit>(id) != nullptr; };
    auto sound = [](int id) { return id == 0 || Row_<ConfigSoundUnit>(id) != nullptr; };
    auto skills = Engine::ConfigDataGroup<ConfigSkillsUnit>::Instance();
    // An empty table would skip the loop and pass, so at least one row is required.
    ASSERT_GT(skills->Count(), 0);
    const auto skillsKeys = skills->Keys();
    // Keys() returns an optional, which must hold a value before the loop dereferences it.
    ASSERT_TRUE(skillsKeys.has_value());
    for (int32_t id : *skillsKeys) {
        SCOPED_TRACE(id);
        const auto p = skills->Get(id);
        EXPECT_EQ(p->Id, id);
        for (int32_t fx : p->FxCp) EXPECT_TRUE(effect(fx));
        EXPECT_TRUE(effect(p->FxTrack) && effect(p->FxFinish) && effect(p->FxDamage));
        EXPECT_TRUE(sound(p->SoundCp) && sound(p->SoundFinish) && sound(p->SoundDamage));
        // Only values above 10000000 are looked up as camera rows; 10000000 and lower pass
        // unchecked.
        if (p->CameraShake > 10000000) {
            EXPECT_TRUE(Row_<ConfigCameraEffectUnit>(p->CameraShake));
        }
    }
    auto fxs = Engine::ConfigDataGroup<ConfigSkilleffectsUnit>::Instance();
    const auto fxsKeys = fxs->Keys();
    ASSERT_TRUE(fxsKeys.has_value());
    for (int32_t id : *fxsKeys) {
        SCOPED_TRACE(id);
        const auto p = fxs->Get(id);
        // Effects can name further effects. Since each row is checked, longer chains are covered
        // without following them.
        EXPECT_TRUE(effect(p->Endfx) && effect(p->GroundedFx) && sound(p->Endsound));
    }
    // These ids are required by themselves, whether or not a row names them.
    for (int32_t id : {10001, 10002, 10003, 10004, 10005}) EXPECT_TRUE(effect(id)) << id;
    for (int32_t id : {2100, 2101, 2102}) EXPECT_TRUE(sound(id)) << id;
    auto states = Engine::ConfigDataGroup<ConfigStatesUnit>::Instance();
    const auto statesKeys = states->Keys();
    ASSERT_TRUE(statesKeys.has_value());
    for (int32_t id : *statesKeys) {
        const auto p = states->Get(id);
        EXPECT_TRUE(effect(p->Effect) && sound(p->Sound) && sound(p->SoundEnd)) << id;
    }
    auto tips = Engine::ConfigDataGroup<ConfigStatesSkillTipUnit>::Instance();
    const auto tipsKeys = tips->Keys();
    ASSERT_TRUE(tipsKeys.has_value());
    for (int32_t id : *tipsKeys) {
        // A tip has the same key as its state. Neither lookup here lets 0 through, so TipSkill
        // must name a real skill.
        EXPECT_TRUE(Row_<ConfigStatesUnit>(id)) << id;
        EXPECT_TRUE(Row_<ConfigSkillsUnit>(tips->Get(id)->TipSkill)) << id;
    }
    auto actors = Engine::ConfigDataGroup<ConfigActorsUnit>::Instance();
    const auto actorsKeys = actors->Keys();
    ASSERT_TRUE(actorsKeys.has_value());
    for (int32_t id : *actorsKeys) {
        const auto p = actors->Get(id);
        EXPECT_FALSE(p->Model.empty()) << id;
        EXPECT_TRUE(effect(p->CreateEffect) && effect(p->DestroyEffect) && effect(p->LinkEffect) && effect(p->RangeTip)) << id;
        EXPECT_TRUE(sound(p->CreateSound) && sound(p->DestroySound)) << id;
    }
    auto facades = Engine::ConfigDataGroup<ConfigActorFacadeUnit>::Instance();
    bool bEffectVariant = false;
    const auto facadesKeys = facades->Keys();
    ASSERT_TRUE(facadesKeys.has_value());
    for (int32_t id : *facadesKeys) {
        const int nEnemy = facades->Get(id)->EnemyId;
        // Both ids of a pair must be found in the same table. One effect id and one actor id would
        // satisfy neither test.
        const bool bFx = Row_<ConfigSkilleffectsUnit>(id) && Row_<ConfigSkilleffectsUnit>(nEnemy);
        const bool bMonster = Row_<ConfigActorsUnit>(id) && Row_<ConfigActorsUnit>(nEnemy);
        EXPECT_TRUE(bFx || bMonster) << id;
        bEffectVariant |= bFx;
    }
    // Without this, a package with only actor pairs would pass and the effect case would go
    // untested.
    EXPECT_TRUE(bEffectVariant);
    auto skins = Engine::ConfigDataGroup<ConfigActorSkinUnit>::Instance();
    std::set<int> kinds;
    // Skins are a list, so they are read by position from 0 to Count() - 1.
    for (int i = 0; i < skins->Count(); ++i) {
        const auto p = skins->Get(i);
        kinds.insert(p->Type);
        EXPECT_NE(p->SkinId, 0);
        // Type decides which table DestId points into: 1 actors, 2 effects, 3 sounds. For 2 and 3
        // an id of 0 passes; for 1 the actor row must exist.
        if (p->Type == 1) {
            EXPECT_TRUE(Row_<ConfigActorsUnit>(p->DestId));
        }
        if (p->Type == 2) {
            EXPECT_TRUE(effect(p->DestId));
        }
        if (p->Type == 3) {
            EXPECT_TRUE(sound(p->DestId));
        }
    }
    // Each of the three types must occur and no other may, so none of the branches above goes
    // unused.
    EXPECT_EQ(kinds, (std::set<int>{1, 2, 3}));
    ASSERT_TRUE(Row_<ConfigMapUnit>(100001));
    EXPECT_FALSE(Row_<ConfigMapUnit>(100001)->Path.empty());
    EXPECT_TRUE(Row_<ConfigCameraEffectUnit>(10000001));
    EXPECT_TRUE(Row_<ConfigPetInfoUnit>(200101));
}

TEST(DemoTables, ClientTextsInBothLanguages) {
    for (const char* strLanguage : {"", "en"}) {
        SCOPED_TRACE(strLanguage);
        // Built anew for each language, and the language is set before the first text is looked
        // up.
        TestSupport::ScopedConfigFiles files;
        files.SetLanguage(strLanguage);
        LoadPackage(files.Files());
        std::vector<int> keys;
        // The two ranges make 21 keys, 1 to 8 and 101 to 113, and each must give a text in both
        // languages.
        for (int k = 1; k <= 8; ++k) keys.push_back(k);
        for (int k = 101; k <= 113; ++k) keys.push_back(k);
        for (int k : keys) EXPECT_FALSE(Engine::ConfigUtils::GetCSStringByKey(k).empty()) << k;
        // The argument 57 must replace the placeholder and the percent sign after it must survive
        // formatting.
        EXPECT_NE(Engine::ConfigUtils::FormatCSStringByKey(6, 57).find("57%"), std::string::npos);
        // Looks for a real line break here, not for a backslash followed by an n.
        EXPECT_NE(Engine::ConfigUtils::GetCSStringByKey(107).find('\n'), std::string::npos);
    }
}

}  // namespace
