/*
 * Reads, computes and writes the mask and clearance grids of a battle map. ReadMapFile fetches the
 * raw bytes; ParseMask and ParseSDF check them through a bounded Reader and give back a complete
 * grid or none. ComputeSDF builds the clearance field from a blocking test instead of a file, in
 * the same padded column-by-column layout that ParseSDF returns. The writers put out fields in
 * exactly the order the parsers read them, so each pair must change together.
 */
#include "world/MapFiles.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "resources/VersionManager.h"

namespace Engine {

namespace {

// Little-endian reads over a bounded buffer; every read checks what is left.
class Reader {
public:
    // A null pointer counts as an empty buffer, so every read fails before the pointer is used.
    Reader(const uint8_t* pData, size_t nLength) : m_pData(pData), m_nLength(pData ? nLength : 0) {}
    bool Int16(int16_t& v) { return Raw(&v, 2); }
    bool Int32(int32_t& v) { return Raw(&v, 4); }
    bool Float(float& v) { return Raw(&v, 4); }
    size_t Left() const { return m_nLength - m_nPos; }
    const uint8_t* Here() const { return m_pData + m_nPos; }

private:
    bool Raw(void* pOut, size_t n) {
        // A failed read leaves both the position and the output as they were.
        if (Left() < n) return false;
        // Four bytes are the widest value read here; a wider type needs a larger buffer.
        uint8_t tmp[4];
        for (size_t i = 0; i < n; ++i) tmp[i] = m_pData[m_nPos + i];  // the files are little-endian, as is the host
        std::memcpy(pOut, tmp, n);
        m_nPos += n;
        return true;
    }
    const uint8_t* m_pData;
    size_t m_nLength;
    size_t m_nPos = 0;
};

void Put(std::vector<uint8_t>& out, const void* p, size_t n) {
    const size_t nOld = out.size();
    out.resize(nOld + n);
    std::memcpy(out.data() + nOld, p, n);
}

void SetError(MapFiles::Error* pError, MapFiles::Error e) {
    if (pError) *pError = e;
}

// (rt - lb) / tileSize in single precision, truncated; -1 when it is no cell count at all.
int CellCount(float fLow, float fHigh, float fTile) {
    const float f = (fHigh - fLow) / fTile;
    // Tested before the cast, as converting a float outside the int range is undefined. Corners
    // -50 and 50 with tile 0.5 give 200 cells; 4096.9 still passes as 4096, while 4097 is refused.
    if (!std::isfinite(f) || f < 1.f || f >= MapFiles::MAX_CELLS_PER_SIDE + 1.f) return -1;
    return static_cast<int>(f);
}

}  // namespace

std::optional<MapFiles::Mask> MapFiles::ParseMask(const uint8_t* pData, size_t nLength, Error* pError) {
    SetError(pError, Error::None);
    Reader r(pData, nLength);
    int16_t nVersion = 0;
    if (!r.Int16(nVersion)) {
        SetError(pError, Error::TooShort);
        return std::nullopt;
    }
    if (nVersion != MASK_VERSION) {
        SetError(pError, Error::Version);
        return std::nullopt;
    }
    Mask mask;
    if (!r.Float(mask.lbX) || !r.Float(mask.lbY) || !r.Float(mask.rtX) || !r.Float(mask.rtY) || !r.Float(mask.tileSize)) {
        SetError(pError, Error::TooShort);
        return std::nullopt;
    }
    // NaN would slip through ordinary comparisons, so the header values are tested for it before
    // any of them is used.
    for (float f : {mask.lbX, mask.lbY, mask.rtX, mask.rtY, mask.tileSize}) {
        if (!std::isfinite(f)) {
            SetError(pError, Error::BadHeader);
            return std::nullopt;
        }
    }
    if (!(mask.tileSize > 0.f)) {
        SetError(pError, Error::BadHeader);
        return std::nullopt;
    }
    mask.width = CellCount(mask.lbX, mask.rtX, mask.tileSize);
    mask.height = CellCount(mask.lbY, mask.rtY, mask.tileSize);
    if (mask.width < 1 || mask.height < 1) {
        SetError(pError, Error::BadSize);
        return std::nullopt;
    }
    // The side limit keeps this at 4096 * 4096 = 16777216 bytes at most, and the check below comes
    // before anything is allocated.
    const size_t nCells = static_cast<size_t>(mask.width) * static_cast<size_t>(mask.height);
    if (r.Left() < nCells) {
        SetError(pError, Error::TooShort);
        return std::nullopt;
    }
    mask.cells.assign(r.Here(), r.Here() + nCells);
    return mask;
}

std::optional<std::vector<uint8_t>> MapFiles::ParseSDF(const uint8_t* pData, size_t nLength, int nExpectW, int nExpectH,
                                                       Error* pError) {
    SetError(pError, Error::None);
    Reader r(pData, nLength);
    int16_t nIgnored = 0;
    int32_t nW = 0, nH = 0;
    if (!r.Int16(nIgnored) || !r.Int32(nW) || !r.Int32(nH)) {
        SetError(pError, Error::TooShort);
        return std::nullopt;
    }
    // The expected sizes tie the field to its mask: a 200 x 100 mask needs 202 x 102 here. A field
    // made for another grid would shift every column.
    if (nW < 1 || nH < 1 || nW != nExpectW || nH != nExpectH) {
        SetError(pError, Error::BadSize);
        return std::nullopt;
    }
    const size_t nValues = static_cast<size_t>(nW) * static_cast<size_t>(nH);
    if (r.Left() < nValues) {
        SetError(pError, Error::TooShort);
        return std::nullopt;
    }
    return std::vector<uint8_t>(r.Here(), r.Here() + nValues);
}

uint8_t MapFiles::FloatToByte(float fValue) {
    // One cell is worth 63.75 steps: distance 1 stores 63, the diagonal 1.414 stores 90, and 4 or
    // more stores 255.
    const float f = fValue * 0.25f * 255.f;
    if (!(f > 0.f)) return 0;  // also NaN
    if (f >= 255.f) return 255;
    return static_cast<uint8_t>(f);
}

std::vector<uint8_t> MapFiles::ComputeSDF(int nWidth, int nHeight, const std::function<bool(int nIndex)>& fnBlocked) {
    if (nWidth < 1 || nHeight < 1) return {};
    const int nW = nWidth + 2, nH = nHeight + 2;
    std::vector<uint8_t> out(static_cast<size_t>(nW) * static_cast<size_t>(nH), 0);
    // One blocking flag per padded cell first: the window below reads each cell up to 81 times.
    std::vector<uint8_t> blocked(out.size(), 0);
    for (int i = 0; i < nW; ++i) {
        for (int j = 0; j < nH; ++j) {
            const bool bBorder = i == 0 || i == nW - 1 || j == 0 || j == nH - 1;
            // The border test comes first, so fnBlocked is asked only for real cells. With height
            // 2, padded cell (2, 1) becomes index 1 * 2 + 0 = 2.
            blocked[static_cast<size_t>(i) * nH + j] = bBorder || fnBlocked((i - 1) * nHeight + (j - 1));
        }
    }
    for (int x = 0; x < nW; ++x) {
        for (int y = 0; y < nH; ++y) {
            uint8_t& b = out[static_cast<size_t>(x) * nH + y];
            // The last row in y is not named here, but its cells are blocked themselves, so the
            // search finds distance 0 and they store 0 too.
            if (x == 0 || x == nW - 1 || y == 0) {
                b = 0;
                continue;
            }
            int m = 10086;  // beyond every window distance: no blocker near stores 255
            // Four cells each way are enough: a blocker outside the window is at least 5 away, and
            // from 4 on the byte is 255 anyway.
            for (int i = std::max(0, x - 4); i <= std::min(nW - 1, x + 4); ++i) {
                for (int j = std::max(0, y - 4); j <= std::min(nH - 1, y + 4); ++j) {
                    if (!blocked[static_cast<size_t>(i) * nH + j]) continue;
                    // Squared distances stay whole numbers, and one root is taken at the end for
                    // the nearest blocker.
                    const int d2 = (i - x) * (i - x) + (j - y) * (j - y);
                    if (d2 <= m) m = d2;
                }
            }
            b = FloatToByte(std::sqrt(static_cast<float>(m)));
        }
    }
    return out;
}

std::vector<uint8_t> MapFiles::WriteMask(const Mask& mask) {
    std::vector<uint8_t> out;
    out.reserve(MASK_HEADER_SIZE + mask.cells.size());
    const int16_t nVersion = MASK_VERSION;
    Put(out, &nVersion, 2);
    // Width and height are not stored. ParseMask works them out again from these floats, so they
    // must agree with the number of cells.
    for (float f : {mask.lbX, mask.lbY, mask.rtX, mask.rtY, mask.tileSize}) Put(out, &f, 4);
    out.insert(out.end(), mask.cells.begin(), mask.cells.end());
    return out;
}

// nW and nH are the padded sizes, and values must hold nW * nH bytes; neither is checked here.
std::vector<uint8_t> MapFiles::WriteSDF(int nW, int nH, const std::vector<uint8_t>& values) {
    std::vector<uint8_t> out;
    out.reserve(SDF_HEADER_SIZE + values.size());
    const int16_t nZero = 0;
    const int32_t w = nW, h = nH;
    Put(out, &nZero, 2);
    Put(out, &w, 4);
    Put(out, &h, 4);
    out.insert(out.end(), values.begin(), values.end());
    return out;
}

bool MapFiles::ReadMapFile(const std::string& strRelName, std::vector<uint8_t>& bytes) {
    std::string strPath;
    // The name is used as given, so the {0} of a file pattern must be filled in beforehand. When
    // this lookup or the opening fails, bytes keeps its old content.
    if (!VersionManager::Instance().IsResFileExist(strRelName, strPath, false)) return false;
    std::ifstream in(strPath, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Reaching the end of the file is not an error; an empty file gives true with no bytes, and
    // the parsers then answer TooShort.
    return !in.bad();
}

}  // namespace Engine
