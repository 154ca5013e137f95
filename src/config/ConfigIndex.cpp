#include "config/ConfigIndex.h"

namespace Config {

void ConfigIndex::Reserve(size_t nCount) {
    // Keep the load at or below one half: probe chains stay short even for clustered ids.
    size_t nSlots = 8;
    while (nSlots < nCount * 2) nSlots <<= 1;
    if (nSlots > m_slots.size()) Grow(nSlots);
}

void ConfigIndex::Clear() {
    m_keys.clear();
    m_slots.clear();
    m_nMask = 0;
    m_nCount = 0;
}

uint32_t ConfigIndex::InsertIfAbsent(int32_t nKey, uint32_t nPos) {
    if ((m_nCount + 1) * 2 > m_slots.size()) Grow(m_slots.empty() ? 8 : m_slots.size() * 2);
    for (uint32_t i = Hash(nKey) & m_nMask;; i = (i + 1) & m_nMask) {
        if (m_slots[i] == kNone) {
            m_slots[i] = nPos;
            m_keys[i] = nKey;
            ++m_nCount;
            return kNone;
        }
        if (m_keys[i] == nKey) return m_slots[i];
    }
}

void ConfigIndex::Grow(size_t nSlots) {
    std::vector<int32_t> oldKeys;
    std::vector<uint32_t> oldSlots;
    oldKeys.swap(m_keys);
    oldSlots.swap(m_slots);
    m_keys.assign(nSlots, 0);
    m_slots.assign(nSlots, kNone);
    m_nMask = static_cast<uint32_t>(nSlots - 1);
    m_nCount = 0;
    for (size_t i = 0; i < oldSlots.size(); ++i)
        if (oldSlots[i] != kNone) InsertIfAbsent(oldKeys[i], oldSlots[i]);
}

}  // namespace Config
