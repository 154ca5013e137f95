/*
 * Keeps a participant's identity and a table of float attributes by key. A key lives either in the
 * inline array or in the map: SetAttribute searches the array, then the map, and adds a new entry
 * only when both miss. Health and MaxHealth read that table through GetAttribute, while the
 * turning speed is read from its own field.
 */
#include "actors/PlayerState.h"

#include "actors/Player.h"
#include "config/ConfigUtils.h"

namespace Engine {

void PlayerState::Init(uint32_t inId, uint32_t inType, uint32_t inSkin, uint32_t inCamp, const std::string& inName) {
    m_strName = inName;
    m_nId = inId;
    m_nTypeId = inType;
    m_nSkin = inSkin;
    m_nCamp = inCamp;
    // The owner has to be set before Init for this fallback; without one an empty name stays
    // empty.
    if (m_strName.empty() && m_pOwner != nullptr) m_strName = std::to_string(m_pOwner->UniqueNetID());
}

void PlayerState::SetAttribute(int nKey, float fValue) {
    if (nKey == kAttrRotSpeed) m_fRotSpeed = fValue;
    for (size_t i = 0; i < m_nAttributes; ++i) {
        if (m_arrAttribute[i].nKey == nKey) {
            m_arrAttribute[i].fValue = fValue;
            return;
        }
    }
    if (auto it = m_mapAttribute.find(nKey); it != m_mapAttribute.end()) {
        it->second = fValue;
    } else if (m_nAttributes < kInlineAttributes) {
        m_arrAttribute[m_nAttributes++] = Attribute{nKey, fValue};
    } else {
        m_mapAttribute.emplace(nKey, fValue);
    }
}

float PlayerState::GetAttribute(int nKey) const {
    // Before the key is first set this gives the field's initial 1000, not the 0 of other unset
    // keys.
    if (nKey == kAttrRotSpeed) return m_fRotSpeed;
    for (size_t i = 0; i < m_nAttributes; ++i) {
        if (m_arrAttribute[i].nKey == nKey) return m_arrAttribute[i].fValue;
    }
    if (m_mapAttribute.empty()) return 0.f;
    auto it = m_mapAttribute.find(nKey);
    return it == m_mapAttribute.end() ? 0.f : it->second;
}

// Casting a float out of int's range is undefined; a health beyond it (a corrupt attribute)
// reads as the nearest representable value instead.
static int TruncToInt(float f) {
    if (!(f == f)) return 0;  // NaN
    // As a float this limit rounds up to 2147483648, hence >=; the next lower float, 2147483520,
    // still fits an int.
    if (f >= 2147483647.f) return 2147483647;
    if (f <= -2147483648.f) return -2147483647 - 1;
    return static_cast<int>(f);
}

int PlayerState::Health() const { return TruncToInt(GetAttribute(kAttrHealth)); }

int PlayerState::MaxHealth() const { return TruncToInt(GetAttribute(kAttrMaxHealth)); }

int PlayerState::GetFacadeID() const {
    if (m_nSkin != 0) return ConfigUtils::GetActorFacadeID(m_nTypeId, m_nSkin);
    return static_cast<int>(m_nTypeId);
}

}  // namespace Engine
