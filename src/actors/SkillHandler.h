#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace Engine {

class Controller;

// Plays a participant's skills in phases (effects, sounds, camera shakes). Owned by its
// controller. This is the part the controller's life cycle needs; the phases come with skill
// playback. Main thread only.
class SkillHandler {
public:
    explicit SkillHandler(Controller* pOwner) : m_pOwner(pOwner) {}
    // Empties the castable list and ends every playing skill slot (a paused world).
    // TODO: no slot plays before skill playback lands, so there is nothing to end yet.
    void Reset() {
        if (m_pSkills) m_pSkills->clear();
    }
    void Dispose() {}
    Controller* Owner() const { return m_pOwner; }

    // -- the local player's castable skills (slot = index in ascending id order) --
    void AddSkill(uint32_t nSkillID) {  // ids above 80,000,000, once each, kept ascending
        if (!m_pSkills) {
            m_pSkills = std::make_unique<std::vector<uint32_t>>();
            m_pSkills->reserve(3);
        }
        if (nSkillID <= 80000000u || std::find(m_pSkills->begin(), m_pSkills->end(), nSkillID) != m_pSkills->end()) return;
        m_pSkills->push_back(nSkillID);
        std::sort(m_pSkills->begin(), m_pSkills->end());
    }
    int GetSkillID(uint32_t nIndex) const {  // -1 past the end or without a list
        if (!m_pSkills || nIndex >= m_pSkills->size()) return -1;
        return static_cast<int>((*m_pSkills)[nIndex]);
    }
    size_t SkillCount() const { return m_pSkills ? m_pSkills->size() : 0; }

private:
    Controller* m_pOwner;  // owns us
    std::unique_ptr<std::vector<uint32_t>> m_pSkills;  // castable ids, ascending; made on first add
};

}  // namespace Engine
