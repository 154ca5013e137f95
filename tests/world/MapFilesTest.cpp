/*
 * Checks how map masks and their distance fields are parsed, taken in by a terrain, read from disk
 * and built by the mapmaker tool. The parser tests hand byte vectors straight to MapFiles, so one
 * header value or the length can be broken at a time. The terrain tests go one level up: a mask
 * has to be loaded before its field, and a refused file must leave the earlier grid or field in
 * place. The demo map and mapmaker tests are compiled only when the build defines their paths.
 */
#include "platform/bs/RtsProtocol.h"
#include "world/MapFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include "support/LogCapture.h"
#include "support/MathExpect.h"
#include "support/ResourceEnv.h"
#include "support/TempDir.h"
#include "world/MapActor.h"
#include "world/TerrainFixture.h"

namespace {

using namespace TerrainTest;
using Engine::MapFiles;

// Packs the 22 header bytes without padding: the version in bytes 0-1, then five floats, so the
// left-bottom corner starts at 2, the right-top corner at 10 and the tile size at 18. A struct
// could not be copied whole, since the compiler would pad after the 16-bit version.
std::vector<uint8_t> Header(int16_t nVersion, float lbX, float lbY, float rtX, float rtY, float fTile) {
    std::vector<uint8_t> out(22);
    std::memcpy(out.data(), &nVersion, 2);
    const float f[] = {lbX, lbY, rtX, rtY, fTile};
    std::memcpy(out.data() + 2, f, sizeof(f));
    return out;
}

// Takes the header by value and appends the cells to that copy. The count is free of the header's
// size on purpose, so a case can supply too few or too many cells.
std::vector<uint8_t> WithCells(std::vector<uint8_t> header, size_t nCells, uint8_t nType = 0) {
    header.insert(header.end(), nCells, nType);
    return header;
}

TEST(MapFiles, MaskReaderTable) {
    const float kNaN = std::numeric_limits<float>::quiet_NaN(), kInf = std::numeric_limits<float>::infinity();
    struct Case { const char* strName; std::vector<uint8_t> bytes; bool bOk; MapFiles::Error e; int w; int h; };
    // Width and height come from the corners divided by the tile size, with the fraction dropped:
    // 39.9 / 1 gives 39 columns, and (1 - -1) / 0.5 gives 4. A span of 0.5 therefore leaves no
    // column and is a BadSize, while a tile that is zero, negative or NaN is a BadHeader. The last
    // two rows pin the limit: 4096 columns pass, 4097 do not, although both have all their cells.
    const Case kCases[] = {
        {"4 x 2", WithCells(Header(1, 0, 0, 4, 2, 1), 8), true, MapFiles::Error::None, 4, 2},
        {"extra bytes ignored", WithCells(Header(1, 0, 0, 4, 2, 1), 12), true, MapFiles::Error::None, 4, 2},
        {"39.9 cells span 39 columns", WithCells(Header(1, 0, 0, 39.9f, 1, 1), 39), true, MapFiles::Error::None, 39, 1},
        {"half tiles", WithCells(Header(1, -1, -1, 1, 0, 0.5f), 8), true, MapFiles::Error::None, 4, 2},
        {"empty", {}, false, MapFiles::Error::TooShort, 0, 0},
        {"version only", {1, 0}, false, MapFiles::Error::TooShort, 0, 0},
        {"version 2", WithCells(Header(2, 0, 0, 4, 2, 1), 8), false, MapFiles::Error::Version, 0, 0},
        {"cells cut short", WithCells(Header(1, 0, 0, 4, 2, 1), 7), false, MapFiles::Error::TooShort, 0, 0},
        {"tile 0", WithCells(Header(1, 0, 0, 4, 2, 0), 8), false, MapFiles::Error::BadHeader, 0, 0},
        {"negative tile", WithCells(Header(1, 0, 0, 4, 2, -1), 8), false, MapFiles::Error::BadHeader, 0, 0},
        {"NaN tile", WithCells(Header(1, 0, 0, 4, 2, kNaN), 8), false, MapFiles::Error::BadHeader, 0, 0},
        {"infinite corner", WithCells(Header(1, 0, 0, kInf, 2, 1), 8), false, MapFiles::Error::BadHeader, 0, 0},
        {"no column", WithCells(Header(1, 0, 0, 0.5f, 2, 1), 8), false, MapFiles::Error::BadSize, 0, 0},
        {"reversed corners", WithCells(Header(1, 4, 0, 0, 2, 1), 8), false, MapFiles::Error::BadSize, 0, 0},
        {"4097 columns", WithCells(Header(1, 0, 0, 4097, 1, 1), 4097), false, MapFiles::Error::BadSize, 0, 0},
        {"4096 columns", WithCells(Header(1, 0, 0, 4096, 1, 1), 4096), true, MapFiles::Error::None, 4096, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        // Starts at None, and the good cases expect None as well, so success must not leave an
        // error behind.
        MapFiles::Error e = MapFiles::Error::None;
        auto mask = MapFiles::ParseMask(c.bytes.data(), c.bytes.size(), &e);
        EXPECT_EQ(mask.has_value(), c.bOk);
        EXPECT_EQ(e, c.e);
        if (mask) {
            EXPECT_EQ(mask->width, c.w);
            EXPECT_EQ(mask->height, c.h);
            // With extra bytes in the input the cells still number width times height: the 12-cell
            // case keeps 8.
            EXPECT_EQ(mask->cells.size(), static_cast<size_t>(c.w) * c.h);
        }
    }
}

TEST(MapFiles, DistanceFieldReaderTable) {
    // The field's header carries its own size, and ParseSDF is also told the size the caller
    // expects; the two must agree on both axes. A zero width fails even when both say 0.
    const auto good = MapFiles::WriteSDF(4, 3, std::vector<uint8_t>(12, 7));
    auto cut = good;
    cut.pop_back();
    struct Case { const char* strName; std::vector<uint8_t> bytes; int w; int h; bool bOk; };
    const Case kCases[] = {
        {"matching", good, 4, 3, true},
        {"width off by one", good, 5, 3, false},
        {"height off by one", good, 4, 2, false},
        {"zero width", MapFiles::WriteSDF(0, 3, {}), 0, 3, false},
        {"values cut short", cut, 4, 3, false},
        {"header cut short", {0, 0, 4, 0}, 4, 3, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        auto values = MapFiles::ParseSDF(c.bytes.data(), c.bytes.size(), c.w, c.h);
        EXPECT_EQ(values.has_value(), c.bOk);
        if (values) {
            EXPECT_EQ(*values, std::vector<uint8_t>(12, 7));
        }
    }
    EXPECT_FLOAT_EQ(MapFiles::ByteToClearance(255), 3.5f);
    EXPECT_FLOAT_EQ(MapFiles::ByteToClearance(0), -0.5f);
    // Writing cuts the fraction and clamps: 1 * 255 / 4 is 63.75 and becomes 63, 100 stops at 255,
    // and negatives and NaN become 0. Reading is not the plain inverse, since byte 0 comes back as
    // -0.5 rather than 0.
    EXPECT_EQ(MapFiles::FloatToByte(1.f), 63);
    EXPECT_EQ(MapFiles::FloatToByte(100.f), 255);
    EXPECT_EQ(MapFiles::FloatToByte(-1.f), 0);
    EXPECT_EQ(MapFiles::FloatToByte(std::numeric_limits<float>::quiet_NaN()), 0);
}

using MapFileLoad = TerrainFixture;

TEST_F(MapFileLoad, RefusedMasksKeepTheOldGridAndItsElements) {
    TestSupport::LogCapture log;
    ASSERT_TRUE(Load({"#\"", ".g"}));
    Engine::MapActor* pWall = Element(0, 1);
    ASSERT_NE(pWall, nullptr);
    auto v2 = MaskBytes({"...."});
    // Each bad mask differs from a good one in a single way: the version's low byte, one missing
    // cell, or the four tile size bytes at offset 18. All are 4 cells wide, so a width still at 2
    // shows that nothing of them was taken over.
    v2[0] = 2;
    auto cut = MaskBytes({"...."});
    cut.pop_back();
    auto tile0 = MaskBytes({"...."});
    std::memset(tile0.data() + 18, 0, 4);
    for (const auto& bytes : {v2, cut, tile0}) {
        EXPECT_FALSE(pTerrain->LoadMask(bytes));
        EXPECT_EQ(pTerrain->Width(), 2);
        EXPECT_EQ(Element(0, 1), pWall);
        // The pointer alone is not enough: an element could stay in the grid after being handed
        // back to the pool.
        EXPECT_FALSE(pWall->Recycled());
    }
    EXPECT_TRUE(log.Contains("The version dismatched!"));
    EXPECT_TRUE(log.Contains("refused a mask file"));
    // A good file replaces it: the old elements go back to the pool.
    ASSERT_TRUE(Load({"...", "..."}));
    EXPECT_TRUE(pWall->Recycled());
    EXPECT_EQ(pTerrain->Width(), 3);
}

TEST_F(MapFileLoad, DistanceFieldMustMatchTheMask) {
    TestSupport::LogCapture log;
    // The same 4 x 4 field is accepted below once the 2 x 2 mask is in, so here only the missing
    // mask refuses it.
    EXPECT_FALSE(pTerrain->LoadSDF(MapFiles::WriteSDF(4, 4, std::vector<uint8_t>(16, 255))));  // no mask yet
    ASSERT_TRUE(Load({"..", ".."}));
    EXPECT_FALSE(pTerrain->LoadSDF(MapFiles::WriteSDF(2, 2, std::vector<uint8_t>(4, 255))));  // the mask's own size
    EXPECT_TRUE(pTerrain->SDF().empty());
    ASSERT_TRUE(pTerrain->LoadSDF(MapFiles::WriteSDF(4, 4, std::vector<uint8_t>(16, 255))));
    EXPECT_FLOAT_EQ(pTerrain->GetSDF(0, 0), 3.5f);
    // A later bad field keeps the good one.
    EXPECT_FALSE(pTerrain->LoadSDF(MapFiles::WriteSDF(4, 5, std::vector<uint8_t>(20, 0))));
    EXPECT_FLOAT_EQ(pTerrain->GetSDF(0, 0), 3.5f);
    EXPECT_TRUE(log.Contains("size does not match the mask"));
}

#ifdef MORVANE_PACKAGE_MAPMASK
// A file that cannot be opened gives an empty vector instead of an error, which is why the caller
// checks for that first.
std::vector<uint8_t> ReadAll(const std::string& strPath) {
    std::ifstream in(strPath, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(MapFileLoad, TheDemoMapFromMapmakerLoads) {
    const auto mask = ReadAll(std::string(MORVANE_PACKAGE_MAPMASK) + "/map_01.mask");
    const auto field = ReadAll(std::string(MORVANE_PACKAGE_MAPMASK) + "/map_01.sdf");
    ASSERT_FALSE(mask.empty());
    ASSERT_TRUE(pTerrain->LoadMask(mask));
    EXPECT_EQ(pTerrain->Width(), 24);
    EXPECT_EQ(pTerrain->Height(), 16);
    EXPECT_TRUE(TestSupport::Vec2Near(pTerrain->LeftBottom(), Platform::Vector2(-12, -8)));
    int nKinds[16] = {};
    // The high four bits of a brush type are its kind: 0x41 >> 4 is 4, a wall. Sixteen counters
    // cover every value four bits can hold.
    for (int i = 0; i < 24 * 16; ++i) ++nKinds[pTerrain->GetBrushType(i) >> 4];
    EXPECT_GT(nKinds[4], 0);  // walls
    EXPECT_GT(nKinds[5], 0);  // water
    EXPECT_GT(nKinds[6], 0);  // grass
    EXPECT_GT(nKinds[7], 0);  // gadgets
    ASSERT_TRUE(pTerrain->LoadSDF(field));
    // A copy is needed because RecalcSDF replaces the terrain's field; a reference would compare
    // the new field with itself.
    const std::vector<uint8_t> fromFile = pTerrain->SDF();
    pTerrain->RecalcSDF();
    EXPECT_EQ(pTerrain->SDF(), fromFile) << "the tool and the game agree on the field";
}
#endif

}  // namespace

namespace {

TEST(MapFiles, MapFilesAreReadOnlyFromTheUpdateFolder) {
    TestSupport::ResourceEnv env;
    // The length is given because the second byte is zero: a plain C string would end after one
    // byte.
    env.WriteUpdate("mapmask/a.mask", std::string("\x01\x00", 2));
    env.WritePackage("mapmask/b.mask", "package only");
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(MapFiles::ReadMapFile("mapmask/a.mask", bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 0}));
    // The file does exist in the package, so the refusal shows there is no fallback to it.
    EXPECT_FALSE(MapFiles::ReadMapFile("mapmask/b.mask", bytes));
    EXPECT_FALSE(MapFiles::ReadMapFile("../Version/mapmask/a.mask", bytes));
    EXPECT_FALSE(MapFiles::ReadMapFile("mapmask/missing.sdf", bytes));
}

}  // namespace

#ifdef MORVANE_MAPMAKER
namespace {

// Runs the tool on one text map into an output folder; its exit status.
int RunMapmaker(const std::string& strMap, const std::string& strOut) {
    // The quotes keep a path with spaces as one argument, and the tool's complaints about the
    // broken maps stay out of the test output.
    const std::string strCmd = std::string("'") + MORVANE_MAPMAKER + "' '" + strMap + "' -o '" + strOut + "' 2>/dev/null";
    const int nStatus = std::system(strCmd.c_str());
    // A tool killed by a signal gives -1, which can match neither the expected 0 nor the expected
    // 1.
    return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
}

TEST(Mapmaker, BuildsTheFilesOfATextMapAndRefusesBrokenOnes) {
    TestSupport::TempDir dir;
    // The name setting decides the output files, arena.mask and not good.mask, and the cell line
    // adds x to the legend with the byte 0x99.
    const std::string strGood = dir.Write("good.map",
                                          "; a comment\nlb = -1.5, 2\ntile = 0.5\nname = arena\ncell x = 0x99\n"
                                          "#x~\n..\"\n");
    ASSERT_EQ(RunMapmaker(strGood, dir.Str() + "/out"), 0);
    std::ifstream in(dir.Str() + "/out/arena.mask", std::ios::binary);
    // The extra parentheses around the first iterator are needed: without them the line would
    // declare a function.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto mask = MapFiles::ParseMask(bytes.data(), bytes.size());
    ASSERT_TRUE(mask.has_value());
    EXPECT_EQ(mask->width, 3);
    EXPECT_EQ(mask->height, 2);
    EXPECT_FLOAT_EQ(mask->lbX, -1.5f);
    EXPECT_FLOAT_EQ(mask->tileSize, 0.5f);
    // Column by column, the bottom row first: the text's last line is row 0.
    EXPECT_EQ(mask->cells, (std::vector<uint8_t>{0x00, 0x41, 0x00, 0x99, 0x61, 0x51}));
    EXPECT_TRUE(std::filesystem::exists(dir.Str() + "/out/arena.sdf"));
    // The shared fog file, in the simulation's own format, which the client hands over unread.
    std::ifstream fog(dir.Str() + "/out/common.fog", std::ios::binary);
    const std::vector<uint8_t> fogBytes((std::istreambuf_iterator<char>(fog)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(RtsProto::ParseFog(fogBytes.data(), fogBytes.size()).has_value());

    struct Case { const char* strName; const char* strText; };
    const Case kCases[] = {
        {"uneven rows", "...\n..\n"},
        {"no legend entry", ".?.\n"},
        {"tile 0", "tile = 0\n...\n"},
        {"unknown key", "size = 3\n...\n"},
        {"name with a path", "name = ../x\n...\n"},
        {"no rows", "lb = 0, 0\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.strName);
        const std::string strOut = dir.Str() + "/bad";
        // Exactly 1 is expected, so a crash or a command the shell cannot find does not pass for a
        // refusal.
        EXPECT_EQ(RunMapmaker(dir.Write("bad.map", c.strText), strOut), 1);
        EXPECT_FALSE(std::filesystem::exists(strOut + "/bad.mask"));
    }
}

}  // namespace
#endif
