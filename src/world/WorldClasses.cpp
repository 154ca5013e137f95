#include "world/WorldClasses.h"

#include "world/ClassRegistry.h"
#include "world/GameMode.h"
#include "world/LobbyGameMode.h"

namespace Engine {

void RegisterWorldClasses() {
    static bool s_bDone = false;
    if (s_bDone) return;
    s_bDone = true;
    ClassRegistry<GameModeBase>::Register<GameModeBase>("GameModeBase");
    ClassRegistry<GameModeBase>::Register<GameMode>("GameMode");
    ClassRegistry<GameModeBase>::Register<LobbyGameMode>("LobbyGameMode");
}

}  // namespace Engine
