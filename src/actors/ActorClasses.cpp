/*
 * Fills the actor class registry with the types that can be created from a name, once per process.
 */
#include "actors/ActorClasses.h"

#include "actors/AIController.h"
#include "actors/CurveSkillIndicator.h"
#include "actors/FxActor.h"
#include "actors/LineSkillIndicator.h"
#include "actors/PlayerController.h"
#include "actors/PlayerIndicator.h"
#include "actors/PlayerPawn.h"
#include "actors/SkillFootIndicator.h"
#include "actors/SkillIndicator.h"
#include "actors/SkillIndicatorPath.h"
#include "actors/SkillIndicatorSector.h"
#include "actors/Vehicle.h"
#include "util/ClassRegistry.h"

namespace Engine {

void RegisterActorClasses() {
    // The flag is a plain bool without a lock, so the calls must come from one thread. Later calls
    // return before touching the registry again.
    static bool s_bDone = false;
    if (s_bDone) return;
    s_bDone = true;
    // The string is the lookup key and is not derived from the type: renaming a class leaves its
    // key as it was, and whoever spawns by name must use exactly this spelling.
    ClassRegistry<Actor>::Register<PlayerController>("PlayerController");
    ClassRegistry<Actor>::Register<AIController>("AIController");
    ClassRegistry<Actor>::Register<PlayerPawn>("PlayerPawn");
    ClassRegistry<Actor>::Register<Vehicle>("Vehicle");
    ClassRegistry<Actor>::Register<FxActor>("FxActor");
    ClassRegistry<Actor>::Register<PlayerIndicator>("PlayerIndicator");
    ClassRegistry<Actor>::Register<SkillIndicator>("SkillIndicator");
    ClassRegistry<Actor>::Register<LineSkillIndicator>("LineSkillIndicator");
    ClassRegistry<Actor>::Register<SkillIndicatorSector>("SkillIndicatorSector");
    ClassRegistry<Actor>::Register<CurveSkillIndicator>("CurveSkillIndicator");
    ClassRegistry<Actor>::Register<SkillFootIndicator>("SkillFootIndicator");
    ClassRegistry<Actor>::Register<SkillIndicatorLinePath>("SkillIndicatorLinePath");
    ClassRegistry<Actor>::Register<SkillIndicatorParabolaPath>("SkillIndicatorParabolaPath");
}

}  // namespace Engine
