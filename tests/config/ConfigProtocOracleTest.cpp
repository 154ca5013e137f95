// protoc, the reference implementation of the wire format, as an oracle in both directions:
// files it encodes from text must decode to the expected rows here, and files written here must
// decode in protoc and come back unchanged.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "config/ConfigTables.h"
#include "config/ConfigWireBuilder.h"
#include "config/ProcessRunner.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace Config;
using ConfigTest::Bytes;

// Only looks for the file at the configured path. The tests assert on it, so a machine without
// protoc fails them instead of passing with nothing checked.
bool HaveProtoc() { return fs::exists(MORVANE_PROTOC); }

// Binary mode keeps encoded tables byte-exact. A file that cannot be opened reads as an empty
// string, so callers check the process result first.
std::string ReadText(const std::string& strPath) {
    std::ifstream in(strPath, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// protoc --encode or --decode of one table message; false when protoc fails.
bool Protoc(const std::string& strMode, std::string_view strTable, const std::string& strIn, const std::string& strOut,
            std::string& strErr, const TestSupport::TempDir& dir) {
    // One error file per temp folder, under the same name for each call. It is read back right
    // after the run, so strErr belongs to this call alone.
    const std::string strErrPath = dir.Str() + "/protoc.err";
    // The table name picks both the message and the schema: "ConfigSkills" becomes
    // --encode=Config.ConfigSkills with ConfigSkills.proto. Each table therefore needs a schema
    // file named like its message.
    const int nRc = ConfigTest::RunProcess({MORVANE_PROTOC, std::string("-I") + MORVANE_CONFIG_PROTO_DIR,
                                            "--" + strMode + "=Config." + std::string(strTable),
                                            std::string(MORVANE_CONFIG_PROTO_DIR) + "/" + std::string(strTable) + ".proto"},
                                           strIn, strOut, strErrPath);
    strErr = ReadText(strErrPath);
    return nRc == 0;
}

// Turns a text fixture into a decoded table: protoc encodes it, then GetNewConfig parses the
// bytes. ASSERT_TRUE cannot be used in a function that returns a value, so a protoc failure is
// only recorded here and the caller still has to check the pointer.
template <class T>
std::shared_ptr<T> EncodeFixture(const std::string& strFixture, const TestSupport::TempDir& dir) {
    const std::string strBin = dir.Str() + "/fixture.bin";
    std::string strErr;
    // Drops the seven characters of "Config.", so "Config.ConfigSkills" gives "ConfigSkills".
    const std::string strTable(T::kFullName.substr(7));
    EXPECT_TRUE(Protoc("encode", strTable, std::string(MORVANE_CONFIG_ORACLE_DIR) + "/" + strFixture, strBin, strErr, dir))
        << strErr;
    const std::string s = ReadText(strBin);
    return T::GetNewConfig(Bytes(s.begin(), s.end()));
}

TEST(ProtocOracle, SkillFixtureDecodesToTheExpectedRows) {
    ASSERT_TRUE(HaveProtoc()) << MORVANE_PROTOC << " is missing (scripts/setup.sh installs protobuf-compiler)";
    TestSupport::TempDir dir;
    const auto pTable = EncodeFixture<ConfigSkills>("ConfigSkills.txtpb", dir);
    ASSERT_TRUE(pTable);
    ConfigSkills expect;
    ConfigSkillsUnit a;
    a.Id = 1001101;
    a.Optype = 2;
    a.Joysticktype = 1;
    a.JoystickPathBone = "dummy_head_0";
    a.Range = 800;
    a.CameraShake = 10000002;
    a.MorvaneAnim = "Attack01";
    // The list has a zero, a negative number and a repeated value. All must survive in this order:
    // default values are left out for single fields, not for list elements.
    a.FxCp = {30001, 0, -5, 30001};
    a.SoundCp = 1001;
    a.ActionDamageParam1 = -300;
    // The last letter is two bytes of UTF-8, so the text has three bytes but two characters.
    a.Skin = "s\xC3\xA9";
    a.SkillvalueType = 29;
    expect.Data().Set(1001101, a);
    // A row with nothing set must still exist under its key. Its Id stays 0, which shows that the
    // key is not copied into the row.
    expect.Data().Set(-7, ConfigSkillsUnit());
    ConfigSkillsUnit b;
    b.Id = 2001103;
    b.DriverAnim = "Cheer";
    expect.Data().Set(2001103, b);
    EXPECT_EQ(*pTable, expect);
    // Keys are expected in this unsorted order, with -7 in the middle, so a table that sorted them
    // would fail here even if the rows were equal.
    EXPECT_EQ(*pTable->Keys(), (std::vector<int32_t>{1001101, -7, 2001103}));
}

TEST(ProtocOracle, MapSkinAndTextFixtures) {
    ASSERT_TRUE(HaveProtoc()) << MORVANE_PROTOC << " is missing (scripts/setup.sh installs protobuf-compiler)";
    TestSupport::TempDir dir;
    {
        const auto pMap = EncodeFixture<ConfigMap>("ConfigMap.txtpb", dir);
        ASSERT_TRUE(pMap);
        // Stops the test before the row is dereferenced below.
        ASSERT_NE(pMap->GetRow(200), nullptr);
        // The empty middle element has to stay; dropping it would shift "b/c" to index 1.
        EXPECT_EQ(pMap->GetRow(200)->Path, (std::vector<std::string>{"a", "", "b/c"}));
        EXPECT_EQ(pMap->GetRow(200)->Shadowmat, "m");
        EXPECT_EQ(pMap->GetRow(100001)->Path, (std::vector<std::string>{"Map/smog"}));
    }
    {
        const auto pSkin = EncodeFixture<ConfigActorSkin>("ConfigActorSkin.txtpb", dir);
        ASSERT_TRUE(pSkin);
        // This table is a list, so GetRow takes a position from 0, not a key. The fatal count
        // check keeps the three positions below in range.
        ASSERT_EQ(pSkin->Count(), 3);
        EXPECT_EQ(pSkin->GetRow(0)->DestId, 100103);
        // A row with only defaults encodes to zero bytes, yet it still takes up position 1.
        EXPECT_EQ(pSkin->GetRow(1)->ToBytes().size(), 0u);
        EXPECT_EQ(pSkin->GetRow(2)->SrcId, -1);
        EXPECT_EQ(pSkin->GetRow(2)->SkinId, 2147483647);
        // The lowest int32 is written as a subtraction because 2147483648 does not fit in an int
        // literal.
        EXPECT_EQ(pSkin->GetRow(2)->DestId, -2147483647 - 1);
    }
    {
        const auto pText = EncodeFixture<ConfigCSString>("ConfigCSString.txtpb", dir);
        ASSERT_TRUE(pText);
        // The expected text is four characters with a backslash and an n. Decoding must not turn
        // them into a line break.
        EXPECT_EQ(pText->GetRow(1)->Text, "A\\nB");
        EXPECT_EQ(pText->GetRow(6)->Text, "{0}% \"quoted\" \xE4\xB8\xAD");
    }
}

// Differential: random skill rows, written as text and encoded by protoc, must decode here to
// exactly those rows, through a fresh table and through one parsed again (whose spare rows hold
// longer texts and lists of the round before). The values cover every varint length, negatives
// and the int32 limits; texts run past the in-place string size and carry multi-byte UTF-8;
// fields are left out at random, so the in-order pass stops and resumes at every place.
TEST(ProtocOracle, RandomSkillRowsDecodeAsProtocEncodesThem) {
    ASSERT_TRUE(HaveProtoc()) << MORVANE_PROTOC << " is missing (scripts/setup.sh installs protobuf-compiler)";
    TestSupport::TempDir dir;
    // A fixed seed gives the same rows in each run, so a failure can be repeated. Pick uses the
    // remainder because the standard distributions may give other values on another library; n
    // must not be 0.
    std::mt19937 rng(20261219);
    const auto Pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    const auto RandomInt = [&]() -> int32_t {
        // Pairs on both sides of each varint step, at 7, 14, 21 and 28 bits: 127 takes one byte,
        // 128 takes two. Negative int32 values are sign-extended and take ten bytes.
        static constexpr int32_t kLimits[] = {0, 1, 127, 128, 16383, 16384, 2097151, 2097152, 268435455, 268435456,
                                              2147483647, -1, -300, -2147483647 - 1};
        switch (Pick(4)) {
            case 0: return kLimits[Pick(std::size(kLimits))];
            case 1: return static_cast<int32_t>(Pick(128));
            // Picks a width first, so short encodings are as likely to be tried as long ones. An
            // inner Pick(4) of 1 gives 1 << 14, hence values from 0 to 16383, at most two bytes.
            case 2: return static_cast<int32_t>(Pick(1u << (7 * (1 + Pick(4)))));
            default: return static_cast<int32_t>(rng());
        }
    };
    const auto RandomText = [&]() {
        // Each piece is a whole UTF-8 sequence of one to four bytes, so any chain of them is valid
        // text, as a protobuf string must be.
        static const char* const kPieces[] = {"a", "Z", "_", "0", " ", "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80"};
        std::string s;
        // At least a third of the texts are empty; the others have up to 29 pieces, at most 116
        // bytes.
        const uint32_t nPieces = Pick(3) == 0 ? 0 : Pick(30);
        for (uint32_t i = 0; i < nPieces; ++i) s += kPieces[Pick(std::size(kPieces))];
        return s;
    };
    // Writes each byte as a three-digit octal escape, so quotes, backslashes and multi-byte
    // letters need no special cases: byte C3 becomes \303. The fixed width keeps a following digit
    // out of the escape, and unsigned char keeps bytes from 0x80 up from printing as negative
    // numbers.
    const auto Quoted = [](const std::string& s) {
        std::string q = "\"";
        char buf[8];
        for (unsigned char c : s) {
            std::snprintf(buf, sizeof(buf), "\\%03o", c);
            q += buf;
        }
        return q + "\"";
    };

    // Lives outside the loop on purpose: each ParseAgain has to replace what the round before left
    // in it.
    ConfigSkills reused;
    for (int nRound = 0; nRound < 3; ++nRound) {
        SCOPED_TRACE(nRound);
        ConfigSkills expect;
        std::string strText;
        std::set<int32_t> keys;
        const int nRows = nRound == 1 ? 40 : 300;  // fewer rows in the middle: the reused table has spares
        while (static_cast<int>(keys.size()) < nRows) {
            const int32_t nKey = RandomInt();
            // A repeated key is drawn again before any text is written. Otherwise protoc would see
            // two entries for one key and the row count would fall short of nRows.
            if (!keys.insert(nKey).second) continue;
            ConfigSkillsUnit row;
            strText += "data { key: " + std::to_string(nKey) + " value {";
            // Walks the row's own field table and fills the expected row and the text in the same
            // step, so a field added to the table is tested without a change here.
            for (const auto& f : ConfigSkillsUnit::Fields().All()) {
                if (Pick(3) == 0) continue;  // absent: the default
                strText += " " + std::string(f.strName) + ": ";
                switch (f.eKind) {
                    case FieldKind::Int32: {
                        // The field table holds member pointers, one for each kind, and eKind
                        // tells which one applies. A drawn value may be 0, so a default that is
                        // spelled out in the text is covered too.
                        row.*(f.pInt) = RandomInt();
                        strText += std::to_string(row.*(f.pInt));
                        break;
                    }
                    case FieldKind::String: {
                        row.*(f.pStr) = RandomText();
                        strText += Quoted(row.*(f.pStr));
                        break;
                    }
                    case FieldKind::RepeatedInt32: {
                        strText += "[";
                        // Zero to six elements; zero writes "[]", which must decode like an absent
                        // list.
                        for (uint32_t i = 0, n = Pick(7); i < n; ++i) {
                            (row.*(f.pInts)).push_back(RandomInt());
                            strText += (i ? ", " : "") + std::to_string((row.*(f.pInts)).back());
                        }
                        strText += "]";
                        break;
                    }
                    // Ends the test if the skill row ever gains a text list, since this generator
                    // would otherwise leave the field untested.
                    case FieldKind::RepeatedString: FAIL() << "the skill row has no text list";
                }
            }
            strText += " } }\n";
            expect.Data().Set(nKey, std::move(row));
        }
        const std::string strTextPath = dir.Str() + "/random.txtpb";
        const std::string strBin = dir.Str() + "/random.bin";
        {
            // The inner scope closes the stream, so the text is flushed to disk before protoc
            // opens it.
            std::ofstream out(strTextPath, std::ios::binary);
            out << strText;
        }
        std::string strErr;
        ASSERT_TRUE(Protoc("encode", "ConfigSkills", strTextPath, strBin, strErr, dir)) << strErr;
        const std::string s = ReadText(strBin);
        const Bytes bytes(s.begin(), s.end());
        const auto pFresh = ConfigSkills::GetNewConfig(bytes);
        ASSERT_TRUE(pFresh);
        EXPECT_EQ(pFresh->Count(), nRows);
        EXPECT_EQ(*pFresh, expect);
        // Same bytes as the fresh table, so a difference that shows only here comes from reuse,
        // such as a list that kept old elements.
        ASSERT_TRUE(reused.ParseAgain(bytes));
        EXPECT_EQ(reused.Count(), nRows);
        EXPECT_EQ(reused, expect);
        // Looks up each key on its own, which tests the reused table's key lookup and names the
        // failing row.
        for (int32_t nKey : keys) {
            ASSERT_NE(reused.GetRow(nKey), nullptr) << nKey;
            EXPECT_EQ(*reused.GetRow(nKey), *expect.GetRow(nKey)) << nKey;
        }
    }
}

// Our bytes through protoc --decode and --encode again. With one row the bytes must come back
// identical (both write fields in number order, packed lists, entries with key and value); with
// several rows protoc may reorder map entries, so only the tables must be equal.
template <class T>
class ProtocOracleEveryTable : public ::testing::Test {};
using AllTables = ::testing::Types<ConfigActorFacade, ConfigActors, ConfigActorSkin, ConfigCameraEffect, ConfigCSString,
                                   ConfigMap, ConfigMapOverview, ConfigPetInfo, ConfigSkilleffects, ConfigSkills,
                                   ConfigSound, ConfigStates, ConfigStatesSkillTip>;
// Each TYPED_TEST of this suite runs once for each of the thirteen tables. A new table is covered
// only after it is added to AllTables.
TYPED_TEST_SUITE(ProtocOracleEveryTable, AllTables);

// Hides the difference between the one list table and the keyed ones. The branch that is not taken
// is discarded at compile time, so it need not compile for that table type.
template <class Table>
void Add(Table& t, int nKey, typename Table::RowType row) {
    if constexpr (std::is_same_v<Table, ConfigActorSkin>) {
        (void)nKey;
        t.Data().push_back(std::move(row));
    } else {
        t.Data().Set(nKey, std::move(row));
    }
}

TYPED_TEST(ProtocOracleEveryTable, OurBytesDecodeInProtocAndComeBackEqual) {
    ASSERT_TRUE(HaveProtoc()) << MORVANE_PROTOC << " is missing (scripts/setup.sh installs protobuf-compiler)";
    using Row = typename TypeParam::RowType;
    TestSupport::TempDir dir;
    const std::string strTable(TypeParam::kFullName.substr(7));
    for (int nRows : {1, 3}) {
        SCOPED_TRACE(nRows);
        TypeParam table;
        // Three rows get the keys 1000, -100 and 1002, so one key is negative and out of ascending
        // order. The seeds 1 to 3 tell the rows apart.
        for (int i = 0; i < nRows; ++i) Add(table, i == 1 ? -100 : 1000 + i, ConfigTest::DistinctRow<Row>(i + 1));
        const Bytes bytes = table.ToBytes();
        const std::string strBin = dir.Str() + "/ours.bin";
        {
            std::ofstream out(strBin, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        std::string strErr;
        const std::string strText = dir.Str() + "/ours.txt";
        ASSERT_TRUE(Protoc("decode", strTable, strBin, strText, strErr, dir)) << strErr;
        const std::string strDecoded = ReadText(strText);
        // protoc prints a field it does not know by number, so finding each name shows that our
        // field numbers match the schema. It also requires DistinctRow to give each field a value
        // that is not the default.
        for (const auto& f : Row::Fields().All())
            EXPECT_NE(strDecoded.find(std::string(f.strName) + ":"), std::string::npos) << f.strName;
        const std::string strBack = dir.Str() + "/back.bin";
        ASSERT_TRUE(Protoc("encode", strTable, strText, strBack, strErr, dir)) << strErr;
        const std::string s = ReadText(strBack);
        const Bytes back(s.begin(), s.end());
        if (nRows == 1) {
            EXPECT_EQ(back, bytes);
        }
        const auto pBack = TypeParam::GetNewConfig(back);
        ASSERT_TRUE(pBack);
        EXPECT_EQ(*pBack, table);
    }
}

// The descriptor holders must carry exactly the file descriptor protoc makes of the schema.
template <class T>
Bytes ProtocDescriptor(const TestSupport::TempDir& dir) {
    const std::string strName(T::kFullName.substr(7));
    const std::string strOut = dir.Str() + "/" + strName + ".desc";
    const std::string strErr = dir.Str() + "/desc.err";
    // Not fatal, as this function returns a value; after a failed run the parse check below
    // reports as well.
    EXPECT_EQ(ConfigTest::RunProcess({MORVANE_PROTOC, std::string("-I") + MORVANE_CONFIG_PROTO_DIR, "--descriptor_set_out=" + strOut,
                                      std::string(MORVANE_CONFIG_PROTO_DIR) + "/" + strName + ".proto"},
                                     "", "", strErr),
              0)
        << ReadText(strErr);
    // A FileDescriptorSet holding one file: field 1, length-delimited.
    const std::string s = ReadText(strOut);
    Util::ProtoReader in(s);
    uint32_t nTag = 0;
    std::string_view file;
    // Tag 10 is field 1 with wire type 2, (1 << 3) | 2. AtEnd proves that no second file follows.
    EXPECT_TRUE(in.ReadTag(nTag) && nTag == 10 && in.ReadBytesView(file) && in.AtEnd());
    // Copies the bytes out, because the view does not own them and s ends with this function.
    return Bytes(file.begin(), file.end());
}

TYPED_TEST(ProtocOracleEveryTable, DescriptorsMatchProtoc) {
    ASSERT_TRUE(HaveProtoc()) << MORVANE_PROTOC << " is missing (scripts/setup.sh installs protobuf-compiler)";
    using Row = typename TypeParam::RowType;
    TestSupport::TempDir dir;
    EXPECT_EQ(ConfigReflection<TypeParam>::Descriptor(), ProtocDescriptor<TypeParam>(dir));
    // The row type has a schema file of its own, named after the row, so it is compared separately
    // from its table.
    EXPECT_EQ(ConfigReflection<Row>::Descriptor(), ProtocDescriptor<Row>(dir));
    EXPECT_EQ(ConfigReflection<TypeParam>::PropertyNames(), (std::vector<std::string_view>{"Data"}));
    // Fatal, so that front() below is not called on an empty list when the row has fields.
    ASSERT_EQ(ConfigReflection<Row>::PropertyNames().size(), Row::Fields().All().size());
    EXPECT_EQ(ConfigReflection<Row>::PropertyNames().front(), Row::Fields().All().front().strName);
}

}  // namespace
