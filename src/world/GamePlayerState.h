#pragma once
#include <cstdint>
#include <string>

#include "actors/PlayerState.h"

namespace Engine {

// The state of a human player in battle. Its id, type and skin are the mount's; the rider hero's
// are kept apart. Knows the mount skills' limits from the pet table and the protect total, and
// pushes every attribute change to the interface in the form its key asks for. Lua reads and
// sets all of it. Main thread only.
class GamePlayerState : public PlayerState {
public:
    static constexpr int kAttrAngry = 6;
    static constexpr int kAttrLittleEnergy = 7;
    static constexpr int kAttrLittleNum = 8;
    static constexpr int kAttrBattleMode = 9;
    static constexpr int kAttrProtectAdd = 10;
    static constexpr int kAttrLittleSpeedBonus = 11;  // percent
    static constexpr int kAttrProtectCur = 12;

    // Also copies the pet row of the state's id; without one the four limits read 0.
    void Init(uint32_t inId, uint32_t inType, uint32_t inSkin, uint32_t inCamp, const std::string& inName) override;
    void SetAttribute(int nKey, float fValue) override;  // stores, then notifies
    float GetAttribute(int nKey) const override { return PlayerState::GetAttribute(nKey); }

    void InitHero(uint32_t inId, uint32_t inType, uint32_t inSkin);
    int GetHeroFacadeID() const;
    bool IsLittleSkillCanCast() const;  // charges, rounded half to even, above 0
    bool IsBigSkillCanCast() const;     // anger, rounded half to even, at least the maximum
    float LittleSkillSpeed() const;     // energy speed with the bonus of attribute 11

    uint32_t HeroID = 0;
    uint32_t HeroTypeID = 0;
    uint32_t HeroSkin = 0;
    int LittleSkillNumMax = 0;
    int LittleSkillEnergySpeed = 0;
    int BigSkillAngryMax = 0;
    int BigSkillAngrySpeed = 0;
    float ProtectValue = 0;  // the protect total, shown as the protect maximum

private:
    bool m_bMissingPetLogged = false;  // the missing pet row is reported once per state
};

}  // namespace Engine
