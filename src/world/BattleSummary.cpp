#include "world/BattleSummary.h"

#include "actors/PlayerState.h"
#include "platform/engine/Time.h"
#include "util/Formatter.h"
#include "world/World.h"

namespace Engine {

namespace {
constexpr int kAttrHealth = 2;
}

void BattleSummary::OnBattleBegin(const World& /*world*/) {
    m_bBegun = true;
    m_bStarted = false;
    m_bEnded = false;
    m_nKills = m_nDeaths = m_nSkillsCast = 0;
    m_nDamageDealt = 0;
    m_fEnd = 0;
    m_fBegin = Platform::Time::time();
}

void BattleSummary::OnLocalCast(uint32_t /*nSkillID*/) {
    if (m_bBegun && !m_bEnded) ++m_nSkillsCast;
}

void BattleSummary::OnDamage(const World& world, uint32_t nVictimID, uint32_t nCauserID, int nDamage) {
    const uint32_t nLocal = world.GetLocalPlayerID();
    if (!m_bBegun || m_bEnded || nLocal == 0 || nCauserID != nLocal || nVictimID == nLocal || nDamage <= 0) return;
    m_nDamageDealt += nDamage;
    // The hit that takes the last of a living victim's health is the kill, in the tutorial as
    // against a server: the kill feed names kills the figures did not see (and a feed line the
    // server sends twice would count twice).
    const PlayerState* pVictim = world.GetPlayerStateByID(nVictimID);
    const float fHealth = pVictim ? pVictim->GetAttribute(kAttrHealth) : 0.0f;
    if (fHealth >= 1.0f && nDamage >= static_cast<int64_t>(fHealth)) ++m_nKills;
}

void BattleSummary::OnDeath(const World& world, uint32_t nVictimID) {
    if (m_bBegun && !m_bEnded && nVictimID != 0 && nVictimID == world.GetLocalPlayerID()) ++m_nDeaths;
}

void BattleSummary::OnBattleEnd(const World& /*world*/) {
    if (!m_bBegun || m_bEnded) return;
    m_bEnded = true;
    m_fEnd = Platform::Time::time();
}

float BattleSummary::Duration(float fNow) const {
    if (!m_bBegun) return 0;
    const float fTo = m_bEnded ? m_fEnd : fNow;
    return fTo > m_fBegin ? fTo - m_fBegin : 0;
}

std::string BattleSummary::Describe(float fNow) const {
    return Util::Format("duration {0:F1} s, kills {1}, deaths {2}, damage dealt {3}, skills cast {4}", Duration(fNow), m_nKills,
                        m_nDeaths, m_nDamageDealt, m_nSkillsCast);
}

}  // namespace Engine
