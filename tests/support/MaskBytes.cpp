/*
 * Turns a character picture into mask file bytes: a 22-byte little-endian header, then one type
 * byte per cell.
 */
#include "support/MaskBytes.h"

#include <cstring>

namespace TestSupport {

namespace {
void Put32(std::vector<uint8_t>& out, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    // Writes the lowest byte first whatever the host's byte order: 1.0f, 0x3F800000, becomes 00 00
    // 80 3F.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
uint8_t TypeOf(char c) {
    switch (c) {
        case '#': return 0x41;
        case '~': return 0x51;
        case '"': return 0x61;
        case 'g': return 0x71;
        case '1': return 0x01;
        default: return 0;
    }
}
}  // namespace

std::vector<uint8_t> MaskBytes(const std::vector<std::string>& rows, float lbX, float lbY, float tileSize, int16_t version) {
    const int h = static_cast<int>(rows.size());
    const int w = h > 0 ? static_cast<int>(rows[0].size()) : 0;
    std::vector<uint8_t> out;
    out.push_back(static_cast<uint8_t>(version));
    out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(version) >> 8));
    Put32(out, lbX);
    Put32(out, lbY);
    // The far corner is derived from the picture: 10 columns of size 0.5 starting at 2 end at 7.
    Put32(out, lbX + static_cast<float>(w) * tileSize);
    Put32(out, lbY + static_cast<float>(h) * tileSize);
    Put32(out, tileSize);
    for (int x = 0; x < w; ++x) {      // column by column: index x * height + y
        // With three rows, the cell at x = 2, y = 1 lands at index 2 * 3 + 1 = 7.
        for (int y = 0; y < h; ++y) out.push_back(TypeOf(rows[static_cast<size_t>(y)][static_cast<size_t>(x)]));
    }
    return out;
}

std::vector<std::string> BorderedRows(int w, int h) {
    std::vector<std::string> rows(static_cast<size_t>(h), std::string(static_cast<size_t>(w), '.'));
    // Both sizes must be at least 1, since front() and back() need an element.
    for (int x = 0; x < w; ++x) rows.front()[static_cast<size_t>(x)] = rows.back()[static_cast<size_t>(x)] = '#';
    for (std::string& r : rows) r.front() = r.back() = '#';
    return rows;
}

}  // namespace TestSupport
