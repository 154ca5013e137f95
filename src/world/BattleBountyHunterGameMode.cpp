#include "world/BattleBountyHunterGameMode.h"

#include "ui/UIHelper.h"

void BattleBountyHunterGameMode::SyncBattleModData(int campAMedal, int campBMedal) {
    CampAMedal = campAMedal;
    CampBMedal = campBMedal;
    Morvane::UI::UIHelper::SyncBattleModData(campAMedal, campBMedal, heroCamp);
}
