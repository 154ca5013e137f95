/*
 * Holds a player's skill limits, taken from the pet config at Init, and turns attribute changes
 * into interface notices. SetAttribute is the centre: it passes the value to the base, then picks
 * the notice by key, combining related attributes and the limits. Health, shield and unlisted keys
 * are reported for every player, skill values only for the local one.
 */
#include "world/GamePlayerState.h"

#include "actors/Player.h"
#include "actors/PlayerController.h"
#include "actors/PlayerPawn.h"
#include "config/ConfigDataGroup.h"
#include "config/ConfigPetInfo.h"
#include "config/ConfigUtils.h"
#include "util/EngineLogger.h"
#include "platform/engine/Mathf.h"
#include "core/Notices.h"

namespace Engine {


void GamePlayerState::Init(uint32_t inId, uint32_t inType, uint32_t inSkin, uint32_t inCamp, const std::string& inName) {
    PlayerState::Init(inId, inType, inSkin, inCamp, inName);
    // The row is looked up by the ID the base Init has just set, so the base call must come first.
    auto pRow = ConfigDataGroup<Config::ConfigPetInfoUnit>::Instance()->Get(static_cast<int>(ID()));
    if (!pRow) {
        // A reused state must not keep the previous pet's limits.
        LittleSkillNumMax = 0;
        LittleSkillEnergySpeed = 0;
        BigSkillAngryMax = 0;
        BigSkillAngrySpeed = 0;
        // Logged once per state object, even if Init runs again with another missing row.
        if (!m_bMissingPetLogged) {
            m_bMissingPetLogged = true;
            MLOG_ERROR_FMT("GamePlayerState.Init: no ConfigPetInfo row {0}", ID());
        }
        return;
    }
    LittleSkillNumMax = pRow->EnergyNum;
    LittleSkillEnergySpeed = pRow->EnergySpeed;
    BigSkillAngryMax = pRow->AngryNeedNum;
    BigSkillAngrySpeed = pRow->AngrySpeed;
}

void GamePlayerState::InitHero(uint32_t inId, uint32_t inType, uint32_t inSkin) {
    HeroID = inId;
    HeroTypeID = inType;
    HeroSkin = inSkin;
}

int GamePlayerState::GetHeroFacadeID() const {
    // Skin 0 means no skin lookup: the hero type itself serves as the facade ID.
    if (HeroSkin == 0) return static_cast<int>(HeroTypeID);
    return ConfigUtils::GetActorFacadeID(HeroTypeID, HeroSkin);
}

bool GamePlayerState::IsLittleSkillCanCast() const {
    // Rounded, not cut off, so a stored 0.9 still counts as one charge.
    return Platform::Mathf::RoundToInt(GetAttribute(kAttrLittleNum)) > 0;
}

bool GamePlayerState::IsBigSkillCanCast() const {
    return Platform::Mathf::RoundToInt(GetAttribute(kAttrAngry)) >= BigSkillAngryMax;
}

float GamePlayerState::LittleSkillSpeed() const {
    // The bonus is in percent: a base speed of 200 with a bonus of 25 gives 250.
    return static_cast<float>(LittleSkillEnergySpeed) * (1.f + GetAttribute(kAttrLittleSpeedBonus) * 0.01f);
}

void GamePlayerState::SetAttribute(int nKey, float fValue) {
    // Goes first, because the cases below read attributes back and must see the new value.
    PlayerState::SetAttribute(nKey, fValue);
    Player* pOwner = GetOwner();
    // A state without an owner reports ID 0 and is never treated as local.
    const uint32_t nId = pOwner ? pOwner->UniqueNetID() : 0;
    const bool bLocal = pOwner != nullptr && pOwner->IsLocalPlayer();
    switch (nKey) {
        // Either key sends both values, so the health bar gets a matching pair.
        case kAttrMaxHealth:
        case kAttrHealth:
            Engine::Notices().PlayerAttributeSyncWithHP(nId, GetAttribute(kAttrHealth), GetAttribute(kAttrMaxHealth));
            break;
        case kAttrAngry:
            if (bLocal) Engine::Notices().PlayerAttributeSyncWithBigAngry(nId, fValue, BigSkillAngryMax, BigSkillAngrySpeed);
            if (pOwner != nullptr) {
                if (PlayerController* pController = pOwner->GetPlayerController()) {
                    // Done for any owner that has a pawn, not just the local player.
                    if (PlayerPawn* pPawn = pController->GetPlayerPawn()) pPawn->CheckSkillFootIndicator();
                }
            }
            break;
        case kAttrLittleEnergy:
            break;  // sent with the charges
        // This notice carries the energy too, so new energy has to be set before the charge count
        // to go out with it.
        case kAttrLittleNum:
            if (bLocal)
                Engine::Notices().PlayerAttributeSyncWithLitteEnergy(nId, static_cast<int32_t>(GetAttribute(kAttrLittleNum)),
                                                             GetAttribute(kAttrLittleEnergy), LittleSkillNumMax,
                                                             LittleSkillSpeed());
            break;
        case kAttrProtectAdd:
            // The value is an increment: adds of 100 and 50 make a total of 150, which is sent
            // beside the current shield.
            ProtectValue += fValue;
            Engine::Notices().PlayerAttributeSyncWithProtect(nId, GetAttribute(kAttrProtectCur), ProtectValue);
            break;
        case kAttrLittleSpeedBonus:
            if (bLocal) Engine::Notices().PlayerAttributeSyncWithLitteEnergySpeed(nId, LittleSkillSpeed());
            break;
        case kAttrProtectCur:
            // A used-up shield clears the total, so the next add starts from 0 and not on top of
            // the old sum.
            if (GetAttribute(kAttrProtectCur) <= 0) ProtectValue = 0;
            Engine::Notices().PlayerAttributeSyncWithProtect(nId, GetAttribute(kAttrProtectCur), ProtectValue);
            break;
        default:
            Engine::Notices().PlayerAttributeSync(nId, nKey, fValue);
            break;
    }
}

}  // namespace Engine
