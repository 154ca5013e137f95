#pragma once
#include <cstdint>

#include "actors/Actor.h"

namespace Engine {

class Player;

// A battle participant as the client knows it: its network id and its pawn actor. The battle
// connection owns the channels, by id; the world owns the actors. Main thread only.
class ActorChannel {
public:
    explicit ActorChannel(uint32_t uniqueID) : m_nUniqueNetID(uniqueID) {}
    virtual ~ActorChannel() = default;
    ActorChannel(const ActorChannel&) = delete;
    ActorChannel& operator=(const ActorChannel&) = delete;

    virtual void Dispose();  // hands the actor back to its world and forgets it
    // This channel as a Player (or GameAI), or null: the kind without a dynamic_cast, which the
    // world's participant lookups would otherwise make per participant and frame.
    virtual Player* AsPlayer() { return nullptr; }

    uint32_t UniqueNetID() const { return m_nUniqueNetID; }
    Actor* GetActor() const { return m_actor.Get(); }  // null when none, or recycled since
    // The bound actor; the base channel cannot build one (logged, null).
    Actor* Init(uint32_t nTypeID);

protected:
    void BindActor(Actor* pActor) { m_actor = ActorHandle(pActor); }

private:
    uint32_t m_nUniqueNetID;
    ActorHandle m_actor;  // the participant's pawn, checked on use: the pool may hand it to another
};

}  // namespace Engine
