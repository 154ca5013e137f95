#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace TestSupport {

// Mask file bytes from a picture, for tests of the simulation and the terrain. rows[0] is the
// bottom row (y = 0), each character one cell from x = 0: '.' empty, '#' wall (0x41), '~' water
// (0x51), '"' grass (0x61), 'g' gadget (0x71), '1' a kind-less type (0x01). Every row must be
// as long as the first. The map starts at (lbX, lbY) with cells of tileSize.
std::vector<uint8_t> MaskBytes(const std::vector<std::string>& rows, float lbX = 0, float lbY = 0, float tileSize = 1,
                               int16_t version = 1);
// An open map of w x h cells with a border wall, for benchmarks and big tests.
std::vector<std::string> BorderedRows(int w, int h);

}  // namespace TestSupport
