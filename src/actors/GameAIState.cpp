/*
 * Stores an attribute through the base class, and for either health key then sends a notice
 * carrying both current health values, with id 0 when there is no owner.
 */
#include "actors/GameAIState.h"

#include "actors/Player.h"
#include "core/Notices.h"

namespace Engine {

void GameAIState::SetAttribute(int nKey, float fValue) {
    PlayerState::SetAttribute(nKey, fValue);
    if (nKey != kAttrMaxHealth && nKey != kAttrHealth) return;
    const uint32_t nId = GetOwner() ? GetOwner()->UniqueNetID() : 0;
    Engine::Notices().PlayerAttributeSyncWithHP(nId, GetAttribute(kAttrHealth), GetAttribute(kAttrMaxHealth));
}

}  // namespace Engine
