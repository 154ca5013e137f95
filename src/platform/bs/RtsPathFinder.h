#pragma once
#include <cstdint>
#include <vector>

#include "platform/bs/RtsGrid.h"

namespace RtsSim {

// A* over the grid's cells: 8-connected, a diagonal step only when both cells beside it are
// passable (no cutting corners), every cell on the path passable for the mover's radius; the
// cell path is then smoothed into as few straight legs as the swept mover allows. Its search
// buffers are kept between calls (stamped per search, never cleared). Main thread.
class RtsPathFinder {
public:
    // Waypoints from the first leg's end to the goal (the start is not included); false when
    // the goal cell is blocked or out of reach. The goal itself ends the path when it is clear.
    bool FindPath(const RtsGrid& grid, Vec2 from, Vec2 to, float radius, std::vector<Vec2>& out);
    int LastExpanded() const { return m_nExpanded; }  // cells closed by the last search

private:
    struct Node {
        float g = 0;
        int parent = -1;
        uint32_t stamp = 0;   // search this node's values belong to
        bool closed = false;
    };
    struct Open {
        float f;
        int index;
    };
    void Smooth(const RtsGrid& grid, Vec2 from, Vec2 to, float radius, std::vector<Vec2>& out);

    std::vector<Node> m_nodes;
    std::vector<Open> m_open;   // binary heap on f
    std::vector<int> m_cells;   // the raw cell path, goal first
    std::vector<Vec2> m_points; // Smooth's turns of the cell path
    uint32_t m_nStamp = 0;
    int m_nExpanded = 0;
};

}  // namespace RtsSim
