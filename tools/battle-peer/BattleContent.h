#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace BattlePeerTool {

// What the battle server knows of the content: the rows of the tables the client loads from the
// same package (actors, pets, skills, skill effects, states and the state tips), read once
// through the client's own table loader and kept as plain values, so the fight can read them
// from any thread. Every id the peer sends is taken from here.
class BattleContent {
public:
    struct Skill {
        uint32_t nId = 0;
        int nOptype = 0;        // the client's SkillOpType: 3 (area) moves the caster to its point
        float fRange = 0;       // world units
        float fSize = 0;        // world units: the radius hit around the point of an area skill
        int nDamage = 0;        // what a hit takes off: the row's SkillValue, which the client leaves to the interface
        std::vector<uint32_t> lstStates;  // the states whose tip is this skill: given to those hit
    };
    struct Pet {
        uint32_t nId = 0;
        int nEnergyNum = 0;     // most little-skill charges
        int nEnergySpeed = 0;   // percent of a charge per second
        int nAngryNeed = 0;     // anger the big skill needs
    };

    // Reads the tables under strAssets (the package's assets folder); false with the reason when
    // one is missing or empty.
    bool Load(const std::string& strAssets, std::string* pWhy);

    const Skill* FindSkill(uint32_t nId) const;
    const Pet* FindPet(uint32_t nId) const;
    bool HasActor(uint32_t nFacadeId) const { return m_actors.count(nFacadeId) != 0; }
    bool HasState(uint32_t nId) const { return m_states.count(nId) != 0; }
    // A state whose animation lays its carrier down for good until removed: how a death is shown.
    std::optional<uint32_t> DeathState() const { return m_nDeathState; }
    // A monster type the client can show in both camps (its enemy variant has a row too).
    std::optional<uint32_t> MonsterType() const { return m_nMonsterType; }

private:
    std::map<uint32_t, Skill> m_skills;
    std::map<uint32_t, Pet> m_pets;
    std::map<uint32_t, int> m_actors;  // facade id -> actor type
    std::map<uint32_t, int> m_states;  // state id -> type
    std::optional<uint32_t> m_nDeathState;
    std::optional<uint32_t> m_nMonsterType;
};

}  // namespace BattlePeerTool
