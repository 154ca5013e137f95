#pragma once
#include <cstdint>

#include "world/BattleGameMode.h"

// Gem collect (room type 101): two camps count gems; a camp that holds enough for long enough
// wins, and the server starts and cancels that countdown.
class BattleGemCollectGameMode : public BattleGameMode {
public:
    int GetRoomType() const override { return static_cast<int>(RoomType::GEM_COLLECT); }
    void SyncBattleModData(int campAMedal, int campBMedal);
    void StartBattleGemWinTimer(uint32_t camp, uint32_t time);
    void CancelBattleGemWinTimer(uint32_t camp, uint32_t time);

    int CampAMedal = 0;
    int CampBMedal = 0;
};
