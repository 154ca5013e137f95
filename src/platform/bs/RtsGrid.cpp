/*
 * Keeps one blocked flag per mask cell and answers movement queries against those flags. Load
 * derives the flags from the mask, and Destroy later clears single ones. SweepClear samples a line
 * through CircleBlocked, which turns a circle into a range of cells and tests the blocked squares
 * among them.
 */
#include "platform/bs/RtsGrid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace RtsSim {

void RtsGrid::Load(RtsProto::MaskGrid grid) {
    m_grid = std::move(grid);
    m_blocked.assign(m_grid.cells.size(), 0);
    for (size_t i = 0; i < m_grid.cells.size(); ++i) m_blocked[i] = RtsProto::BlocksMovement(m_grid.cells[i]) ? 1 : 0;
}

void RtsGrid::Clear() {
    m_grid = RtsProto::MaskGrid{};
    // Empty() looks at the width alone, so it is zeroed here whatever a default MaskGrid holds.
    m_grid.width = m_grid.height = 0;
    m_blocked.clear();
}

bool RtsGrid::Destroy(int cx, int cy) {
    if (!InGrid(cx, cy)) return false;
    // Only the flag changes: Type() still returns the mask's old value for this cell.
    m_blocked[static_cast<size_t>(Index(cx, cy))] = 0;
    return true;
}

Vec2 RtsGrid::Clamp(Vec2 p) const {
    // std::clamp would pass a NaN through; an infinity also lands here instead of at an edge.
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return CellCentre(0, 0);
    return {std::clamp(p.x, Left(), Right()), std::clamp(p.y, Bottom(), Top())};
}

Vec2 RtsGrid::CellCentre(int cx, int cy) const {
    return {m_grid.lbX + (static_cast<float>(cx) + 0.5f) * m_grid.tileSize, m_grid.lbY + (static_cast<float>(cy) + 0.5f) * m_grid.tileSize};
}

bool RtsGrid::CircleBlocked(Vec2 p, float r) const {
    if (Empty()) return true;
    const float t = m_grid.tileSize;
    // With tile size 1 and the left edge at 0, p.x 0.3 and r 0.5 give column -1, which counts as
    // blocked.
    const int x0 = CellX(p.x - r), x1 = CellX(p.x + r);
    const int y0 = CellY(p.y - r), y1 = CellY(p.y + r);
    for (int cx = x0; cx <= x1; ++cx) {
        for (int cy = y0; cy <= y1; ++cy) {
            if (!Blocked(cx, cy)) continue;
            // Distance from the centre to the cell's square; touching does not count.
            const float left = m_grid.lbX + static_cast<float>(cx) * t, bottom = m_grid.lbY + static_cast<float>(cy) * t;
            const float dx = std::max({left - p.x, 0.0f, p.x - (left + t)});
            const float dy = std::max({bottom - p.y, 0.0f, p.y - (bottom + t)});
            // Being strict lets a radius of 0.5 stand centred in a free cell of size 1 between
            // walls.
            if (dx * dx + dy * dy < r * r) return true;
        }
    }
    return false;
}

bool RtsGrid::SweepClear(Vec2 a, Vec2 b, float r) const {
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float fLen = std::sqrt(dx * dx + dy * dy);
    if (!std::isfinite(fLen)) return false;
    // Quarter-tile samples. A damaged map's tiny tile size makes the quotient endless or beyond
    // an int; no line inside the grid needs more samples than four per cell it can cross.
    const double fSteps = std::ceil(static_cast<double>(fLen) / (static_cast<double>(m_grid.tileSize) * 0.25));
    const double fMaxSteps = std::min(4.0 * (static_cast<double>(m_grid.width) + static_cast<double>(m_grid.height) + 1.0),
                                      static_cast<double>(std::numeric_limits<int>::max()));
    // At least one step keeps the division below valid when a equals b; length 3 with tile size 1
    // gives 12 steps, 13 samples.
    const int nSteps = std::isnan(fSteps) ? 1 : static_cast<int>(std::clamp(fSteps, 1.0, fMaxSteps));
    for (int i = 0; i <= nSteps; ++i) {
        const float f = static_cast<float>(i) / static_cast<float>(nSteps);
        if (CircleBlocked({a.x + dx * f, a.y + dy * f}, r)) return false;
    }
    return true;
}

}  // namespace RtsSim
