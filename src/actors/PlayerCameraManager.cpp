#include "actors/PlayerCameraManager.h"

#include "actors/PlayerController.h"

namespace Engine {

PlayerCameraManager::PlayerCameraManager(PlayerController* pc) : PCOwner(pc) {}

}  // namespace Engine
