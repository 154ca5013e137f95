#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Engine {

// The battle map's files, made offline by tools/mapmaker and only read by the client:
//   "mapmask/{0}.mask"  int16 version 1, floats lbX lbY rtX rtY tileSize, then one type byte
//                       per cell, column by column (index = x * height + z); extra bytes ignored
//   "mapmask/{0}.sdf"   int16 (ignored), int32 W, int32 H, then W * H bytes over the grid padded
//                       by one cell, column by column; byte b is a clearance of b * 4 / 255 cells
//                       to the nearest blocking cell's centre
//   "mapmask/common.fog" shared by every map; opaque here, handed whole to the native simulation
// All numbers little-endian. Both parsers check everything before they answer: the files arrive
// by hot update, and a half-read grid must never be used.
class MapFiles {
public:
    static constexpr int16_t MASK_VERSION = 1;
    static constexpr size_t MASK_HEADER_SIZE = 22;
    static constexpr size_t SDF_HEADER_SIZE = 10;
    static constexpr int MAX_CELLS_PER_SIDE = 4096;
    static constexpr const char* MASK_FILE = "mapmask/{0}.mask";
    static constexpr const char* SDF_FILE = "mapmask/{0}.sdf";
    static constexpr const char* FOG_FILE = "mapmask/common.fog";

    enum class Error { None, TooShort, Version, BadHeader, BadSize };

    struct Mask {
        float lbX = 0, lbY = 0, rtX = 0, rtY = 0;  // world x / z of the corners
        float tileSize = 0;                       // edge of a cell, world units
        int width = 0, height = 0;                // cells; (rt - lb) / tileSize in float, truncated
        std::vector<uint8_t> cells;               // width * height type bytes, column by column
    };
    // The parsed mask, or nullopt with the reason: short file, version other than 1, corners or
    // tile size not finite, tile size not above 0, width or height outside 1..4096.
    static std::optional<Mask> ParseMask(const uint8_t* pData, size_t nLength, Error* pError = nullptr);
    // The padded field's bytes; nullopt when the header is short, W or H is below 1, W and H are
    // not nExpectW and nExpectH (the mask's width and height + 2), or the values are cut short.
    static std::optional<std::vector<uint8_t>> ParseSDF(const uint8_t* pData, size_t nLength, int nExpectW,
                                                        int nExpectH, Error* pError = nullptr);

    // -- the encoding, shared by the reader, the in-game recalculation and the tool --
    static uint8_t FloatToByte(float fValue);                   // clamp(v * 0.25 * 255, 0, 255), truncated
    static float ByteToClearance(uint8_t b) { return b * 4.f / 255.f - 0.5f; }  // cells
    // The padded field of a width x height grid: border cells and cells for which fnBlocked(index)
    // holds store 0; others the distance to the nearest blocking cell within a 9 x 9 window.
    static std::vector<uint8_t> ComputeSDF(int nWidth, int nHeight, const std::function<bool(int nIndex)>& fnBlocked);

    // -- writers (tools and tests) --
    static std::vector<uint8_t> WriteMask(const Mask& mask);
    static std::vector<uint8_t> WriteSDF(int nW, int nH, const std::vector<uint8_t>& values);

    // The resource file's bytes, looked up only in the update folder (a map never comes from the
    // package directly: the first-run copy or the hot update puts it there). False when missing.
    static bool ReadMapFile(const std::string& strRelName, std::vector<uint8_t>& bytes);
};

}  // namespace Engine
