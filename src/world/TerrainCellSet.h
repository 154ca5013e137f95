#pragma once
#include <algorithm>
#include <cstddef>
#include <vector>

namespace Engine {

// The cells one terrain search found, by index, ascending and each once. An aimed indicator
// searches every frame it is held: the storage is sized once for the whole grid at the map's
// load, so a search never reaches the heap whatever it finds.
class TerrainCellSet {
public:
    using const_iterator = std::vector<int>::const_iterator;

    void Reserve(size_t nCells) { m_lstCells.reserve(nCells); }
    void Clear() { m_lstCells.clear(); }
    // Cells mostly come in ascending order (the line search walks the grid so): those append.
    void Insert(int nIndex) {
        if (m_lstCells.empty() || m_lstCells.back() < nIndex) {
            m_lstCells.push_back(nIndex);
            return;
        }
        const auto it = std::lower_bound(m_lstCells.begin(), m_lstCells.end(), nIndex);
        if (*it != nIndex) m_lstCells.insert(it, nIndex);
    }
    bool Contains(int nIndex) const { return std::binary_search(m_lstCells.begin(), m_lstCells.end(), nIndex); }
    bool empty() const { return m_lstCells.empty(); }
    size_t size() const { return m_lstCells.size(); }
    const_iterator begin() const { return m_lstCells.begin(); }
    const_iterator end() const { return m_lstCells.end(); }
    const std::vector<int>& Cells() const { return m_lstCells; }

private:
    std::vector<int> m_lstCells;
};

}  // namespace Engine
