// Simulation packets fed to the battle simulation as the network thread would hand them in,
// then stepped: the input is a list of chunks (u16 little-endian size, then the bytes). Each
// chunk goes in as it is, and once more with its header mended (length = size, id folded into
// the simulation range) so the body readers see it too. A packet the reader accepts must
// encode back to the very same bytes. Nothing may crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/bs/BSLog.h"
#include "platform/bs/RtsProtocol.h"
#include "platform/bs/RtsSimulation.h"

namespace {

std::vector<uint8_t> MapBytes() {
    RtsProto::MaskGrid g;
    g.rtX = 24;
    g.rtY = 16;
    g.width = 24;
    g.height = 16;
    g.cells.assign(24 * 16, 0);
    for (int x = 0; x < 24; ++x) {
        for (int y = 0; y < 16; ++y) {
            if (x == 0 || y == 0 || x == 23 || y == 15 || (x == 11 && y > 3 && y < 12)) g.cells[static_cast<size_t>(x * 16 + y)] = 0x41;
        }
    }
    return RtsProto::WriteMask(g);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<uint8_t> s_map = MapBytes();
    static const bool s_bQuiet = (BS_SET_LOG(nullptr), true);
    (void)s_bQuiet;
    RtsSim::RtsSimulation sim;
    if (!sim.LoadMap(s_map.data(), s_map.size())) std::abort();
    size_t at = 0;
    int nChunks = 0;
    while (at + 2 <= size && nChunks++ < 64) {
        const size_t n = static_cast<size_t>(data[at] | (data[at + 1] << 8));
        at += 2;
        const size_t take = n < size - at ? n : size - at;
        std::vector<uint8_t> chunk(data + at, data + at + take);
        at += take;
        sim.OnSync(chunk.data(), chunk.size());
        if (chunk.size() >= RtsProto::kHeadSize) {
            chunk[0] = static_cast<uint8_t>(chunk.size());
            chunk[1] = static_cast<uint8_t>(chunk.size() >> 8);
            const uint16_t nId = static_cast<uint16_t>(RtsProto::kIdFirst + (chunk[2] % 10));
            chunk[2] = static_cast<uint8_t>(nId);
            chunk[3] = static_cast<uint8_t>(nId >> 8);
            if (auto packet = RtsProto::Decode(chunk.data(), chunk.size())) {
                if (RtsProto::Encode(*packet) != chunk) std::abort();
            }
            sim.OnSync(chunk.data(), chunk.size());
        }
        if (nChunks % 4 == 0) sim.Update(RtsProto::kStepMs * 1.5f);
    }
    sim.GoForward(7, 1.0f, true);
    sim.Update(RtsProto::kStepMs * 3);
    return 0;
}
