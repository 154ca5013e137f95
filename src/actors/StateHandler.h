#pragma once
#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "actors/Actor.h"
#include "platform/engine/Quaternion.h"
#include "platform/engine/Vector3.h"
#include "resources/SoundEffect.h"
#include "util/FName.h"

namespace Engine {

class Controller;

// One timed state on a participant, keyed by the server's instance id.
struct StateInfo {
    uint32_t key = 0;       // the server's instance id
    uint32_t cfgId = 0;     // the state row
    uint32_t creator = 0;   // net id of the participant that caused it
    int type = 0;           // the row's Type, copied when the state starts
    float timeEnd = 0;      // unscaled seconds after which it expires
    Util::FName anim;       // the animator parameter the state set, or empty
    ActorHandle fx;         // the state's effect, or null (also once it ended by itself)
    bool bLoopSound = false;  // sound loops and the state must stop it
    SoundEffectHandle sound;
};

// A participant's timed states with their expiry times, on the unscaled clock. Owned by its
// controller, which ticks it from its slow tick. Starts and ends the pawn's animation and
// reactions for each state. Main thread only.
class StateHandler {
public:
    // The room of a fight's usual states is made with the controller, while the battle is built,
    // so that a participant's first state mid-battle allocates nothing.
    explicit StateHandler(Controller* pOwner) : m_pOwner(pOwner) {
        m_lstStates.reserve(kUsualStates);
        effectTargets.reserve(1);
    }
    static constexpr size_t kUsualStates = 8;

    // A listed key only gets its new end time; a new key is appended and started.
    void Add(uint32_t nId, uint32_t nIdState, uint32_t nCreator, float fTimeLeft, const Platform::Vector3& pos,
             const Platform::Quaternion& rot);
    void Remove(uint32_t nId);       // ends and removes the first state with that key
    void Tick(float fDeltaSeconds);  // ends the states whose time is over, last listed first
    bool IsEmpty() const { return m_lstStates.empty(); }
    size_t Count() const { return m_lstStates.size(); }
    void Reset();                    // ends every state with its pawn reactions, then empties
    void Dispose();                  // ends effects and looping sounds only, then drops the list
    // Ends effects and looping sounds only and empties the list, which stays: a pooled
    // controller's states belong to the life that made them, not to the next participant.
    void Clear();
    static float GetTimeNow();       // the unscaled clock of every expiry time
    const StateInfo* Find(uint32_t nId) const;

private:
    void AddState(StateInfo& info, float fTimeLeft, Platform::Vector3 pos, const Platform::Quaternion& rot);
    void RemoveState(StateInfo& info);
    static void EndState(StateInfo& info);  // the effect and the looping sound

    // A listed end time may lower the mark, never raise it: a mark below every end time only
    // costs one walk, which sets it again.
    void NoteEnd(float fTimeEnd) { m_fEarliestEnd = std::min(m_fEarliestEnd, fTimeEnd); }
    // Tells the owner when its slow tick next has work here (after every change of the list or
    // the mark): the owner then leaves this object unread until then.
    void PublishDue() const;

    Controller* m_pOwner;                                   // owns us
    // No listed state ends before this: a Tick before it has nothing to do and leaves the list
    // unread (every participant's handler is ticked every frame).
    float m_fEarliestEnd = std::numeric_limits<float>::infinity();
    std::vector<StateInfo> m_lstStates;                     // arrival order; room made on first add
    std::vector<Actor*> effectTargets;                      // scratch: the creator's pawn of one state effect
};

}  // namespace Engine
