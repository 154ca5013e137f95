/*
 * Checks writing messages to files and parsing them back, including what is left on disk when a
 * write fails. Each test works in its own temp folder and counts the entries there, so a leftover
 * temporary file would be noticed. The error text is an optional last argument, and some calls
 * leave it out.
 */
#include "config/ConfigSerializer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "config/ConfigTables.h"
#include "config/ConfigWireBuilder.h"
#include "support/TempDir.h"

namespace {

using namespace Config;

// A missing file also reads as empty, so the test that expects an empty file checks for its
// existence separately.
std::vector<uint8_t> ReadAll(const std::string& strPath) {
    std::ifstream in(strPath, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(ConfigSerializer, SkillTableWrittenAndReadBackIsEqual) {
    TestSupport::TempDir dir;
    ConfigSkills t;
    t.Data().Set(1001101, ConfigTest::DistinctRow<ConfigSkillsUnit>(1));
    t.Data().Set(2001101, ConfigTest::DistinctRow<ConfigSkillsUnit>(2));
    const std::string strPath = dir.Str() + "/ConfigSkills.bin";
    std::string strError;
    ASSERT_TRUE(ConfigSerializer::Serialize(&t, strPath, &strError)) << strError;
    const auto bytes = ReadAll(strPath);
    const auto pBack = ConfigSerializer::Deserialize<ConfigSkills>(bytes);
    ASSERT_TRUE(pBack);
    EXPECT_EQ(*pBack, t);
    // Nothing but the target is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 1);
}

TEST(ConfigSerializer, EmptyAndDefaultEdges) {
    TestSupport::TempDir dir;
    const auto pEmpty = ConfigSerializer::Deserialize<ConfigSound>({});
    ASSERT_TRUE(pEmpty);  // an empty message, not null
    EXPECT_EQ(pEmpty->Count(), 0);

    const std::string strPath = dir.Str() + "/row.bin";
    ConfigSoundUnit defaults;
    // No field differs from its default, so there is nothing to encode. The write must still
    // succeed and create a file of zero bytes.
    ASSERT_TRUE(ConfigSerializer::Serialize(&defaults, strPath));
    EXPECT_TRUE(std::filesystem::exists(strPath));
    EXPECT_EQ(std::filesystem::file_size(strPath), 0u);

    const std::string strNone = dir.Str() + "/none.bin";
    // A null message counts as success but creates no file, unlike the default row above. The type
    // is spelled out because nullptr gives nothing to deduce it from.
    EXPECT_TRUE(ConfigSerializer::Serialize<ConfigSound>(nullptr, strNone));
    EXPECT_FALSE(std::filesystem::exists(strNone));
}

TEST(ConfigSerializer, ReplacesTheWholeFileOrLeavesItAlone) {
    TestSupport::TempDir dir;
    // The old content is far longer than the two new bytes, so writing over it without cutting it
    // off would leave x characters behind.
    const std::string strPath = dir.Write("t.bin", std::string(100, 'x'));
    ConfigPetInfoUnit row;
    row.EnergyNum = 3;
    ASSERT_TRUE(ConfigSerializer::Serialize(&row, strPath));
    // 0x10 is field 2 as a varint, (2 << 3) | 0, and 0x03 is its value.
    EXPECT_EQ(ReadAll(strPath), (std::vector<uint8_t>{0x10, 0x03}));

    // A folder in the target's place cannot be replaced: the call fails and the folder stays.
    const std::string strFolder = dir.Str() + "/folder";
    // The subfolder makes the target a folder with content, and it later shows that nothing inside
    // was removed.
    std::filesystem::create_directories(strFolder + "/inside");
    std::string strError;
    EXPECT_FALSE(ConfigSerializer::Serialize(&row, strFolder, &strError));
    EXPECT_FALSE(strError.empty());
    EXPECT_TRUE(std::filesystem::is_directory(strFolder + "/inside"));
    // Parent folders are not created on demand; the call fails.
    EXPECT_FALSE(ConfigSerializer::Serialize(&row, dir.Str() + "/missing/dir/t.bin", &strError));
    // Only t.bin and folder remain, so neither failed call left a partial file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 2);
}

TEST(ConfigSerializer, MalformedBytesGiveNullWithAReason) {
    std::string strError;
    // Field 1 announces nine bytes (0x0A, 0x09) but only one follows, so the entry runs past the
    // end.
    const std::vector<uint8_t> bad = {0x0A, 0x09, 0x08};
    EXPECT_EQ(ConfigSerializer::Deserialize<ConfigSkills>(bad, &strError), nullptr);
    // The reason has to name the message type, so a log line tells which table was bad.
    EXPECT_NE(strError.find("Config.ConfigSkills"), std::string::npos);
}

}  // namespace
