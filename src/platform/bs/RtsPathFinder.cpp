#include "platform/bs/RtsPathFinder.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace RtsSim {

namespace {
constexpr float kDiagonal = 1.41421356f;
// A hair over the true estimate: among equal paths the search prefers the one nearer the goal,
// which spares it expanding every tie in open ground (paths stay within 0.1 % of the shortest).
constexpr float kTieBreak = 1.001f;

float Octile(int dx, int dy) {
    dx = std::abs(dx);
    dy = std::abs(dy);
    return kTieBreak * (static_cast<float>(std::max(dx, dy)) + (kDiagonal - 1.0f) * static_cast<float>(std::min(dx, dy)));
}

struct Greater {  // a type, not a function pointer: the heap's comparisons inline
    template <class T>
    bool operator()(const T& a, const T& b) const { return a.f > b.f; }
};
}  // namespace

bool RtsPathFinder::FindPath(const RtsGrid& grid, Vec2 from, Vec2 to, float radius, std::vector<Vec2>& out) {
    out.clear();
    m_nExpanded = 0;
    if (grid.Empty()) return false;
    const int sx = grid.CellX(from.x), sy = grid.CellY(from.y);
    const int gx = grid.CellX(to.x), gy = grid.CellY(to.y);
    if (!grid.InGrid(sx, sy) || !grid.Passable(gx, gy, radius)) return false;
    const int nHeight = grid.Height();
    const size_t nCells = static_cast<size_t>(grid.Width()) * static_cast<size_t>(nHeight);
    if (m_nodes.size() != nCells) {
        m_nodes.assign(nCells, Node{});
        m_nStamp = 0;
    }
    if (++m_nStamp == 0) {  // wrapped: old stamps could read as current
        for (Node& n : m_nodes) n.stamp = 0;
        m_nStamp = 1;
    }
    auto node = [&](int index) -> Node& {
        Node& n = m_nodes[static_cast<size_t>(index)];
        if (n.stamp != m_nStamp) n = Node{std::numeric_limits<float>::infinity(), -1, m_nStamp, false};
        return n;
    };
    m_open.clear();
    const int nStart = grid.Index(sx, sy), nGoal = grid.Index(gx, gy);
    node(nStart).g = 0;
    m_open.push_back({Octile(gx - sx, gy - sy), nStart});
    static constexpr int kDx[8] = {1, -1, 0, 0, 1, 1, -1, -1};
    static constexpr int kDy[8] = {0, 0, 1, -1, 1, -1, 1, -1};
    bool bFound = false;
    while (!m_open.empty()) {
        std::pop_heap(m_open.begin(), m_open.end(), Greater{});
        const int cur = m_open.back().index;
        m_open.pop_back();
        Node& cn = node(cur);
        if (cn.closed) continue;  // a stale heap entry
        cn.closed = true;
        ++m_nExpanded;
        if (cur == nGoal) {
            bFound = true;
            break;
        }
        const int cx = cur / nHeight, cy = cur % nHeight;
        for (int k = 0; k < 8; ++k) {
            const int nx = cx + kDx[k], ny = cy + kDy[k];
            if (!grid.Passable(nx, ny, radius)) continue;
            // No corner cutting: a diagonal needs both orthogonal neighbours passable.
            if (k >= 4 && (!grid.Passable(cx + kDx[k], cy, radius) || !grid.Passable(cx, cy + kDy[k], radius))) continue;
            const int ni = grid.Index(nx, ny);
            Node& nn = node(ni);
            if (nn.closed) continue;
            const float g = cn.g + (k >= 4 ? kDiagonal : 1.0f);
            if (g < nn.g) {
                nn.g = g;
                nn.parent = cur;
                m_open.push_back({g + Octile(gx - nx, gy - ny), ni});
                std::push_heap(m_open.begin(), m_open.end(), Greater{});
            }
        }
    }
    if (!bFound) return false;
    m_cells.clear();
    for (int i = nGoal; i != -1; i = m_nodes[static_cast<size_t>(i)].parent) m_cells.push_back(i);
    Smooth(grid, from, to, radius, out);
    return true;
}

void RtsPathFinder::Smooth(const RtsGrid& grid, Vec2 from, Vec2 to, float radius, std::vector<Vec2>& out) {
    const int nHeight = grid.Height();
    // Only the turns of the cell path matter: the cells between two turns lie on one straight,
    // clear run. m_cells runs goal first; the start cell stands for the true start, the goal
    // cell for the goal when the mover fits there.
    std::vector<Vec2>& pts = m_points;  // kept: paths are found all through a battle
    pts.clear();
    pts.push_back(from);
    int nPrevDx = 0, nPrevDy = 0;
    for (size_t i = m_cells.size(); i-- > 1;) {
        const int a = m_cells[i], b = m_cells[i - 1];
        const int dx = b / nHeight - a / nHeight, dy = b % nHeight - a % nHeight;
        if (i != m_cells.size() - 1 && (dx != nPrevDx || dy != nPrevDy)) pts.push_back(grid.CellCentre(a / nHeight, a % nHeight));
        nPrevDx = dx;
        nPrevDy = dy;
    }
    const int nGoal = m_cells.front();
    pts.push_back(grid.CircleBlocked(to, radius) ? grid.CellCentre(nGoal / nHeight, nGoal % nHeight) : to);
    // String pulling: from each anchor on to the last turn still in clear sight of it.
    size_t nAnchor = 0;
    while (nAnchor + 1 < pts.size()) {
        size_t nNext = nAnchor + 1;
        while (nNext + 1 < pts.size() && grid.SweepClear(pts[nAnchor], pts[nNext + 1], radius)) ++nNext;
        out.push_back(pts[nNext]);
        nAnchor = nNext;
    }
}

}  // namespace RtsSim
