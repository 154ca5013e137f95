#include "config/ConfigIndex.h"

#include <algorithm>

#include "config/ConfigTable.h"

namespace Config {

void ConfigIndex::Reserve(size_t nCount) {
    // Keep the load at or below one half: probe chains stay short even for clustered ids.
    size_t nSlots = 8;
    while (nSlots < nCount * 2) nSlots <<= 1;
    if (nSlots > m_slots.size()) Grow(nSlots);
}

// The slots stay allocated, emptied: a table parsed again fills the same index.
void ConfigIndex::Clear() {
    std::fill(m_slots.begin(), m_slots.end(), Slot{});
    m_nCount = 0;
}

uint32_t ConfigIndex::InsertIfAbsent(int32_t nKey, uint32_t nPos) {
    if ((m_nCount + 1) * 2 > m_slots.size()) Grow(m_slots.empty() ? 8 : m_slots.size() * 2);
    for (uint32_t i = Hash(nKey) & m_nMask;; i = (i + 1) & m_nMask) {
        Slot& s = m_slots[i];
        if (s.nPos == kNone) {
            s = {nKey, nPos};
            ++m_nCount;
            return kNone;
        }
        if (s.nKey == nKey) return s.nPos;
    }
}

void ConfigIndex::Grow(size_t nSlots) {
    std::vector<Slot> oldSlots;
    oldSlots.swap(m_slots);
    // Probed at random, one slot per row: large pages also spare a TLB miss per row.
    m_slots.reserve(nSlots);
    Detail::AdviseLargePages(m_slots.data(), nSlots * sizeof(Slot));
    m_slots.assign(nSlots, Slot{});
    m_nMask = static_cast<uint32_t>(nSlots - 1);
    m_nCount = 0;
    for (const Slot& s : oldSlots)
        if (s.nPos != kNone) InsertIfAbsent(s.nKey, s.nPos);
}

}  // namespace Config
