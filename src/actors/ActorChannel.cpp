/*
 * Hands a channel's actor back to its world on Dispose, and answers Init with the bound actor
 * while its handle still reads one.
 */
#include "actors/ActorChannel.h"

#include "util/EngineLogger.h"
#include "world/World.h"

namespace Engine {

void ActorChannel::Dispose() {
    if (Actor* pActor = m_actor.Get()) {
        if (World* pWorld = pActor->GetWorld()) pWorld->DestroyActor(pActor);
    }
    m_actor = ActorHandle();
}

Actor* ActorChannel::Init(uint32_t nTypeID) {
    if (Actor* pActor = m_actor.Get()) return pActor;
    MLOG_ERROR_FMT("ActorChannel.Init({0}) is not implemented", nTypeID);
    return nullptr;
}

}  // namespace Engine
