#pragma once
#include <cstdint>
#include <string>

#include "util/TSingleton.h"

namespace Engine {

class World;

// The local player's figures of the latest battle, for the summary the program prints at its
// end: how long the battle world ran, kills, deaths, damage dealt and skills cast. It outlives
// the battle world (the program reports after the switch back to the lobby), so it is a
// process-wide single instance; a new battle world starts it over.
// Fed by one call at each place where the world applies what it counts. Main thread only.
class BattleSummary : public Util::TSingleton<BattleSummary> {
public:
    // -- hooks, in the order a battle meets them --
    void OnBattleBegin(const World& world);  // a battle world begins play
    // The battle itself starts: the server's battle entry is through (or the tutorial is loaded).
    // A world whose server never let it in has no battle to sum up.
    void OnBattleStarted() { m_bStarted = m_bBegun; }
    void OnLocalCast(uint32_t nSkillID);     // the local player's cast was taken by the battle link or the tutorial
    // A hit, before the victim's health takes it (both the server's damage and the tutorial's
    // apply the hit reaction first, then the health).
    void OnDamage(const World& world, uint32_t nVictimID, uint32_t nCauserID, int nDamage);
    void OnDeath(const World& world, uint32_t nVictimID);                        // a participant's pawn dies
    void OnBattleEnd(const World& world);    // the battle world is cleaned up

    // -- readers --
    bool HasBattle() const { return m_bBegun; }
    bool HasStarted() const { return m_bStarted; }
    bool IsOver() const { return m_bEnded; }
    float Duration(float fNow) const;  // seconds of game time; up to fNow while the battle runs
    int Kills() const { return m_nKills; }
    int Deaths() const { return m_nDeaths; }
    int64_t DamageDealt() const { return m_nDamageDealt; }
    int SkillsCast() const { return m_nSkillsCast; }
    // One line: "duration 42.0 s, kills 1, deaths 0, damage dealt 750, skills cast 3".
    std::string Describe(float fNow) const;

private:
    friend class Util::TSingleton<BattleSummary>;
    BattleSummary() = default;

    bool m_bBegun = false;
    bool m_bStarted = false;
    bool m_bEnded = false;
    float m_fBegin = 0;           // game time, seconds
    float m_fEnd = 0;
    int m_nKills = 0;
    int m_nDeaths = 0;
    int64_t m_nDamageDealt = 0;   // positive hits only: a heal is not damage
    int m_nSkillsCast = 0;
};

}  // namespace Engine
