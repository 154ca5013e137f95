/*
 * Stores the two camps' medal counts and passes them on with the local player's camp.
 */
#include "world/BattleBountyHunterGameMode.h"

#include "core/Notices.h"

void BattleBountyHunterGameMode::SyncBattleModData(int campAMedal, int campBMedal) {
    CampAMedal = campAMedal;
    CampBMedal = campBMedal;
    Engine::Notices().SyncBattleModData(campAMedal, campBMedal, heroCamp);
}
