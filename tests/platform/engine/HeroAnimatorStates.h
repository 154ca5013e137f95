#pragma once
#include <vector>

#include "platform/engine/Animator.h"

namespace EngineTest {

// A hero's three states: "idle"; "cast" on the trigger "cast", one second long, with the event
// "half" at fHalfTime; "stun" on the trigger "stun", left on "stopStun".
inline std::vector<Platform::AnimatorState> HeroAnimatorStates(float fHalfTime) {
    Platform::AnimatorState idle;
    idle.strName = "idle";
    Platform::AnimatorState cast;
    cast.strName = "cast";
    cast.strTrigger = "cast";
    cast.fLength = 1.0f;
    Platform::AnimationEvent atHalf;
    atHalf.functionName = "half";
    atHalf.time = fHalfTime;
    cast.lstEvents = {atHalf};
    Platform::AnimatorState stun;
    stun.strName = "stun";
    stun.strTrigger = "stun";
    stun.strExitTrigger = "stopStun";
    return {idle, cast, stun};
}

}  // namespace EngineTest
