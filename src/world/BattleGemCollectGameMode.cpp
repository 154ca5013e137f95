#include "world/BattleGemCollectGameMode.h"

#include "ui/UIHelper.h"

void BattleGemCollectGameMode::SyncBattleModData(int campAMedal, int campBMedal) {
    CampAMedal = campAMedal;
    CampBMedal = campBMedal;
    Morvane::UI::UIHelper::SyncBattleModData(campAMedal, campBMedal, heroCamp);
}

void BattleGemCollectGameMode::StartBattleGemWinTimer(uint32_t camp, uint32_t time) {
    Morvane::UI::UIHelper::StartBattleGemWinTimer(camp, time, heroCamp);
}

void BattleGemCollectGameMode::CancelBattleGemWinTimer(uint32_t camp, uint32_t time) {
    Morvane::UI::UIHelper::CancelBattleGemWinTimer(camp, time, heroCamp);
}
