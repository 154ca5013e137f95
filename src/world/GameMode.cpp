/*
 * A small state machine for the match. StartPlay and Tick move it forward when the Ready functions
 * agree, and StartMatch, EndMatch and AbortMatch move it on request. All of them go through
 * SetMatchState, which stores the state and runs its hook.
 */
#include "world/GameMode.h"

namespace Engine {

void GameMode::InitGame() {
    GameModeBase::InitGame();
    SetMatchState(MatchState::EnteringMap);
}

void GameMode::StartPlay() {
    if (m_matchState == MatchState::EnteringMap) SetMatchState(MatchState::WaitingToStart);
    // A mode that is ready at once passes from EnteringMap to InProgress within this one call; one
    // that is not waits for Tick or an outside StartMatch.
    if (m_matchState == MatchState::WaitingToStart && ReadyToStartMatch()) StartMatch();
}

void GameMode::Tick(float /*fDeltaSeconds*/) {
    if (m_matchState == MatchState::WaitingToStart && ReadyToStartMatch()) StartMatch();
    // Read the state again: the start above (or a hook it ran) may have moved it.
    if (m_matchState == MatchState::InProgress && ReadyToEndMatch()) SetMatchState(MatchState::WaitingPostMatch);
}

bool GameMode::HasMatchStarted() const {
    // Aborted counts as started, so StartMatch cannot bring an aborted match back.
    return m_matchState != MatchState::EnteringMap && m_matchState != MatchState::WaitingToStart;
}

bool GameMode::HasMatchEnded() const {
    return m_matchState == MatchState::WaitingPostMatch || m_matchState == MatchState::LeavingMap;
}

void GameMode::StartMatch() {
    if (!HasMatchStarted() && m_matchState != MatchState::InProgress) SetMatchState(MatchState::InProgress);
}

void GameMode::EndMatch() {
    if (m_matchState == MatchState::InProgress) SetMatchState(MatchState::WaitingPostMatch);
}

void GameMode::AbortMatch() {
    if (m_matchState != MatchState::Aborted) SetMatchState(MatchState::Aborted);
}

void GameMode::SetMatchState(MatchState newState) {
    // Setting the same state again runs no hook. The first InitGame meets this case, as the state
    // begins as EnteringMap.
    if (newState == m_matchState) return;
    m_matchState = newState;
    OnMatchStateSet();
}

void GameMode::OnMatchStateSet() {
    switch (m_matchState) {
        case MatchState::EnteringMap: break;
        case MatchState::WaitingToStart: HandleMatchIsWaitingToStart(); break;
        case MatchState::InProgress: HandleMatchHasStarted(); break;
        case MatchState::WaitingPostMatch: HandleMatchHasEnded(); break;
        case MatchState::LeavingMap: HandleMatchLeavingMap(); break;
        case MatchState::Aborted: HandleMatchAborted(); break;
    }
}

}  // namespace Engine
