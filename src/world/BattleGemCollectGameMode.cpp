/*
 * Passes the server's gem counts and countdown calls to the interface, adding the local player's
 * camp. The counts are also stored here; the countdown is not, so no time runs in this class.
 */
#include "world/BattleGemCollectGameMode.h"

#include "core/Notices.h"
#include "core/RunReport.h"

void BattleGemCollectGameMode::SyncBattleModData(int campAMedal, int campBMedal) {
    CampAMedal = campAMedal;
    CampBMedal = campBMedal;
    Engine::Notices().SyncBattleModData(campAMedal, campBMedal, heroCamp);
}

void BattleGemCollectGameMode::StartBattleGemWinTimer(uint32_t camp, uint32_t time) {
    Engine::Notices().StartBattleGemWinTimer(camp, time, heroCamp);
}

void BattleGemCollectGameMode::CancelBattleGemWinTimer(uint32_t camp, uint32_t time) {
    Engine::RunReport::Instance().Count("gem countdown cancelled");
    Engine::Notices().CancelBattleGemWinTimer(camp, time, heroCamp);
}
