/*
 * Pins down the binary and JSON forms of the config tables and their rows. Typed tests run the
 * same checks over every table by walking its field list, while the wire tests feed hand-made
 * bytes to a row's MergeFrom or a table's GetNewConfig and compare the outcome with protobuf
 * encoding rules. DistinctRow fills rows from a seed, and the same seed has to give an equal row
 * again for the comparisons to hold. The builders Int, Str, Ld, Varint and Entry append to a byte
 * buffer, so the order of calls is the order in the file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/ConfigJson.h"
#include "config/ConfigTables.h"
#include "config/ConfigWireBuilder.h"

namespace {

using namespace ConfigTest;
using namespace Config;

// Lets one test body fill both kinds of table. The skin table is a list and ignores nKey, so its
// rows sit at the positions in which they were added. The choice is made at compile time because
// the two containers are filled through different calls.
template <class Table>
void AddRow(Table& t, int nKey, typename Table::RowType row) {
    if constexpr (std::is_same_v<Table, ConfigActorSkin>) {
        (void)nKey;
        t.Data().push_back(std::move(row));
    } else {
        t.Data().Set(nKey, std::move(row));
    }
}

// ---- every table, generically ----

template <class T>
class EveryTable : public ::testing::Test {};
using AllTables = ::testing::Types<ConfigActorFacade, ConfigActors, ConfigActorSkin, ConfigCameraEffect, ConfigCSString,
                                   ConfigMap, ConfigMapOverview, ConfigPetInfo, ConfigSkilleffects, ConfigSkills,
                                   ConfigSound, ConfigStates, ConfigStatesSkillTip>;
// The type list is kept by hand: a table left out of it is simply not tested. It holds 13 types,
// the number ConfigTables::All() is expected to have further down.
TYPED_TEST_SUITE(EveryTable, AllTables);

// The keys cover a positive, a negative and a zero value. The last row has key 0 and only default
// fields, yet it must still be written as an entry, or the count after reading back would be 2
// instead of 3.
TYPED_TEST(EveryTable, RoundTripsWithEveryFieldDistinct) {
    using Row = typename TypeParam::RowType;
    TypeParam table;
    AddRow(table, 7, DistinctRow<Row>(1));
    AddRow(table, -3, DistinctRow<Row>(2));
    AddRow(table, 0, Row());
    const Bytes bytes = table.ToBytes();
    // The size computed beforehand has to match what is really written, byte for byte.
    EXPECT_EQ(bytes.size(), table.CalculateSize());

    const auto pBack = TypeParam::GetNewConfig(bytes);
    ASSERT_TRUE(pBack);
    EXPECT_EQ(*pBack, table);
    EXPECT_EQ(pBack->Count(), 3);
    EXPECT_EQ(pBack->ToBytes(), bytes);
    EXPECT_EQ(pBack->GetHashCode(), table.GetHashCode());

    // A single changed field anywhere breaks equality: every field takes part.
    for (const auto& f : Row::Fields().All()) {
        SCOPED_TRACE(std::string(f.strName));
        TypeParam changed = table;
        // The same seed as the row stored first, so after the switch exactly one field differs
        // from the original table.
        Row row = DistinctRow<Row>(1);
        switch (f.eKind) {
            case FieldKind::Int32: row.*(f.pInt) += 1; break;
            case FieldKind::String: (row.*(f.pStr)) += "x"; break;
            // Relies on DistinctRow having put at least one value into the list; there must be
            // something to remove.
            case FieldKind::RepeatedInt32: (row.*(f.pInts)).pop_back(); break;
            // An empty text is still an element: it changes equality and has to survive writing
            // and reading.
            case FieldKind::RepeatedString: (row.*(f.pStrs)).push_back(""); break;
        }
        if constexpr (std::is_same_v<TypeParam, ConfigActorSkin>) {
            // Position 0 is where AddRow put the row that has key 7 in the map tables.
            changed.Data()[0] = row;
        } else {
            changed.Data().Set(7, row);
        }
        EXPECT_FALSE(changed == table);
        const auto pChanged = TypeParam::GetNewConfig(changed.ToBytes());
        ASSERT_TRUE(pChanged);
        EXPECT_EQ(*pChanged, changed);
    }
}

TYPED_TEST(EveryTable, DiagnosticJsonReadsBackToTheSameBytes) {
    using Row = typename TypeParam::RowType;
    TypeParam table;
    AddRow(table, 12, DistinctRow<Row>(3));
    AddRow(table, 5, Row());
    // The largest int32 as a key, added after 12 and 5. The keys are not in ascending order, so
    // the JSON has to keep the order of insertion for the bytes to match.
    AddRow(table, 2147483647, DistinctRow<Row>(4));
    const TableType* pType = ConfigTables::Find(TypeParam::kFullName);
    ASSERT_NE(pType, nullptr);
    std::vector<uint8_t> bytes;
    std::string strError;
    // JSON to bytes and then bytes to JSON, through the function pointers found by the table's
    // full name. Checking both directions shows that neither loses a field.
    ASSERT_TRUE(pType->pfnEncodeJson(table.ToString(), bytes, strError)) << strError;
    EXPECT_EQ(bytes, table.ToBytes());
    std::string strJson;
    ASSERT_TRUE(pType->pfnDecodeToJson(bytes, strJson));
    EXPECT_EQ(strJson, table.ToString());
}

TYPED_TEST(EveryTable, EmptyFileIsAnEmptyTableAndDefaultsWriteNothing) {
    using Row = typename TypeParam::RowType;
    const auto pTable = TypeParam::GetNewConfig({});
    ASSERT_TRUE(pTable);
    EXPECT_EQ(pTable->Count(), 0);
    EXPECT_EQ(pTable->Get(0), nullptr);
    EXPECT_TRUE(pTable->ToBytes().empty());
    // Fields at their default are left out, so a default row takes no bytes and prints as bare
    // braces.
    EXPECT_TRUE(Row().ToBytes().empty());
    EXPECT_EQ(Row().ToString(), "{ }");
    if constexpr (std::is_same_v<TypeParam, ConfigActorSkin>) {
        EXPECT_FALSE(pTable->Keys().has_value());
    } else {
        ASSERT_TRUE(pTable->Keys().has_value());
        EXPECT_TRUE(pTable->Keys()->empty());
    }
}

TYPED_TEST(EveryTable, TruncatedFileNeverParses) {
    using Row = typename TypeParam::RowType;
    TypeParam table;
    AddRow(table, 1, DistinctRow<Row>(5));
    const Bytes bytes = table.ToBytes();
    // Every proper prefix ends inside the one entry, so none of them is a valid table.
    for (size_t n = 1; n < bytes.size(); ++n) {
        const Bytes prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_EQ(TypeParam::GetNewConfig(prefix), nullptr) << "prefix of " << n << " bytes";
    }
}

// ---- parsing again into a table's own storage ----

template <class T>
class MapTable : public ::testing::Test {};
using MapTables = ::testing::Types<ConfigActors, ConfigSkills, ConfigStates, ConfigCSString>;
// These are all map tables, so the tests below can use keys and Entry without the special case for
// the skin list.
TYPED_TEST_SUITE(MapTable, MapTables);

// Each parse into the same table must leave exactly what a fresh parse of that file gives: no
// row, key, position or unknown field of an earlier file may survive, also after a file that
// fails half-way.
TYPED_TEST(MapTable, ParseAgainHoldsExactlyTheRowsOfAFreshParse) {
    using Row = typename TypeParam::RowType;
    Bytes big;
    // Fifteen keys going down in steps of 7, from 1000 to 902. The extra entry below repeats the
    // third of them, 986, so the table still has 15 rows.
    for (int i = 0; i < 15; ++i) Entry(big, 1000 - i * 7, DistinctRow<Row>(i + 1).ToBytes());
    Entry(big, 986, DistinctRow<Row>(16).ToBytes());  // a key seen again: first position, later row
    Int(big, 9, 77);                                  // a top-level field this table does not know
    Bytes small;
    Entry(small, 993, DistinctRow<Row>(17).ToBytes());  // a key of the first file, another row
    Entry(small, -5, Row().ToBytes());
    Bytes broken = big;
    // The cut falls inside the data of an entry, after earlier entries have already been read into
    // the table.
    broken.resize(broken.size() / 2);

    struct Step {
        const char* szName;
        const Bytes* pBytes;
        bool bParses;
    };
    // All steps share one table, so their order is the test: a long file leaves rows behind for
    // the short one, the short one has to grow again, and the failed parse must not disturb the
    // file after it.
    const Step steps[] = {{"first file", &big, true},   {"shorter file", &small, true}, {"longer again", &big, true},
                          {"cut in half", &broken, false}, {"shorter after a failure", &small, true}, {"empty file", nullptr, true}};
    TypeParam table;
    const Bytes empty;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.szName);
        const Bytes& bytes = step.pBytes != nullptr ? *step.pBytes : empty;
        EXPECT_EQ(table.ParseAgain(bytes), step.bParses);
        // What a failed parse leaves in the table is not checked; only the next successful parse
        // has to be free of it.
        if (!step.bParses) continue;
        const auto pFresh = TypeParam::GetNewConfig(bytes);
        ASSERT_TRUE(pFresh);
        EXPECT_EQ(table, *pFresh);
        EXPECT_EQ(table.Count(), pFresh->Count());
        EXPECT_EQ(table.Keys(), pFresh->Keys());  // the same keys in the same order
        EXPECT_EQ(table.UnknownFields(), pFresh->UnknownFields());
        EXPECT_EQ(table.ToBytes(), pFresh->ToBytes());
    }
    // The last step was the empty file: nothing of the earlier ones is reachable by key.
    EXPECT_EQ(table.Count(), 0);
    EXPECT_EQ(table.GetRow(993), nullptr);
    EXPECT_EQ(table.GetRow(-5), nullptr);

    // After the shorter file a key only the longer one had is gone, and the shared key holds the
    // shorter file's row.
    ASSERT_TRUE(table.ParseAgain(small));
    EXPECT_EQ(table.Count(), 2);
    EXPECT_EQ(table.GetRow(1000), nullptr);
    ASSERT_NE(table.GetRow(993), nullptr);
    EXPECT_EQ(*table.GetRow(993), DistinctRow<Row>(17));
    EXPECT_TRUE(table.UnknownFields().empty());
}

// ---- wire rules, on hand-made files ----

TEST(ConfigWire, RowFieldsTable) {
    // The expected row is compared only when bOk is true, so the failing cases leave it empty.
    struct Case { const char* strName; Bytes row; ConfigSoundUnit expect; bool bOk; };
    auto sound = [](int32_t id, std::string file, int32_t vol) {
        ConfigSoundUnit u;
        u.Id = id;
        u.Filename = std::move(file);
        u.Volume = vol;
        return u;
    };
    std::vector<Case> cases;
    {
        Bytes b;
        Int(b, 1, 5);
        Str(b, 3, "voice/a");
        Int(b, 5, 80);
        cases.push_back({"plain", b, sound(5, "voice/a", 80), true});
    }
    {
        // Field 5 comes before field 1 and appears twice; the value 80 is replaced by 90.
        Bytes b;
        Int(b, 5, 80);
        Int(b, 1, 5);
        Int(b, 5, 90);
        cases.push_back({"any order, later occurrence wins", b, sound(5, "", 90), true});
    }
    {
        // 0x08 is field 1 as a varint. Nine bytes of 0xFF carry 63 one-bits and the final 0x01
        // adds the 64th, giving 2^64 - 1, whose low 32 bits are -1.
        Bytes b = {0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01};
        cases.push_back({"ten-byte negative", b, sound(-1, "", 0), true});
    }
    {
        // The five groups of 7 bits give 0xFFFFFFFE, which is -2 as an int32. A negative number
        // that was not widened to 64 bits is therefore accepted too.
        Bytes b = {0x08, 0xFE, 0xFF, 0xFF, 0xFF, 0x0F};
        cases.push_back({"five-byte negative", b, sound(-2, "", 0), true});
    }
    {
        Bytes b = {0x08, 0x80, 0x80, 0x80, 0x80, 0x10};  // 2^32: low 32 bits are 0
        cases.push_back({"wider than 32 bits truncates", b, sound(0, "", 0), true});
    }
    {
        // A varint may take at most ten bytes, and here the tenth still announces another.
        Bytes b = {0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01};
        cases.push_back({"eleven-byte varint", b, {}, false});
    }
    {
        // 0x1A is field 3 with a length. It promises 5 bytes and only 2 follow.
        Bytes b = {0x1A, 0x05, 'a', 'b'};
        cases.push_back({"text past the end", b, {}, false});
    }
    {
        Bytes b = {0x00, 0x01};
        cases.push_back({"field number 0", b, {}, false});
    }
    {
        // 0x0C is field 1 with wire type 4, the end of a group that was never opened.
        Bytes b = {0x0C};
        cases.push_back({"lone end group", b, {}, false});
    }
    {
        // Field 1 returns after field 3, so a reader that expects ascending numbers has to be able
        // to go back.
        Bytes b;
        Int(b, 1, 5);
        Str(b, 3, "a");
        Int(b, 1, 7);
        cases.push_back({"an earlier field again after the others", b, sound(7, "a", 0), true});
    }
    {
        // 0x88 0x00 decodes to 8, the same as the single byte 0x08, and 0xA8 0x00 to 0x28.
        // Comparing raw key bytes instead of the decoded key would miss both.
        Bytes b = {0x88, 0x00, 0x05, 0xA8, 0x00, 0x50};  // keys of fields 1 and 5 in two bytes
        cases.push_back({"keys in a longer form", b, sound(5, "", 80), true});
    }
    {
        Bytes b = {0x1A, 0x02, 'a', 'b'};
        cases.push_back({"text ending exactly at the end", b, sound(0, "ab", 0), true});
    }
    {
        // 0x80 0x01 is a length of 128, with one byte behind it.
        Bytes b = {0x1A, 0x80, 0x01, 'a'};
        cases.push_back({"two-byte text length past the end", b, {}, false});
    }
    {
        // Both value bytes have the "more follows" bit set and the input ends there.
        Bytes b = {0x08, 0x81, 0x81};
        cases.push_back({"number cut off in its third byte", b, {}, false});
    }
    {
        Bytes b;
        Int(b, 1, 5);
        Str(b, 3, "voice/a");
        Int(b, 5, 80);
        // The row before this byte is complete, but the stray end of a group still makes the whole
        // merge fail.
        b.push_back(0x0C);
        cases.push_back({"damage after a whole row", b, {}, false});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strName);
        ConfigSoundUnit row;
        Util::ProtoReader in(c.row);
        const bool bOk = row.MergeFrom(in);
        EXPECT_EQ(bOk, c.bOk);
        if (c.bOk) {
            EXPECT_EQ(row, c.expect);
        }
    }
}

TEST(ConfigWire, NegativeNumbersAreWrittenAsTenBytes) {
    ConfigPetInfoUnit row;
    row.EnergyNum = -5;
    const Bytes b = row.ToBytes();
    // One key byte plus ten for the value: -5 is widened to 64 bits, so its upper bits are all
    // set. The size is asserted first because the lines below index into the bytes.
    ASSERT_EQ(b.size(), 11u);
    EXPECT_EQ(b[0], 0x10);
    EXPECT_EQ(b[10], 0x01);
}

TEST(ConfigWire, FxCpPackedAndUnpackedReadTheSame) {
    struct Case { const char* strName; Bytes bytes; std::vector<int32_t> expect; };
    Bytes packed;
    {
        Bytes inner;
        Varint(inner, 11);
        // A zero inside a list is a value of its own and takes a byte, unlike a plain number field
        // at its default.
        Varint(inner, 0);
        Varint(inner, static_cast<uint64_t>(int64_t{-4}));
        Ld(packed, 17, inner);
    }
    Bytes unpacked;
    Int(unpacked, 17, 11);
    Int(unpacked, 17, 0);
    Int(unpacked, 17, -4);
    Bytes mixed;
    {
        Bytes inner;
        Varint(inner, 11);
        Ld(mixed, 17, inner);
        // Values of both forms go into the same list in the order they arrive.
        Int(mixed, 17, 0);
        Int(mixed, 17, -4);
    }
    const Case kCases[] = {
        {"packed", packed, {11, 0, -4}}, {"unpacked", unpacked, {11, 0, -4}}, {"mixed", mixed, {11, 0, -4}}, {"absent", {}, {}}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        ConfigSkillsUnit row;
        Util::ProtoReader in(c.bytes);
        ASSERT_TRUE(row.MergeFrom(in));
        EXPECT_EQ(row.FxCp, c.expect);
        // Neither form may end up among the unknown fields; the values would then be written
        // twice.
        EXPECT_TRUE(row.UnknownFields().empty());
    }
    ConfigSkillsUnit row;
    row.FxCp = {11, 0, -4};
    EXPECT_EQ(row.ToBytes(), packed);  // always written packed, tag 0x8A 0x01
    // Field 17 with a length is 17 * 8 + 2 = 138, which as a varint becomes 0x8A 0x01.
    EXPECT_EQ(packed[0], 0x8A);
    EXPECT_EQ(packed[1], 0x01);
}

// The packed list is sized from its bytes before it is read: a list longer than a row keeps in
// place must come out whole, and one whose last value is cut must fail with the values before
// it kept, as a merge that stops at a fault leaves what it read.
TEST(ConfigWire, PackedFxCpOfAnyLengthAndACutLastValue) {
    // Short lists and long ones take different paths: cover both sides of a dozen values.
    const std::vector<int32_t> lstValues{30001, 0, -4, 127, 128, 16384, -1, 2000000001, 7, 300, -2, 5};
    for (size_t nLength : {size_t{1}, size_t{8}, size_t{9}, lstValues.size()}) {
        SCOPED_TRACE(nLength);
        const std::vector<int32_t> lst(lstValues.begin(), lstValues.begin() + static_cast<ptrdiff_t>(nLength));
        Bytes whole;
        {
            Bytes inner;
            for (int32_t n : lst) Varint(inner, static_cast<uint64_t>(int64_t{n}));
            Ld(whole, 17, inner);
        }
        ConfigSkillsUnit row;
        Util::ProtoReader in(whole);
        ASSERT_TRUE(row.MergeFrom(in));
        EXPECT_EQ(row.FxCp, lst);
        EXPECT_EQ(row.ToBytes(), whole);
    }

    // A cut value fails the row and keeps the values before it, early in a list and late.
    for (int nBefore : {2, 10}) {
        SCOPED_TRACE(nBefore);
        Bytes cut;
        std::vector<int32_t> lstBefore;
        {
            Bytes inner;
            for (int k = 0; k < nBefore; ++k) {
                lstBefore.push_back(11 + k);
                Varint(inner, static_cast<uint64_t>(11 + k));
            }
            // Eleven bytes: the tenth still says "more", which no int32 may; its last byte ends a
            // varint all the same, so the list's room counts a value that never comes.
            inner.insert(inner.end(), 10, 0xFF);
            inner.push_back(0x01);
            Ld(cut, 17, inner);
        }
        ConfigSkillsUnit cutRow;
        Util::ProtoReader cutIn(cut);
        EXPECT_FALSE(cutRow.MergeFrom(cutIn));
        EXPECT_EQ(cutRow.FxCp, lstBefore);
    }
}

// Most of a row is read without a bound check per byte while many bytes lie ahead; a length
// there must still be held to the row's end, and a row cut anywhere must still fail.
TEST(ConfigWire, ALongRowIsHeldToItsEndAtEveryField) {
    Bytes whole;
    std::vector<size_t> fieldEnds;  // a row cut at one of these is a shorter row, anywhere else it fails
    const auto Mark = [&] { fieldEnds.push_back(whole.size()); };
    // Fields go in by ascending number and with non-default values, because the row is later
    // expected to write exactly these bytes again.
    Int(whole, 1, 1000001);
    Mark();
    Int(whole, 2, 3);
    Mark();
    const size_t nBoneLength = whole.size() + 1;  // after field 5's key
    Ld(whole, 5, Bytes(12, 'b'));
    Mark();
    Int(whole, 8, 500);
    Mark();
    Int(whole, 12, 10000003);  // a value of four bytes
    Mark();
    Ld(whole, 16, Bytes(7, 'a'));
    Mark();
    Bytes fx;
    Varint(fx, 30001);
    Varint(fx, 30002);
    Ld(whole, 17, fx);
    Mark();
    Int(whole, 18, 30010);
    Mark();
    // A two-byte key and a ten-byte negative value at the very end, so cuts can fall at many
    // points inside one field.
    Int(whole, 25, -300);
    Mark();
    // The row comes to 64 bytes. It has to be long enough for reading to start with plenty of
    // bytes ahead and to finish close to the end.
    ASSERT_GT(whole.size(), 40u);
    {
        ConfigSkillsUnit row;
        Util::ProtoReader in(whole);
        ASSERT_TRUE(row.MergeFrom(in));
        EXPECT_EQ(row.Id, 1000001);
        EXPECT_EQ(row.JoystickPathBone, std::string(12, 'b'));
        EXPECT_EQ(row.CameraShake, 10000003);
        EXPECT_EQ(row.DriverAnim, std::string(7, 'a'));
        EXPECT_EQ(row.FxCp, (std::vector<int32_t>{30001, 30002}));
        EXPECT_EQ(row.ActionDamageParam1, -300);
        EXPECT_EQ(row.ToBytes(), whole);
    }
    for (size_t nCut = 1; nCut < whole.size(); ++nCut) {
        SCOPED_TRACE(nCut);
        // Copied into a buffer of its own, so the rest of the row does not lie behind the cut.
        const Bytes part(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(nCut));
        const bool bFieldEnd = std::find(fieldEnds.begin(), fieldEnds.end(), nCut) != fieldEnds.end();
        ConfigSkillsUnit row;
        Util::ProtoReader in(part);
        EXPECT_EQ(row.MergeFrom(in), bFieldEnd);
        if (bFieldEnd) {
            // A cut at a field's end loses nothing of the fields before it: they write back the
            // same bytes.
            EXPECT_EQ(row.ToBytes(), part);
        }
    }
    // The bone's length byte says 60: far more than the row holds, with many bytes still ahead.
    Bytes longLength = whole;
    // Makes sure the right byte is changed. It is byte 7, with 56 bytes after it, so a length of
    // 60 runs past the end by 4.
    ASSERT_EQ(longLength[nBoneLength], 12);
    longLength[nBoneLength] = 60;
    ConfigSkillsUnit row;
    Util::ProtoReader in(longLength);
    EXPECT_FALSE(row.MergeFrom(in));
}

TEST(ConfigWire, TwoByteTagOfFieldSixteen) {
    ConfigSkilleffectsUnit row;
    row.GroundedFx = 3;
    // Field 16 is the first whose key needs two bytes: 16 * 8 = 128 is written as 0x80 0x01.
    EXPECT_EQ(row.ToBytes(), (Bytes{0x80, 0x01, 0x03}));
}

TEST(ConfigWire, MapPathIsOneEntryPerText) {
    ConfigMapUnit row;
    row.Path = {"a", "", "b"};
    // The empty text in the middle keeps its own entry, 0x1A 0x00. Dropping it as a default would
    // turn three texts into two.
    EXPECT_EQ(row.ToBytes(), (Bytes{0x1A, 0x01, 'a', 0x1A, 0x00, 0x1A, 0x01, 'b'}));
    const Bytes bytes = row.ToBytes();
    Util::ProtoReader in(bytes);
    ConfigMapUnit back;
    ASSERT_TRUE(back.MergeFrom(in));
    EXPECT_EQ(back.Path, row.Path);
}

// The unknown fields are placed between two known ones, so the test can see that they move behind
// them when written, unchanged and in their original order.
TEST(ConfigWire, UnknownFieldsAreKeptAndWrittenBackAfterKnownOnes) {
    Bytes unknown;
    Int(unknown, 40, 9);                                     // unknown number, varint
    Str(unknown, 2, "wrong wire type for Type");            // known number 2 (int32) as text
    unknown.insert(unknown.end(), {0x5D, 1, 2, 3, 4});       // field 11, fixed32
    // 0x63 opens group 12 and 0x64 closes it; the field inside belongs to the group and is kept
    // with it, not read as the row's Id.
    unknown.insert(unknown.end(), {0x63, 0x08, 0x01, 0x64});  // field 12, a group
    Bytes b;
    Int(b, 1, 77);
    b.insert(b.end(), unknown.begin(), unknown.end());
    Int(b, 3, 5);

    ConfigActorFacadeUnit row;
    Util::ProtoReader in(b);
    ASSERT_TRUE(row.MergeFrom(in));
    EXPECT_EQ(row.Id, 77);
    EXPECT_EQ(row.Type, 0);  // the mistyped field stays at its default
    EXPECT_EQ(row.EnemyId, 5);
    EXPECT_EQ(Bytes(row.UnknownFields().begin(), row.UnknownFields().end()), unknown);

    Bytes expect;
    Int(expect, 1, 77);
    Int(expect, 3, 5);
    expect.insert(expect.end(), unknown.begin(), unknown.end());
    EXPECT_EQ(row.ToBytes(), expect);
    EXPECT_EQ(row.CalculateSize(), expect.size());

    ConfigActorFacadeUnit plain;
    plain.Id = 77;
    plain.EnemyId = 5;
    EXPECT_FALSE(plain == row);  // unknown fields take part in equality

    // Top-level unknown fields of a table survive too.
    Bytes file;
    Entry(file, 77, b);
    Int(file, 2, 1234);
    const auto pTable = ConfigActorFacade::GetNewConfig(file);
    ASSERT_TRUE(pTable);
    // Field 2 with the value 1234 takes one byte for the key and two for the number. The unknown
    // bytes inside the row are kept by the row and not counted here.
    EXPECT_EQ(pTable->UnknownFields().size(), 3u);
    const auto pBack = ConfigActorFacade::GetNewConfig(pTable->ToBytes());
    ASSERT_TRUE(pBack);
    EXPECT_EQ(*pBack, *pTable);
}

TEST(ConfigWire, DuplicateKeyKeepsFirstPositionWithTheLaterRow) {
    auto text = [](std::string s) {
        Bytes r;
        Str(r, 2, s);
        return r;
    };
    // Keys arrive as 3, 1, 3, 2. The second 3 replaces the row in place without moving it to the
    // end, so the order is 3, 1, 2 and the count is 3.
    Bytes file;
    Entry(file, 3, text("first three"));
    Entry(file, 1, text("one"));
    Entry(file, 3, text("second three"));
    Entry(file, 2, text("two"));
    const auto pTable = ConfigCSString::GetNewConfig(file);
    ASSERT_TRUE(pTable);
    EXPECT_EQ(pTable->Count(), 3);
    EXPECT_EQ(*pTable->Keys(), (std::vector<int32_t>{3, 1, 2}));
    ASSERT_NE(pTable->GetRow(3), nullptr);
    EXPECT_EQ(pTable->GetRow(3)->Text, "second three");
    EXPECT_EQ(pTable->GetRow(2)->Text, "two");
}

// An entry is itself a small message with the key in field 1 and the row in field 2, so it has to
// follow the same rules for order, missing parts and unknown fields.
TEST(ConfigWire, MapEntryShapesTable) {
    struct Case { const char* strName; Bytes entry; bool bOk; int32_t nKey; int32_t nTipSkill; };
    std::vector<Case> cases;
    Bytes row;
    Int(row, 2, 55);
    {
        Bytes e;
        Ld(e, 2, row);
        Int(e, 1, 9);
        cases.push_back({"value before key", e, true, 9, 55});
    }
    {
        Bytes e;
        Ld(e, 2, row);
        cases.push_back({"missing key is 0", e, true, 0, 55});
    }
    {
        Bytes e;
        Int(e, 1, 4);
        cases.push_back({"missing value is an empty row", e, true, 4, 0});
    }
    {
        Bytes e;
        Int(e, 1, 4);
        Int(e, 3, 99);
        Ld(e, 2, row);
        cases.push_back({"other entry fields are skipped", e, true, 4, 55});
    }
    {
        Bytes e;
        Int(e, 1, 4);
        // 0x10 is the key of field 2 in the row, with no number after it. The damage lies inside
        // the row, yet the whole table is refused.
        Ld(e, 2, Bytes{0x10});
        cases.push_back({"damaged value", e, false, 0, 0});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strName);
        Bytes file;
        // The entry is wrapped by hand because these cases need shapes other than the usual key
        // followed by row.
        Ld(file, 1, c.entry);
        const auto pTable = ConfigStatesSkillTip::GetNewConfig(file);
        ASSERT_EQ(pTable != nullptr, c.bOk);
        if (!c.bOk) continue;
        ASSERT_NE(pTable->GetRow(c.nKey), nullptr);
        EXPECT_EQ(pTable->GetRow(c.nKey)->TipSkill, c.nTipSkill);
        EXPECT_EQ(pTable->Count(), 1);
    }
}

TEST(ConfigWire, LengthsNeverReadPastTheEnd) {
    struct Case { const char* strName; Bytes file; };
    // A length has to be checked against the bytes left in the part that contains it, not just the
    // file: in the third case the entry holds 4 bytes while its row claims 9. With 2^64 - 1,
    // adding the length to a position would wrap around, so it has to be compared with what
    // remains. The last two cases are a group without an end and a wire type that does not exist.
    const Case kCases[] = {
        {"entry length past end", {0x0A, 0x05, 0x08, 0x01}},
        {"entry length of 2^64 - 1", {0x0A, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x08}},
        {"row length past its entry", {0x0A, 0x04, 0x08, 0x01, 0x12, 0x09}},
        {"truncated key", {0x0A, 0x02, 0x08, 0x80}},
        {"unterminated group", {0x13, 0x08, 0x01}},
        {"wire type 7", {0x0F}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        EXPECT_EQ(ConfigSkills::GetNewConfig(c.file), nullptr);
    }
}

TEST(ConfigWire, SkinListIsAddressedByPosition) {
    ConfigActorSkin t;
    for (int i = 0; i < 3; ++i) {
        // Ids run from 100, so they cannot be mistaken for the positions 0 to 2.
        ConfigActorSkinUnit u;
        u.DestId = 100 + i;
        t.Data().push_back(u);
    }
    const auto pTable = ConfigActorSkin::GetNewConfig(t.ToBytes());
    ASSERT_TRUE(pTable);
    EXPECT_EQ(pTable->Count(), 3);
    EXPECT_EQ(*pTable->Keys(), (std::vector<int32_t>{0, 1, 2}));
    struct Case { int nPos; int nDest; };
    // A negative nDest means that no row is expected. The pairs test both ends of the list and one
    // step beyond each.
    const Case kCases[] = {{-1, -1}, {0, 100}, {2, 102}, {3, -1}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.nPos);
        const ConfigActorSkinUnit* p = pTable->GetRow(c.nPos);
        if (c.nDest < 0) {
            EXPECT_EQ(p, nullptr);
        } else {
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->DestId, c.nDest);
        }
    }
}

// ---- message operations ----

TEST(ConfigMessage, DiagnosticJsonText) {
    ConfigMapUnit row;
    row.Id = 7;
    row.Path = {"a\"b", "\xFF"};
    row.Destroyfx = "line\nnext";
    EXPECT_EQ(row.ToString(), R"({ "Id": 7, "Path": [ "a\"b", "\ufffd" ], "Destroyfx": "line\nnext" })");
    ConfigMap t;
    t.Data().Set(7, row);
    // A default row still shows up under its key, with empty braces. Keys are printed as quoted
    // text, negative ones included.
    t.Data().Set(-1, ConfigMapUnit());
    EXPECT_EQ(t.ToString(), std::string("{ \"data\": { \"7\": ") + row.ToString() + ", \"-1\": { } } }");
    // A table without rows leaves out "data" altogether.
    EXPECT_EQ(ConfigMap().ToString(), "{ }");
}

TEST(ConfigMessage, MergeAndClone) {
    ConfigSkillsUnit a = DistinctRow<ConfigSkillsUnit>(1);
    ConfigSkillsUnit b;
    b.Range = 5;
    b.FxCp = {9};
    // Merges into a copy, because the untouched row is needed for the comparisons below.
    ConfigSkillsUnit merged = a.Clone();
    merged.MergeFrom(b);
    EXPECT_EQ(merged.Range, 5);                    // non-default overwrites
    EXPECT_EQ(merged.Optype, a.Optype);            // default leaves the field
    EXPECT_EQ(merged.FxCp.size(), a.FxCp.size() + 1);  // lists append
    EXPECT_EQ(merged.FxCp.back(), 9);
    // Source and target are the same list here, so appending must not read from storage that moves
    // while it grows. With n values in the first row the list goes from n + 1 to 2 * (n + 1).
    merged.MergeFrom(merged);  // merging a row into itself doubles its list, nothing worse
    EXPECT_EQ(merged.FxCp.size(), 2 * (a.FxCp.size() + 1));
    EXPECT_EQ(a.Clone(), a);
}

TEST(ConfigMessage, JsonReaderRefusesWhatItCannotStore) {
    const TableType* pType = ConfigTables::Find("ConfigSkills");
    ASSERT_NE(pType, nullptr);
    // Covers broken text, wrong outer shapes, unknown names, a key that is no number and values of
    // the wrong kind. 2147483648 is one more than an int32 can hold and is refused instead of
    // wrapped.
    const char* kBad[] = {
        "not json",
        "[]",
        R"({ "rows": {} })",
        R"({ "data": { "x": { } } })",
        R"({ "data": { "1": { "Nope": 1 } } })",
        R"({ "data": { "1": { "Range": "5" } } })",
        R"({ "data": { "1": { "Range": 2147483648 } } })",
        R"({ "data": { "1": { "FxCp": [ 1, "a" ] } } })",
        R"({ "data": { "1": { "Skin": 3 } } })",
    };
    for (const char* strJson : kBad) {
        SCOPED_TRACE(strJson);
        std::vector<uint8_t> bytes;
        std::string strError;
        EXPECT_FALSE(pType->pfnEncodeJson(strJson, bytes, strError));
        // Every refusal has to come with a reason.
        EXPECT_FALSE(strError.empty());
    }
    // Tables are found by short name or by full name; the name of a row class is not a table name.
    EXPECT_NE(ConfigTables::Find("Config.ConfigSkills"), nullptr);
    EXPECT_EQ(ConfigTables::Find("ConfigSkillsUnit"), nullptr);
    EXPECT_EQ(ConfigTables::All().size(), 13u);
}

}  // namespace

namespace {

TEST(ConfigMessage, FieldsByNameForScripts) {
    Config::ConfigSkillsUnit row = ConfigTest::DistinctRow<Config::ConfigSkillsUnit>(2);
    const Config::IConfigMessage& msg = row;  // scripts see rows only through the interface
    for (const auto& f : Config::ConfigSkillsUnit::Fields().All()) {
        SCOPED_TRACE(std::string(f.strName));
        const auto v = msg.GetField(f.strName);
        ASSERT_TRUE(v.has_value());
        switch (f.eKind) {
            // std::get throws if the value holds another type, so this checks the kind of the
            // field as well as its content.
            case Config::FieldKind::Int32: EXPECT_EQ(std::get<int32_t>(*v), row.*(f.pInt)); break;
            case Config::FieldKind::String: EXPECT_EQ(std::get<std::string_view>(*v), row.*(f.pStr)); break;
            case Config::FieldKind::RepeatedInt32: {
                const auto list = std::get<std::span<const int32_t>>(*v);
                // A span has no equality operator, so it is copied into a vector for the
                // comparison.
                EXPECT_EQ(std::vector<int32_t>(list.begin(), list.end()), row.*(f.pInts));
                break;
            }
            // No field of this row should get here. Adding a text list to the skills row makes the
            // test fail until the case is filled in; the map row below covers that kind.
            case Config::FieldKind::RepeatedString: FAIL() << "skills have no text list"; break;
        }
    }
    EXPECT_EQ(std::get<int32_t>(*msg.GetField("Optype")), row.Optype);
    EXPECT_FALSE(msg.GetField("optype").has_value());  // names are case-sensitive
    EXPECT_FALSE(msg.GetField("").has_value());
    Config::ConfigMapUnit map;
    map.Path = {"a", "b"};
    EXPECT_EQ(std::get<std::span<const std::string>>(*map.GetField("Path")).size(), 2u);
    // A table's rows are not reachable as a field, even under the name that the JSON form uses for
    // them.
    EXPECT_FALSE(Config::ConfigSkills().GetField("data").has_value());
}

}  // namespace
