/*
 * Checks the config helpers: classing ids by range, swapping an id for its skinned one, client
 * texts, actor and effect rows, and camera curves. A test that needs a table fills a row
 * container, turns it into bytes and puts them under the path the helper reads; the helper then
 * loads the file on demand. Loaded tables and parsed curves outlive a single call, so the order of
 * put, lookup, DisposeAll and ClearAll decides what a later lookup sees. The id, curve-parsing and
 * number-reading tests set up no table.
 */
#include "config/ConfigUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "config/ConfigDataGroup.h"
#include "config/ConfigTables.h"
#include "support/FakeConfigFileSource.h"
#include "util/Utils.h"

namespace {

using Engine::ConfigUtils;

// The hero or Morvane class follows the last seven digits of the id: 1000000 to 1999999 is hero,
// 2000000 to 2999999 is Morvane, the rest is neither. So 81001101 leaves 1001101 and is a hero id,
// while 99999999 leaves 9999999 and has no class. Derived depends on the whole id, from 100000000
// up, which is why 101001101 is hero and derived at once.
TEST(ConfigUtils, IdClassesAtTheirBoundaries) {
    struct Case { uint32_t id; bool bHero; bool bMorvane; bool bDerive; };
    const Case kCases[] = {
        {0, false, false, false},
        {999999, false, false, false},
        {1000000, true, false, false},
        {1999999, true, false, false},
        {2000000, false, true, false},
        {2999999, false, true, false},
        {3000000, false, false, false},
        {10000000, false, false, false},
        {81001101, true, false, false},
        {82001101, false, true, false},
        {99999999, false, false, false},
        {100000000, false, false, true},
        {101001101, true, false, true},
        {static_cast<uint32_t>(-1), false, false, true},  // 4294967295 % 10^7 = 4967295
        {static_cast<uint32_t>(-2000000), false, true, true},  // 4292967296 % 10^7 = 2967296
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(ConfigUtils::IsHeroSkill(c.id), c.bHero);
        EXPECT_EQ(ConfigUtils::IsHeroState(c.id), c.bHero);
        EXPECT_EQ(ConfigUtils::IsMorvaneSkill(c.id), c.bMorvane);
        EXPECT_EQ(ConfigUtils::IsMorvaneState(c.id), c.bMorvane);
        EXPECT_EQ(ConfigUtils::IsDeriveSkill(c.id), c.bDerive);
        // The expected actor type is worked out from the two flags; no row sets both, so the order
        // of the tests does not matter.
        const auto eExpect = c.bHero ? Engine::SkillActorType::HERO
                             : c.bMorvane ? Engine::SkillActorType::MORVANE
                                          : Engine::SkillActorType::NONE;
        EXPECT_EQ(ConfigUtils::GetSkillActorType(c.id), eExpect);
        // Compared as numbers, so the state getter may return an enum of its own as long as its
        // values match those of the skill enum.
        EXPECT_EQ(static_cast<int>(ConfigUtils::GetStateActorType(c.id)), static_cast<int>(eExpect));
    }
}

// Builds one substitution row. In the tables below Type 1 rows serve actors, 2 effects and 3
// sounds, and DestId is the id that replaces SrcId when SkinId is worn.
Config::ConfigActorSkinUnit Skin(int nType, int nSrc, int nSkin, int nDest) {
    Config::ConfigActorSkinUnit u;
    u.Type = nType;
    u.SrcId = nSrc;
    u.SkinId = nSkin;
    u.DestId = nDest;
    return u;
}

TEST(ConfigUtils, SkinSubstitution) {
    TestSupport::ScopedConfigFiles files;
    Config::ConfigActorSkin t;
    // The two Type 2 rows share source and skin but differ in destination, so the result shows
    // which of them the search takes.
    t.Data() = {Skin(1, 1001, 3, 100103), Skin(2, 5001, 3, 5003), Skin(2, 5001, 3, 9999), Skin(3, 700, 2, 702),
                Skin(1, 1001, 4, 100104)};
    files.Files().Put("Configs/ConfigActorSkin.bin", t.ToBytes());
    struct Case { const char* strName; int (*fn)(uint32_t, uint32_t); uint32_t nType; uint32_t nSkin; int nExpect; };
    const Case kCases[] = {
        {"actor with its skin row", &ConfigUtils::GetActorFacadeID, 1001, 3, 100103},
        {"actor, other skin", &ConfigUtils::GetActorFacadeID, 1001, 4, 100104},
        {"actor, skin without row", &ConfigUtils::GetActorFacadeID, 1001, 5, 1001},
        {"effect: first of two rows wins", &ConfigUtils::GetEffectFacadeID, 5001, 3, 5003},
        {"kind must match", &ConfigUtils::GetSoundFacadeID, 5001, 3, 5001},
        {"sound", &ConfigUtils::GetSoundFacadeID, 700, 2, 702},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        EXPECT_EQ(c.fn(c.nType, c.nSkin), c.nExpect);
    }
    // Six lookups through three helpers cost one read: the table is loaded by the first and shared
    // by the rest, including those that find no row.
    EXPECT_EQ(files.Files().TotalReads(), 1);
}

// Skin 0 means no substitution and must return before the table is asked for, which the read count
// of 0 proves. The lookup with skin 3 then tries the absent file, and that attempt is counted as a
// read too.
TEST(ConfigUtils, SkinZeroTouchesNoTable) {
    TestSupport::ScopedConfigFiles files;
    EXPECT_EQ(ConfigUtils::GetActorFacadeID(1001, 0), 1001);
    EXPECT_EQ(ConfigUtils::GetSkinFacadeID(2, 5001, 0), 5001);
    EXPECT_EQ(files.Files().TotalReads(), 0);
    // With a skin but no skin table the id stays as it is.
    EXPECT_EQ(ConfigUtils::GetActorFacadeID(1001, 3), 1001);
    EXPECT_EQ(files.Files().TotalReads(), 1);
}

// Writes the client text table. Each number is used both as the map key and as the row's Id, and
// the rows keep the order they are given in.
void PutTexts(TestSupport::FakeConfigFileSource& files, const std::vector<std::pair<int, std::string>>& rows) {
    Config::ConfigCSString t;
    for (const auto& [k, s] : rows) {
        Config::ConfigCSStringUnit u;
        u.Id = k;
        u.Text = s;
        t.Data().Set(k, u);
    }
    files.Put("Configs/ConfigCSString.bin", t.ToBytes());
}

TEST(ConfigUtils, ClientTexts) {
    TestSupport::ScopedConfigFiles files;
    // The doubled backslashes are C++ escapes: row 1 holds a backslash and the letter n as two
    // characters, the form in which a line break is stored in the table.
    PutTexts(files.Files(), {{1, "A\\nB"}, {6, "{0}%"}, {8, "code {0} {1}"}, {9, "{0"}, {10, "\\\\n\\"}});
    EXPECT_EQ(ConfigUtils::GetCSStringByKey(1), "A\nB");
    EXPECT_EQ(ConfigUtils::GetCSStringByKey(2), "");
    // Row 10 holds two backslashes, an n and a backslash. The second backslash pairs with the n to
    // give a line break, while the first and the last stay, so a doubled backslash is not read as
    // an escaped one.
    EXPECT_EQ(ConfigUtils::GetCSStringByKey(10), "\\\n\\");
    EXPECT_EQ(ConfigUtils::FormatCSStringByKey(6, 57), "57%");
    // Formatting without arguments still turns the stored line break into a real one.
    EXPECT_EQ(ConfigUtils::FormatCSStringByKey(1), "A\nB");
    EXPECT_EQ(ConfigUtils::FormatCSStringByKey(2, 1), "");
    // Placeholders without an argument, or broken ones, are shown as they stand, never thrown.
    EXPECT_EQ(ConfigUtils::FormatCSStringByKey(8, -3), "code -3 {1}");
    EXPECT_EQ(ConfigUtils::FormatCSStringByKey(9, 1), "{0");
}

TEST(ConfigUtils, FirstActorRowOfAKindFollowsFileOrder) {
    TestSupport::ScopedConfigFiles files;
    EXPECT_EQ(ConfigUtils::GetFirstActorsUnitByType(1), nullptr);
    Config::ConfigActors t;
    auto actor = [](int id, int type) {
        Config::ConfigActorsUnit u;
        u.Id = id;
        u.ActorType = type;
        return u;
    };
    // Ids go in as 900, 5, 1, against their numeric order, so a table that sorted its rows would
    // answer 1 instead of 5 for type 1.
    t.Data().Set(900, actor(900, 2));
    t.Data().Set(5, actor(5, 1));
    t.Data().Set(1, actor(1, 1));
    files.Files().Put("Configs/ConfigActors.bin", t.ToBytes());
    // The lookup above ran before the file existed. Dropping the tables makes the next one start
    // from the file just put.
    Engine::ConfigDataGroupBase::DisposeAll();
    ASSERT_NE(ConfigUtils::GetFirstActorsUnitByType(1), nullptr);
    EXPECT_EQ(ConfigUtils::GetFirstActorsUnitByType(1)->Id, 5);
    EXPECT_EQ(ConfigUtils::GetFirstActorsUnitByType(2)->Id, 900);
    EXPECT_EQ(ConfigUtils::GetFirstActorsUnitByType(0), nullptr);
}

// A duration of zero or less marks an effect as looping; 1500 is a finite one.
TEST(ConfigUtils, LoopingEffects) {
    TestSupport::ScopedConfigFiles files;
    Config::ConfigSkilleffects t;
    auto fx = [](int id, int time) {
        Config::ConfigSkilleffectsUnit u;
        u.Id = id;
        u.Time = time;
        return u;
    };
    t.Data().Set(1, fx(1, 0));
    t.Data().Set(2, fx(2, -5));
    t.Data().Set(3, fx(3, 1500));
    files.Files().Put("Configs/ConfigSkilleffects.bin", t.ToBytes());
    EXPECT_TRUE(ConfigUtils::IsSkillEffectLoop(1));
    EXPECT_TRUE(ConfigUtils::IsSkillEffectLoop(2));
    EXPECT_FALSE(ConfigUtils::IsSkillEffectLoop(3));
    EXPECT_FALSE(ConfigUtils::IsSkillEffectLoop(4));  // no row, no loop
}

// A curve is a list of points split by semicolons, each a whole number of milliseconds and a field
// of view split by a comma. The time is divided by 1000, so 200,35 becomes 0.2 seconds and 35.
// Points keep the order of the text and are not sorted: 150 stays last in the first case.
TEST(ConfigUtils, CurveTextTable) {
    struct Pt { float t; float fov; };
    struct Case { const char* strData; std::vector<Pt> expect; };
    // A piece without a comma is dropped, while a piece with one is kept even if a number in it is
    // unreadable, that number becoming 0. Fields after the second are ignored. Time is read as an
    // integer, so 1.5 and 99999999999 both give 0, whereas the field of view takes fractions and
    // exponents but neither infinity nor NaN.
    const Case kCases[] = {
        {"200,35;300,45;150,40", {{0.2f, 35}, {0.3f, 45}, {0.15f, 40}}},
        {"100,30;;abc", {{0.1f, 30}}},
        {"x,30", {{0, 30}}},
        {"no comma at all", {}},
        {"", {}},
        {" +250 , 12.5 ,ignored;-100,-1e1", {{0.25f, 12.5f}, {-0.1f, -10}}},
        {"100,nan;100,inf;100,-Infinity;100,NaN", {{0.1f, 0}, {0.1f, 0}, {0.1f, 0}, {0.1f, 0}}},
        {"100,1e999;99999999999,5;100,1,5", {{0.1f, 0}, {0, 5}, {0.1f, 1}}},
        {"1.5,20;0x10,0x10;100,.5", {{0, 20}, {0, 0}, {0.1f, 0.5f}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strData);
        const Engine::ConfigFieldOfViewList list = ConfigUtils::ParseFieldOfViewList(c.strData);
        // The size must match before the loop indexes both lists, so a mismatch ends the test
        // here.
        ASSERT_EQ(list.size(), c.expect.size());
        for (size_t i = 0; i < list.size(); ++i) {
            EXPECT_FLOAT_EQ(list[i].fTime, c.expect[i].t) << i;
            EXPECT_FLOAT_EQ(list[i].fFieldOfView, c.expect[i].fov) << i;
        }
    }
}

// The tables read their numbers through Utils: locale-free, whole text, 0 for anything else.
TEST(ConfigUtils, TextReadersAreLocaleFree) {
    struct IntCase { const char* str; int n; };
    // The lowest int is written as a subtraction because 2147483648 does not fit an int literal.
    // One past either kind of limit reads as 0, not as a clamped value, and a digit outside ASCII
    // is not accepted.
    const IntCase kInts[] = {{"12", 12},   {" -7 ", -7},         {"+3", 3},           {"2147483647", 2147483647},
                             {"-2147483648", -2147483647 - 1}, {"2147483648", 0}, {"1.5", 0},
                             {"", 0},      {"-", 0},             {"1 2", 0},          {"٣", 0}};
    for (const IntCase& c : kInts) {
        SCOPED_TRACE(c.str);
        EXPECT_EQ(Util::Utils::GetInt(c.str), c.n);
    }
    struct FloatCase { const char* str; float f; };
    // A decimal comma makes the whole text unreadable instead of stopping at 1, and 1e39, beyond
    // the float range, gives 0 and not infinity.
    const FloatCase kFloats[] = {{"1.25", 1.25f}, {" -0.5\t", -0.5f}, {"3", 3}, {"1,5", 0}, {"inf", 0}, {"+nan", 0}, {"1e39", 0}, {"", 0}};
    for (const FloatCase& c : kFloats) {
        SCOPED_TRACE(c.str);
        const float f = Util::Utils::GetFloat(c.str);
        EXPECT_TRUE(std::isfinite(f));
        EXPECT_FLOAT_EQ(f, c.f);
    }
}

TEST(ConfigUtils, CurvesAreCachedSharedAndClearedOnlyByClearAll) {
    TestSupport::ScopedConfigFiles files;
    Config::ConfigCameraEffect t;
    Config::ConfigCameraEffectUnit u;
    u.Id = 10000001;
    u.Data = "200,35;300,45";
    t.Data().Set(10000001, u);
    u.Id = 10000003;
    // This text has no comma and so yields no points, which sets a row with an empty curve apart
    // from an id without a row.
    u.Data = "nothing here";
    t.Data().Set(10000003, u);
    files.Files().Put("Configs/ConfigCameraEffect.bin", t.ToBytes());

    const auto pList = ConfigUtils::GetFieldOfViewList(10000001);
    ASSERT_TRUE(pList);
    ASSERT_EQ(pList->size(), 2u);
    EXPECT_FLOAT_EQ((*pList)[1].fFieldOfView, 45);
    EXPECT_EQ(ConfigUtils::GetFieldOfViewList(10000001), pList);  // the same shared list

    const auto pEmpty = ConfigUtils::GetFieldOfViewList(10000003);
    ASSERT_TRUE(pEmpty);  // an empty curve, not null
    EXPECT_TRUE(pEmpty->empty());
    EXPECT_EQ(ConfigUtils::GetFieldOfViewList(10000002), nullptr);

    // Dropping the tables keeps the cache; only ClearAll empties it. A held list survives both.
    Engine::ConfigDataGroupBase::DisposeAll();
    // With the tables dropped and the file gone, the same pointer can only come from the curve
    // cache.
    files.Files().Remove("Configs/ConfigCameraEffect.bin");
    EXPECT_EQ(ConfigUtils::GetFieldOfViewList(10000001), pList);
    ConfigUtils::ClearAll();
    // The tables are dropped as well, so the lookup below finds neither a cached curve nor a row
    // to build one from.
    Engine::ConfigDataGroupBase::DisposeAll();
    EXPECT_EQ(ConfigUtils::GetFieldOfViewList(10000001), nullptr);
    EXPECT_FLOAT_EQ((*pList)[0].fTime, 0.2f);
}

TEST(ConfigUtils, MissingRowIsNotCachedAndIsLookedUpAgain) {
    TestSupport::ScopedConfigFiles files;
    EXPECT_EQ(ConfigUtils::GetFieldOfViewList(10000005), nullptr);
    Config::ConfigCameraEffect t;
    Config::ConfigCameraEffectUnit u;
    u.Data = "10,20";
    // The lookup goes by the map key; the row's own Id is left unset here.
    t.Data().Set(10000005, u);
    files.Files().Put("Configs/ConfigCameraEffect.bin", t.ToBytes());
    // The missing file left the holder unloaded, so the next call reads it.
    const auto pList = ConfigUtils::GetFieldOfViewList(10000005);
    ASSERT_TRUE(pList);
    EXPECT_EQ(pList->size(), 1u);
}

}  // namespace
