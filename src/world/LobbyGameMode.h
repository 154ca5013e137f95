#pragma once
#include "world/GameModeBase.h"

// The game mode of the lobby world: no match; at the start of play it shows the lobby when the
// lobby connection survived the switch and is up, else closes that connection and shows login.
class LobbyGameMode : public Engine::GameModeBase {
public:
    void StartPlay() override;
};
