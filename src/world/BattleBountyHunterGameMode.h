#pragma once
#include "world/BattleGameMode.h"

// Bounty hunter (room type 100): two camps count medals; the server counts, we show.
class BattleBountyHunterGameMode : public BattleGameMode {
public:
    int GetRoomType() const override { return static_cast<int>(RoomType::BOUNTY_HUNTER); }
    void SyncBattleModData(int campAMedal, int campBMedal);

    int CampAMedal = 0;
    int CampBMedal = 0;
};
