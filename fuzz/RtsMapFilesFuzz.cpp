// The simulation's file readers fed arbitrary bytes: the mask (also loaded as a map and walked
// on) and the fog file. A mask that
// parses must write back to the bytes it was read from, less anything after its cells; the
// same holds for the fog file's 32 bytes. Nothing may crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/bs/BSLog.h"
#include "platform/bs/RtsProtocol.h"
#include "platform/bs/RtsSimulation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_bQuiet = (BS_SET_LOG(nullptr), true);
    (void)s_bQuiet;
    if (auto grid = RtsProto::ParseMask(data, size)) {
        const std::vector<uint8_t> back = RtsProto::WriteMask(*grid);
        if (back.size() > size || !std::equal(back.begin(), back.end(), data)) std::abort();
        // Big grids parse fine but would make every input slow to walk.
        if (grid->cells.size() <= 4096) {
            RtsSim::RtsSimulation sim;
            if (!sim.LoadMap(data, size)) return 0;  // cells too small for a mover
            sim.Spawn(1, grid->lbX + grid->tileSize * 0.5f, grid->lbY + grid->tileSize * 0.5f, 0);
            sim.MoveTo(1, grid->rtX - grid->tileSize * 0.5f, grid->rtY - grid->tileSize * 0.5f);
            sim.Spawn(2, grid->lbX + grid->tileSize * 1.5f, grid->lbY + grid->tileSize * 0.5f, 0);
            sim.GoForward(2, 0.7f, true);
            for (int i = 0; i < 8; ++i) sim.Update(RtsProto::kStepMs);
        }
    }
    if (auto fog = RtsProto::ParseFog(data, size)) {
        const std::vector<uint8_t> back = RtsProto::WriteFog(*fog);
        if (back.size() > size || !std::equal(back.begin(), back.end(), data)) std::abort();
    }
    return 0;
}
