/*
 * Builds one water cell of the map out of four quarter tiles. Init calls SetupWater once per
 * quarter; that reads the two side neighbours and, when both are water, the diagonal one through
 * WaterAt, then spawns the matching asset with its rotation. The handles are kept in actors, which
 * Tile reads, Destroyed uses to take the tiles out of the world, and Dispose merely lets go of.
 */
#include "world/MapMultiActor.h"

#include "world/MaskData.h"
#include "world/World.h"

namespace Engine {

const Platform::Quaternion MapMultiActor::degree_90 = Platform::Quaternion::AngleAxis(90.f, Platform::Vector3::up);
const Platform::Quaternion MapMultiActor::degree_180 = Platform::Quaternion::AngleAxis(180.f, Platform::Vector3::up);
const Platform::Quaternion MapMultiActor::degree_270 = Platform::Quaternion::AngleAxis(-90.f, Platform::Vector3::up);

namespace {
// Water at a neighbour (dx columns, dz rows away), checked by column and row: an index step of
// +-1 at the top or bottom row would otherwise wrap into the next column.
bool WaterAt(const MaskData& grid, int nIndex, int dx, int dz) {
    if (grid.height <= 0) return false;
    // With height 10, index 19 is column 1, row 9. One row further is row 10, which InGrid
    // rejects, while plain index 20 would be column 2, row 0.
    const int x = nIndex / grid.height + dx;
    const int z = nIndex % grid.height + dz;
    if (!grid.InGrid(x, z)) return false;
    return grid.arrData[static_cast<size_t>(x) * grid.height + z].IsWater();
}
}  // namespace

void MapMultiActor::BeginPlay() { Actor::BeginPlay(); }

bool MapMultiActor::Init(const MaskData& grid, int nIndex, const std::vector<std::string>& paths) {
    if (paths.size() < 4) return false;
    // A quarter for which SetupWater returns null does not change the result: true tells only that
    // paths held enough entries.
    actors[0] = ActorHandle(SetupWater(grid, nIndex, paths, 0, Face_NorthWest));
    actors[1] = ActorHandle(SetupWater(grid, nIndex, paths, 1, Face_NorthEast));
    actors[2] = ActorHandle(SetupWater(grid, nIndex, paths, 2, Face_SouthWest));
    actors[3] = ActorHandle(SetupWater(grid, nIndex, paths, 3, Face_SouthEast));
    return true;
}

MapActor* MapMultiActor::SetupWater(const MaskData& grid, int nMapIndex, const std::vector<std::string>& paths, int nQuarter,
                                    Face face) {
    World* pWorld = GetWorld();
    if (pWorld == nullptr || paths.size() < 4) return nullptr;
    // (first, second, diagonal) neighbours and the five (type, rotation) answers of the table:
    // neither, only the first, only the second, both with the diagonal wet, both with it dry.
    struct Rule {
        int dx1, dz1, dx2, dz2;
        WaterType t[5];
        const Platform::Quaternion* r[5];
    };
    static const Platform::Quaternion& I = Platform::Quaternion::identity;
    const Rule kNW{0, 1, -1, 0, {Type_OuterCorner, Type_Middle, Type_Middle, Type_Fill, Type_InnerCorner},
                   {&degree_90, &I, &degree_90, &I, &degree_90}};
    const Rule kNE{0, 1, 1, 0, {Type_OuterCorner, Type_Middle, Type_Middle, Type_Fill, Type_InnerCorner},
                   {&degree_180, &degree_180, &degree_90, &I, &degree_180}};
    const Rule kSW{0, -1, -1, 0, {Type_OuterCorner, Type_Middle, Type_Middle, Type_Fill, Type_InnerCorner},
                   {&I, &I, &degree_270, &I, &I}};
    const Rule kSE{0, -1, 1, 0, {Type_OuterCorner, Type_Middle, Type_Middle, Type_Fill, Type_InnerCorner},
                   {&degree_270, &degree_180, &degree_270, &I, &degree_270}};
    const Rule* pRule = nullptr;
    switch (face) {
        case Face_NorthWest: pRule = &kNW; break;
        case Face_NorthEast: pRule = &kNE; break;
        case Face_SouthWest: pRule = &kSW; break;
        case Face_SouthEast: pRule = &kSE; break;
        default: return nullptr;
    }
    const bool b1 = WaterAt(grid, nMapIndex, pRule->dx1, pRule->dz1);
    const bool b2 = WaterAt(grid, nMapIndex, pRule->dx2, pRule->dz2);
    // The case picks both the tile type and its rotation. For the north-west quarter, water at z +
    // 1 and x - 1 but none at the diagonal (-1, +1) gives 4: an inner corner turned by 90 degrees.
    int nCase = 0;
    if (b1 && b2) {
        nCase = WaterAt(grid, nMapIndex, pRule->dx1 + pRule->dx2, pRule->dz1 + pRule->dz2) ? 3 : 4;
    } else if (b1) {
        nCase = 1;
    } else if (b2) {
        nCase = 2;
    }
    // Quarter 1 gives (0.25, 0, 0.25) and quarter 2 gives (-0.25, 0, -0.25): odd quarters lie
    // towards +x, the first two towards +z.
    const Platform::Vector3 offset((nQuarter % 2) * 0.5f - 0.25f, 0.f, 0.25f - (nQuarter / 2) * 0.5f);
    // The WaterType value is the index into paths, so the order of the assets must match that
    // enum.
    return pWorld->SpawnActor<MapActor>(paths[static_cast<size_t>(pRule->t[nCase])], m_position + offset, *pRule->r[nCase]);
}

MapActor* MapMultiActor::Tile(int nQuarter) const {
    if (nQuarter < 0 || nQuarter >= 4) return nullptr;
    return actors[static_cast<size_t>(nQuarter)].GetAs<MapActor>();
}

void MapMultiActor::Destroyed() {
    // The tiles are actors of their own, so they are destroyed here one by one; each handle is
    // then emptied, which makes a second pass find nothing.
    if (World* pWorld = GetWorld()) {
        for (ActorHandle& h : actors) {
            if (Actor* pTile = h.Get()) pWorld->DestroyActor(pTile);
            h = ActorHandle();
        }
    }
    MapActor::Destroyed();
}

void MapMultiActor::Dispose() {
    for (ActorHandle& h : actors) h = ActorHandle();
    MapActor::Dispose();
}

}  // namespace Engine
