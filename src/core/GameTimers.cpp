#include "core/GameTimers.h"

#include "core/GameInstance.h"

namespace Engine {

namespace {
TimerManager* g_pTestTimers = nullptr;
}

TimerManager* GameTimers() {
    if (g_pTestTimers != nullptr) return g_pTestTimers;
    return GameInstance::HasInstance() ? GameInstance::Instance().GetTimerManager() : nullptr;
}

void SetGameTimersForTest(TimerManager* pTimers) { g_pTestTimers = pTimers; }

}  // namespace Engine
