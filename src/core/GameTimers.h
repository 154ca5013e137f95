#pragma once

namespace Engine {

class TimerManager;

// The game-time timers gameplay arms (effects' lifetimes, the smog's delays): the game
// instance's, or the one a test put in place. Null when neither exists; callers then skip the
// timer and say so.
TimerManager* GameTimers();
void SetGameTimersForTest(TimerManager* pTimers);  // null gives the game instance's back

}  // namespace Engine
