/*
 * Drives the match state machine of Engine::GameMode and checks where each operation leads and
 * which hook it fires. A probe subclass notes every hook as name@state, reading the state while
 * the hook runs, so one string shows both the call and that the new state was already in place.
 * Reach brings a fresh probe to a starting state through the mode's own operations, after which
 * the table applies a single operation. The other tests cover the two readiness answers, which
 * StartPlay and Tick consult, and the rule that setting the current state again announces nothing.
 */
#include "world/GameMode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Engine::MatchState;

// Records the hooks with the state they saw.
class ProbeMode : public Engine::GameMode {
public:
    void HandleMatchIsWaitingToStart() override { Note("Waiting"); }
    void HandleMatchHasStarted() override { Note("Started"); }
    void HandleMatchHasEnded() override { Note("Ended"); }
    void HandleMatchLeavingMap() override { Note("Leaving"); }
    void HandleMatchAborted() override { Note("Aborted"); }
    bool ReadyToStartMatch() override { return bReadyToStart; }
    bool ReadyToEndMatch() override { return bReadyToEnd; }
    void Note(const std::string& str) { hooks.push_back(str + "@" + std::to_string(static_cast<int>(GetMatchState()))); }

    // While this is true StartPlay does not rest in WaitingToStart but goes on to InProgress in
    // the same call.
    bool bReadyToStart = true;
    bool bReadyToEnd = false;
    std::vector<std::string> hooks;
};

// Puts a fresh mode into the given state through its own operations.
void Reach(ProbeMode& mode, MatchState state) {
    // Must be off before StartPlay, which would otherwise run on to InProgress and leave no way to
    // stop at WaitingToStart.
    mode.bReadyToStart = false;
    mode.InitGame();
    if (state == MatchState::EnteringMap) return;
    mode.StartPlay();
    if (state == MatchState::WaitingToStart) return;
    if (state == MatchState::Aborted) return mode.AbortMatch();
    // StartMatch does not depend on the readiness answer: the flag is still false here and the
    // match starts all the same.
    mode.StartMatch();
    if (state == MatchState::InProgress) return;
    mode.EndMatch();
    if (state == MatchState::WaitingPostMatch) return;
    mode.SetMatchState(MatchState::LeavingMap);
}

enum class Op { StartMatch, EndMatch, AbortMatch, Tick, StartPlay, InitGame };

TEST(GameMode, TransitionTable) {
    // A null strHook means that the operation must fire no hook at all.
    struct Case { MatchState from; Op op; MatchState to; const char* strHook; };
    const Case kCases[] = {
        {MatchState::EnteringMap, Op::StartMatch, MatchState::InProgress, "Started@2"},
        {MatchState::WaitingToStart, Op::StartMatch, MatchState::InProgress, "Started@2"},
        {MatchState::InProgress, Op::StartMatch, MatchState::InProgress, nullptr},
        {MatchState::WaitingPostMatch, Op::StartMatch, MatchState::WaitingPostMatch, nullptr},
        {MatchState::LeavingMap, Op::StartMatch, MatchState::LeavingMap, nullptr},
        {MatchState::Aborted, Op::StartMatch, MatchState::Aborted, nullptr},
        {MatchState::WaitingToStart, Op::EndMatch, MatchState::WaitingToStart, nullptr},
        {MatchState::InProgress, Op::EndMatch, MatchState::WaitingPostMatch, "Ended@3"},
        {MatchState::LeavingMap, Op::EndMatch, MatchState::LeavingMap, nullptr},
        {MatchState::InProgress, Op::AbortMatch, MatchState::Aborted, "Aborted@5"},
        {MatchState::Aborted, Op::AbortMatch, MatchState::Aborted, nullptr},
        {MatchState::EnteringMap, Op::StartPlay, MatchState::WaitingToStart, "Waiting@1"},
        {MatchState::InProgress, Op::StartPlay, MatchState::InProgress, nullptr},
        {MatchState::InProgress, Op::InitGame, MatchState::EnteringMap, nullptr},
        {MatchState::EnteringMap, Op::InitGame, MatchState::EnteringMap, nullptr},
        {MatchState::WaitingToStart, Op::Tick, MatchState::WaitingToStart, nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message() << "from " << static_cast<int>(c.from) << " op " << static_cast<int>(c.op));
        ProbeMode mode;
        Reach(mode, c.from);
        ASSERT_EQ(mode.GetMatchState(), c.from);
        // Reaching the state fired hooks of its own, for example Waiting@1 and Started@2 on the
        // way to InProgress; only those of the tested operation may count.
        mode.hooks.clear();
        switch (c.op) {
            case Op::StartMatch: mode.StartMatch(); break;
            case Op::EndMatch: mode.EndMatch(); break;
            case Op::AbortMatch: mode.AbortMatch(); break;
            case Op::Tick: mode.Tick(0.016f); break;
            case Op::StartPlay: mode.StartPlay(); break;
            case Op::InitGame: mode.InitGame(); break;
        }
        EXPECT_EQ(mode.GetMatchState(), c.to);
        if (c.strHook) {
            EXPECT_EQ(mode.hooks, (std::vector<std::string>{c.strHook}));
        } else {
            EXPECT_TRUE(mode.hooks.empty());
        }
    }
}

TEST(GameMode, ReadyModeStartsWithinStartPlay) {
    ProbeMode mode;
    mode.InitGame();
    EXPECT_NE(mode.GetGameState<Engine::GameState>(), nullptr);
    mode.StartPlay();
    EXPECT_EQ(mode.hooks, (std::vector<std::string>{"Waiting@1", "Started@2"}));
    EXPECT_TRUE(mode.IsMatchInProgress());
    EXPECT_TRUE(mode.HasMatchStarted());
    EXPECT_FALSE(mode.HasMatchEnded());
}

TEST(GameMode, NotReadyWaitsForTickOnceReady) {
    ProbeMode mode;
    mode.bReadyToStart = false;
    mode.InitGame();
    mode.StartPlay();
    mode.Tick(0.016f);
    EXPECT_EQ(mode.GetMatchState(), MatchState::WaitingToStart);
    // Readiness is asked again on later ticks, so a mode that was not ready during StartPlay still
    // gets started.
    mode.bReadyToStart = true;
    mode.Tick(0.016f);
    EXPECT_EQ(mode.GetMatchState(), MatchState::InProgress);
}

TEST(GameMode, ReadyToEndLeavesProgressOnFirstTick) {
    ProbeMode mode;
    mode.InitGame();
    mode.StartPlay();
    mode.bReadyToEnd = true;
    mode.hooks.clear();
    mode.Tick(0.016f);
    // The mode still answers that it is ready to end, but the match has left InProgress, so the
    // hook must not fire a second time.
    mode.Tick(0.016f);
    EXPECT_EQ(mode.hooks, (std::vector<std::string>{"Ended@3"}));
    EXPECT_TRUE(mode.HasMatchEnded());
}

TEST(GameMode, SetMatchStateAnnouncesOnlyChanges) {
    ProbeMode mode;
    mode.InitGame();
    // InitGame has already left the mode in EnteringMap, so this is a change to the same state.
    mode.SetMatchState(MatchState::EnteringMap);
    EXPECT_TRUE(mode.hooks.empty());
    mode.SetMatchState(MatchState::LeavingMap);
    mode.SetMatchState(MatchState::LeavingMap);
    EXPECT_EQ(mode.hooks, (std::vector<std::string>{"Leaving@4"}));
    EXPECT_TRUE(mode.HasMatchEnded());
    mode.AbortMatch();
    // Aborted is 5, beyond WaitingPostMatch at 3 and LeavingMap at 4, which both count as ended; a
    // plain "later than InProgress" comparison would therefore get this case wrong.
    EXPECT_FALSE(mode.HasMatchEnded()) << "an aborted match has not ended";
}

}  // namespace
