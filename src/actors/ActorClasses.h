#pragma once

namespace Engine {

// Registers the actor classes that are spawned by name (the controllers a channel names, the
// pawn kinds) with ClassRegistry<Actor>. Idempotent; the channels run it before they spawn.
void RegisterActorClasses();

}  // namespace Engine
