#include "actors/ActorClasses.h"

#include "actors/AIController.h"
#include "actors/FxActor.h"
#include "actors/PlayerController.h"
#include "actors/PlayerIndicator.h"
#include "actors/PlayerPawn.h"
#include "actors/Vehicle.h"
#include "world/ClassRegistry.h"

namespace Engine {

void RegisterActorClasses() {
    static bool s_bDone = false;
    if (s_bDone) return;
    s_bDone = true;
    ClassRegistry<Actor>::Register<PlayerController>("PlayerController");
    ClassRegistry<Actor>::Register<AIController>("AIController");
    ClassRegistry<Actor>::Register<PlayerPawn>("PlayerPawn");
    ClassRegistry<Actor>::Register<Vehicle>("Vehicle");
    ClassRegistry<Actor>::Register<FxActor>("FxActor");
    ClassRegistry<Actor>::Register<PlayerIndicator>("PlayerIndicator");
}

}  // namespace Engine
