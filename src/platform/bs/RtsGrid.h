#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/bs/RtsProtocol.h"

namespace RtsSim {

struct Vec2 {
    float x = 0, y = 0;
};

// The simulation's view of the mask: which cells block a mover, in world units of the server
// frame (x along columns, y along rows). Destroying a cell (wall broken) frees it for good.
// Main thread.
class RtsGrid {
public:
    void Load(RtsProto::MaskGrid grid);
    void Clear();
    bool Empty() const { return m_grid.width == 0; }

    int Width() const { return m_grid.width; }
    int Height() const { return m_grid.height; }
    float TileSize() const { return m_grid.tileSize; }
    float Left() const { return m_grid.lbX; }
    float Bottom() const { return m_grid.lbY; }
    float Right() const { return m_grid.lbX + m_grid.tileSize * static_cast<float>(m_grid.width); }
    float Top() const { return m_grid.lbY + m_grid.tileSize * static_cast<float>(m_grid.height); }

    bool InGrid(int cx, int cy) const { return cx >= 0 && cy >= 0 && cx < m_grid.width && cy < m_grid.height; }
    int Index(int cx, int cy) const { return cx * m_grid.height + cy; }
    // Outside the grid counts as blocked: nothing walks off the map.
    bool Blocked(int cx, int cy) const { return !InGrid(cx, cy) || m_blocked[static_cast<size_t>(Index(cx, cy))] != 0; }
    uint8_t Type(int cx, int cy) const { return InGrid(cx, cy) ? m_grid.cells[static_cast<size_t>(Index(cx, cy))] : 0; }
    // Frees the cell (its wall or gadget is destroyed); false outside the grid.
    bool Destroy(int cx, int cy);

    // Column / row of a world position; far outside (or not a number) reads as the first cell
    // beyond the edge, blocked like any cell off the map, and the cast stays in range.
    int CellX(float x) const { return ToCell(std::floor((x - m_grid.lbX) / m_grid.tileSize), m_grid.width); }
    int CellY(float y) const { return ToCell(std::floor((y - m_grid.lbY) / m_grid.tileSize), m_grid.height); }
    Vec2 CellCentre(int cx, int cy) const;
    Vec2 Clamp(Vec2 p) const;  // onto the map's rectangle; not a number: the first cell's centre
    // True when a circle of radius r at p overlaps a blocked cell or leaves the map.
    bool CircleBlocked(Vec2 p, float r) const;
    // True when a circle of radius r swept from a to b stays clear (sampled at a quarter cell).
    bool SweepClear(Vec2 a, Vec2 b, float r) const;
    // A cell a mover of radius r may stand at the centre of (clearance for the path finder).
    bool Passable(int cx, int cy, float r) const {
        if (Blocked(cx, cy)) return false;
        // A radius under half a cell fits every free cell; a bigger one needs its neighbours free too.
        return r <= m_grid.tileSize * 0.5f || !CircleBlocked(CellCentre(cx, cy), r);
    }

private:
    static int ToCell(float f, int n) {
        if (!(f >= -1.0f)) return -1;
        if (f > static_cast<float>(n)) return n;
        return static_cast<int>(f);
    }

    RtsProto::MaskGrid m_grid;
    std::vector<uint8_t> m_blocked;  // 1 per blocked cell, same index as the mask
};

}  // namespace RtsSim
