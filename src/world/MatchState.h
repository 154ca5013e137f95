/*
 * Gives the six states of a match fixed integer values.
 */
#pragma once

namespace Engine {

enum class MatchState : int {
    EnteringMap = 0,
    WaitingToStart = 1,
    InProgress = 2,
    WaitingPostMatch = 3,
    LeavingMap = 4,
    Aborted = 5,
};

}  // namespace Engine
