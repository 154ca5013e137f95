/*
 * Looks the timer manager up on each call, so a changed override or game instance takes effect at
 * once.
 */
#include "core/GameTimers.h"

#include "core/IGameInstance.h"

namespace Engine {

namespace {
TimerManager* g_pTestTimers = nullptr;
}

TimerManager* GameTimers() {
    if (g_pTestTimers != nullptr) return g_pTestTimers;
    return IGameInstance::Installed() ? IGameInstance::Installed()->GetTimerManager() : nullptr;
}

void SetGameTimersForTest(TimerManager* pTimers) { g_pTestTimers = pTimers; }

}  // namespace Engine
