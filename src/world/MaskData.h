#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "actors/Actor.h"
#include "platform/engine/Vector2.h"

namespace Engine {

class GameActor;
class MapActor;

// One cell of the battle map. The high nibble of the type is the kind: 4 wall, 5 water,
// 6 grass, 7 gadget; the whole byte is the key of the cell's element row.
struct MaskUnit {
    uint8_t type = 0;        // from the mask file; 0 empty
    bool destroyed = false;  // the element was destroyed: the cell blocks nothing any more
    ActorHandle actor;       // the element, or after destruction its remains; null once recycled
    int16_t refCount = 0;    // friendly view rectangles covering this grass cell

    int Kind() const { return type >> 4; }
    bool IsNone() const { return type < 16; }
    bool IsWall() const { return !destroyed && Kind() == 4; }
    bool IsWater() const { return Kind() == 5; }  // water is never destroyed
    bool IsGrass() const { return !destroyed && Kind() == 6; }
    bool IsGadget() const { return !destroyed && Kind() == 7; }
    bool CanDestroy() const { return !destroyed && (Kind() == 4 || Kind() == 6 || Kind() == 7); }
    bool CanMove() const { return type < 16 || destroyed || (Kind() != 4 && Kind() != 5 && Kind() != 7); }
    MapActor* Element() const;

    bool AddRefCount();   // true when a grass cell just became seen
    bool SubRefCount();   // true when a grass cell is no longer seen
    void ResetRefCount() { refCount = 0; }
    bool IncrTrans(float fValue);                  // fading in; true when done
    bool DescTrans(float fValue, float fMinValue);  // fading out; true when done
};

// A unit of safe-area smog: a static 2 x 2 block (index of its cell) or a ring unit (index 0).
struct MaskSmogUnit {
    int index = 0;
    ActorHandle actor;  // the smog's MapEffectActor
};

// The grid: corners in world x / z, cell size and the cells, index = x * height + z.
struct MaskData {
    Platform::Vector2 lbMapPos;  // lbX, lbY
    Platform::Vector2 rtMapPos;  // rtX, rtY
    float tileSize = 1;
    int width = 0;
    int height = 0;
    std::vector<MaskUnit> arrData;
    // Same length; empty where no static smog stands. Held in place: a fill of the map makes no
    // record on the heap.
    std::vector<std::optional<MaskSmogUnit>> arrSmogData;
    std::vector<MaskSmogUnit> lstSmogDataDiffuse;            // the current smog ring
    // 1 where the mask file made the cell grass, the only cells the friendly views count. The
    // views walk these bytes, eight at a time, and read a cell (a cache line of its own) only
    // where its byte is 1. A cell only stops being grass later (destroyed, or cleared to 0),
    // which the cell's own count guard still sees; whatever makes a cell grass must set its
    // byte in both.
    std::vector<uint8_t> arrGrassCells;
    std::vector<uint8_t> arrGrassRows;  // the same bytes by row: index z * width + x
    static constexpr size_t kGrassPadding = 8;  // zero bytes after the cells': a range's last word reads whole

    int Count() const { return static_cast<int>(arrData.size()); }
    bool InGrid(int x, int z) const { return x >= 0 && x < width && z >= 0 && z < height; }
    bool ValidIndex(int nIndex) const { return nIndex >= 0 && nIndex < Count(); }
    void Release() {
        arrData.clear();
        arrSmogData.clear();
        arrGrassCells.clear();
        arrGrassRows.clear();
        lstSmogDataDiffuse.clear();
    }
};

}  // namespace Engine
