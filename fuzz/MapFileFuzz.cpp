// Map files arrive by hot update: no mask or distance-field file may crash the readers or the
// terrain built from them, a parsed mask must describe exactly the cells it holds and write
// back to the same bytes, and a field is accepted only at the mask's padded size.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/engine/Vector3.h"
#include "world/MapFiles.h"
#include "world/Terrain.h"

using Engine::MapFiles;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    if (nSize == 0) return 0;
    const uint8_t nMode = pData[0];
    const uint8_t* pFile = pData + 1;
    const size_t nFile = nSize - 1;
    if (nMode % 2 == 0) {
        MapFiles::Error e = MapFiles::Error::None;
        const auto mask = MapFiles::ParseMask(pFile, nFile, &e);
        if (!mask) return 0;
        if (mask->width < 1 || mask->height < 1 || mask->width > MapFiles::MAX_CELLS_PER_SIDE ||
            mask->height > MapFiles::MAX_CELLS_PER_SIDE || !(mask->tileSize > 0))
            std::abort();
        if (mask->cells.size() != static_cast<size_t>(mask->width) * static_cast<size_t>(mask->height)) std::abort();
        const std::vector<uint8_t> written = MapFiles::WriteMask(*mask);
        if (written.size() > nFile || !std::equal(written.begin(), written.end(), pFile)) std::abort();
        // The terrain on top: the grid, the field built from it, and a few queries.
        if (mask->cells.size() > 16384) return 0;  // keeps each run short; the parser saw it all
        Engine::Terrain terrain(nullptr);
        if (!terrain.LoadMask(pFile, nFile)) std::abort();
        const Platform::Vector3 centre(mask->lbX + mask->width * 0.5f, 0, mask->lbY + mask->height * 0.5f);
        (void)terrain.Sample(centre);
        (void)terrain.GetValidPostionBySDF(centre, Platform::Vector3(1, 0, 0), 0.5f);
        (void)terrain.GetCanDestroyMapUnit(centre, 2.5f);
        terrain.FindMapActorsByLine(centre, Platform::Vector3(0.6f, 0, 0.8f), 10, 2, 2);
        terrain.FindMapActorsBySector(centre, Platform::Vector3(1, 0, 0), 1.0f, 6);
        terrain.OnTeamateActorMove(1, centre, 3);
        terrain.Tick(0.1f);
        return 0;
    }
    // A distance field for a grid whose size the next two bytes give.
    if (nFile < 2) return 0;
    const int w = pFile[0] + 1, h = pFile[1] + 1;
    const auto values = MapFiles::ParseSDF(pFile + 2, nFile - 2, w + 2, h + 2);
    if (values && values->size() != static_cast<size_t>(w + 2) * static_cast<size_t>(h + 2)) std::abort();
    return 0;
}
