// mapmaker MAP.map [-o DIR]   writes DIR/<name>.mask, DIR/<name>.sdf and the shared DIR/common.fog
//                             (DIR defaults to ".")
//
// A text map: ';' lines are comments; "key = value" lines set the header; then one line per row
// of cells, the top row (largest z) first, one character per cell:
//   lb = X, Z      world x and z of the left-bottom corner (default 0, 0)
//   tile = S       edge of a cell in world units (default 1)
//   name = N       base name of the files (default: the map file's name without extension)
//   cell C = T     adds or replaces a legend entry: character C is cell type T (0..255)
// Default legend: '.' empty 0, '#' wall 0x41, 'B' breakable wall 0x42, '~' water 0x51,
// '"' grass 0x61, 'g' gadget 0x71. Every row must have the same width.
// The shared fog file is the battle simulation's own format; every map shares the one file.
// Any failure: exit status 1 and one line on standard error; no file is left half-written.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/bs/RtsProtocol.h"
#include "world/MapFiles.h"
#include "world/MaskData.h"

namespace {

using Engine::MapFiles;

int Fail(const std::string& strLine) {
    std::cerr << "mapmaker: " << strLine << "\n";
    return 1;
}

std::string Trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    const size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

struct TextMap {
    std::string strName;
    float lbX = 0, lbY = 0, tileSize = 1;
    std::map<char, int> legend{{'.', 0}, {'#', 0x41}, {'B', 0x42}, {'~', 0x51}, {'"', 0x61}, {'g', 0x71}};
    std::vector<std::string> rows;  // top row first
};

bool ParseFloat(const std::string& s, float& out) {
    std::istringstream in(Trim(s));
    in >> out;
    return !in.fail() && in.eof();
}

std::optional<TextMap> ReadTextMap(const std::string& strFile, std::string& strError) {
    std::ifstream in(strFile);
    if (!in) {
        strError = strFile + ": cannot be read";
        return std::nullopt;
    }
    TextMap map;
    map.strName = std::filesystem::path(strFile).stem().string();
    std::string strLine;
    int nLine = 0;
    while (std::getline(in, strLine)) {
        ++nLine;
        if (!strLine.empty() && strLine.back() == '\r') strLine.pop_back();
        const std::string t = Trim(strLine);
        if (t.empty() || t[0] == ';') continue;
        const size_t eq = t.find('=');
        if (map.rows.empty() && eq != std::string::npos) {
            const std::string strKey = Trim(t.substr(0, eq)), strValue = Trim(t.substr(eq + 1));
            if (strKey == "lb") {
                const size_t comma = strValue.find(',');
                if (comma == std::string::npos || !ParseFloat(strValue.substr(0, comma), map.lbX) ||
                    !ParseFloat(strValue.substr(comma + 1), map.lbY)) {
                    strError = strFile + ":" + std::to_string(nLine) + ": lb needs two numbers";
                    return std::nullopt;
                }
            } else if (strKey == "tile") {
                if (!ParseFloat(strValue, map.tileSize) || !(map.tileSize > 0)) {
                    strError = strFile + ":" + std::to_string(nLine) + ": tile needs a number above 0";
                    return std::nullopt;
                }
            } else if (strKey == "name") {
                if (strValue.empty() || strValue.find_first_of("/\\.") != std::string::npos) {
                    strError = strFile + ":" + std::to_string(nLine) + ": name must be a plain file name";
                    return std::nullopt;
                }
                map.strName = strValue;
            } else if (strKey.size() == 6 && strKey.rfind("cell ", 0) == 0) {
                int nType = -1;
                try {
                    nType = std::stoi(strValue, nullptr, 0);
                } catch (const std::exception&) {
                }
                if (nType < 0 || nType > 255) {
                    strError = strFile + ":" + std::to_string(nLine) + ": a cell type is 0..255";
                    return std::nullopt;
                }
                map.legend[strKey[5]] = nType;
            } else {
                strError = strFile + ":" + std::to_string(nLine) + ": unknown key " + strKey;
                return std::nullopt;
            }
            continue;
        }
        map.rows.push_back(t);
    }
    if (map.rows.empty()) {
        strError = strFile + ": no rows of cells";
        return std::nullopt;
    }
    for (size_t r = 0; r < map.rows.size(); ++r) {
        if (map.rows[r].size() != map.rows[0].size()) {
            strError = strFile + ": row " + std::to_string(r + 1) + " is " + std::to_string(map.rows[r].size()) +
                       " cells wide, the first is " + std::to_string(map.rows[0].size());
            return std::nullopt;
        }
    }
    return map;
}

std::optional<MapFiles::Mask> BuildMask(const TextMap& map, std::string& strError) {
    MapFiles::Mask mask;
    mask.width = static_cast<int>(map.rows[0].size());
    mask.height = static_cast<int>(map.rows.size());
    if (mask.width > MapFiles::MAX_CELLS_PER_SIDE || mask.height > MapFiles::MAX_CELLS_PER_SIDE) {
        strError = "a map side is at most " + std::to_string(MapFiles::MAX_CELLS_PER_SIDE) + " cells";
        return std::nullopt;
    }
    mask.lbX = map.lbX;
    mask.lbY = map.lbY;
    mask.tileSize = map.tileSize;
    mask.rtX = map.lbX + mask.width * map.tileSize;
    mask.rtY = map.lbY + mask.height * map.tileSize;
    mask.cells.resize(static_cast<size_t>(mask.width) * mask.height);
    for (int x = 0; x < mask.width; ++x) {
        for (int z = 0; z < mask.height; ++z) {
            const char c = map.rows[static_cast<size_t>(mask.height - 1 - z)][static_cast<size_t>(x)];
            auto it = map.legend.find(c);
            if (it == map.legend.end()) {
                strError = std::string("no legend entry for '") + c + "' (column " + std::to_string(x) + ", row " +
                           std::to_string(z) + ")";
                return std::nullopt;
            }
            mask.cells[static_cast<size_t>(x) * mask.height + z] = static_cast<uint8_t>(it->second);
        }
    }
    // The reader derives the size from the corners again: they must give back exactly this grid.
    const auto check = MapFiles::ParseMask(MapFiles::WriteMask(mask).data(), MapFiles::WriteMask(mask).size());
    if (!check || check->width != mask.width || check->height != mask.height) {
        strError = "the corners and tile size do not give back the grid's size; use a tile size that is a power of two";
        return std::nullopt;
    }
    return mask;
}

std::vector<uint8_t> BuildSDF(const MapFiles::Mask& mask) {
    auto values = MapFiles::ComputeSDF(mask.width, mask.height, [&mask](int nIndex) {
        Engine::MaskUnit unit;
        unit.type = mask.cells[static_cast<size_t>(nIndex)];
        return !unit.CanMove();
    });
    return MapFiles::WriteSDF(mask.width + 2, mask.height + 2, values);
}

// One output file per entry: its name from the map's name, its bytes from the mask.
struct Output {
    std::function<std::string(const std::string& strMapName)> fnFileName;
    std::function<std::vector<uint8_t>(const MapFiles::Mask&)> fnBuild;
};
std::vector<Output> Outputs() {
    return {{[](const std::string& n) { return n + ".mask"; }, [](const MapFiles::Mask& m) { return MapFiles::WriteMask(m); }},
            {[](const std::string& n) { return n + ".sdf"; }, BuildSDF},
            {[](const std::string&) { return std::string("common.fog"); }, [](const MapFiles::Mask&) { return RtsProto::WriteFog(); }}};
}

bool WriteAtomically(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, std::string& strError) {
    const std::filesystem::path tmp = path.string() + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            strError = tmp.string() + ": cannot be written";
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        strError = path.string() + ": " + ec.message();
        std::filesystem::remove(tmp, ec);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string strIn, strOut = ".";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-o" && i + 1 < argc) {
            strOut = argv[++i];
        } else if (strIn.empty() && !a.empty() && a[0] != '-') {
            strIn = a;
        } else {
            return Fail("usage: mapmaker MAP.map [-o DIR]");
        }
    }
    if (strIn.empty()) return Fail("usage: mapmaker MAP.map [-o DIR]");
    std::string strError;
    auto map = ReadTextMap(strIn, strError);
    if (!map) return Fail(strError);
    auto mask = BuildMask(*map, strError);
    if (!mask) return Fail(strIn + ": " + strError);
    std::error_code ec;
    std::filesystem::create_directories(strOut, ec);
    if (ec) return Fail(strOut + ": " + ec.message());
    for (const Output& o : Outputs()) {
        if (!WriteAtomically(std::filesystem::path(strOut) / o.fnFileName(map->strName), o.fnBuild(*mask), strError))
            return Fail(strError);
    }
    return 0;
}
