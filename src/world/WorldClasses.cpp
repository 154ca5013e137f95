/*
 * Enters the game mode classes, from the plain base to the battle variants, into the ClassRegistry
 * of GameModeBase, each under its own class name as text; a static flag lets the first call do the
 * work and turns later ones into no-ops.
 */
#include "world/WorldClasses.h"

#include "world/BattleBountyHunterGameMode.h"
#include "world/BattleDoubleChampionGameMode.h"
#include "world/BattleGameMode.h"
#include "world/BattleGemCollectGameMode.h"
#include "world/BattleSingleChampionGameMode.h"
#include "util/ClassRegistry.h"
#include "world/GameMode.h"
#include "world/LobbyGameMode.h"

namespace Engine {

void RegisterWorldClasses() {
    static bool s_bDone = false;
    if (s_bDone) return;
    // Set before the first Register, so a call nested inside the registration would return at
    // once.
    s_bDone = true;
    ClassRegistry<GameModeBase>::Register<GameModeBase>("GameModeBase");
    ClassRegistry<GameModeBase>::Register<GameMode>("GameMode");
    ClassRegistry<GameModeBase>::Register<LobbyGameMode>("LobbyGameMode");
    ClassRegistry<GameModeBase>::Register<BattleGameMode>("BattleGameMode");
    ClassRegistry<GameModeBase>::Register<BattleBountyHunterGameMode>("BattleBountyHunterGameMode");
    ClassRegistry<GameModeBase>::Register<BattleGemCollectGameMode>("BattleGemCollectGameMode");
    ClassRegistry<GameModeBase>::Register<BattleSingleChampionGameMode>("BattleSingleChampionGameMode");
    ClassRegistry<GameModeBase>::Register<BattleDoubleChampionGameMode>("BattleDoubleChampionGameMode");
}

}  // namespace Engine
