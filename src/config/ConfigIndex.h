#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Config {

// Open-addressing hash from an int32 key to a row position. Tables are built once and read
// thousands of times per battle, so lookups are one multiply and usually one probe; no node is
// allocated per row as a node-based map would.
class ConfigIndex {
public:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    void Reserve(size_t nCount);
    void Clear();
    size_t Count() const { return m_nCount; }

    uint32_t Find(int32_t nKey) const {
        if (m_slots.empty()) return kNone;
        for (uint32_t i = Hash(nKey) & m_nMask;; i = (i + 1) & m_nMask) {
            const Slot& s = m_slots[i];
            if (s.nPos == kNone) return kNone;
            if (s.nKey == nKey) return s.nPos;
        }
    }
    // The position already stored under nKey, or kNone after storing nPos under it.
    uint32_t InsertIfAbsent(int32_t nKey, uint32_t nPos);
    // Starts loading the slot nKey hashes to. A parser knows the key a whole row before it files
    // the row; without this the insert waits for a cache miss per row (a quarter of a 10,000-row
    // decode, most of the index's share at a million rows, where the slots are 16 MB).
    void Prefetch(int32_t nKey) const {
        if (!m_slots.empty()) __builtin_prefetch(&m_slots[Hash(nKey) & m_nMask], 1);
    }

private:
    static uint32_t Hash(int32_t nKey) {
        uint32_t h = static_cast<uint32_t>(nKey) * 0x9E3779B1u;
        return h ^ (h >> 16);
    }
    void Grow(size_t nSlots);

    // Key and position side by side: a probe touches one cache line, not two.
    struct Slot {
        int32_t nKey = 0;
        uint32_t nPos = kNone;  // row position, kNone when empty
    };
    std::vector<Slot> m_slots;
    uint32_t m_nMask = 0;
    size_t m_nCount = 0;
};

}  // namespace Config
