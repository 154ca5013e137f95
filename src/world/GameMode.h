#pragma once
#include "world/GameModeBase.h"
#include "world/MatchState.h"

namespace Engine {

// A game mode with a match: EnteringMap -> WaitingToStart -> InProgress -> WaitingPostMatch,
// with LeavingMap and Aborted. Every change runs exactly one hook for the new state, after the
// state is stored. Main thread only.
class GameMode : public GameModeBase {
public:
    void InitGame() override;
    void StartPlay() override;
    void Tick(float fDeltaSeconds) override;

    virtual bool HasMatchStarted() const;
    virtual bool HasMatchEnded() const;
    virtual void HandleMatchIsWaitingToStart() {}
    virtual void HandleMatchHasStarted() {}
    virtual void HandleMatchHasEnded() {}
    virtual void HandleMatchLeavingMap() {}
    virtual void HandleMatchAborted() {}
    virtual bool ReadyToStartMatch() { return true; }
    virtual bool ReadyToEndMatch() { return false; }

    void StartMatch();
    void EndMatch();
    void AbortMatch();
    void SetMatchState(MatchState newState);
    MatchState GetMatchState() const { return m_matchState; }
    bool IsMatchInProgress() const { return m_matchState == MatchState::InProgress; }
    void RestartGame() {}

private:
    void OnMatchStateSet();

    MatchState m_matchState = MatchState::EnteringMap;
};

}  // namespace Engine
