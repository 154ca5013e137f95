/*
 * Counts running calls down and triggers the left-world cleanup at zero.
 */
#include "core/IGameInstance.h"

namespace Engine {

void IGameInstance::LeaveCall() noexcept {
    if (--s_nRunningCalls == 0 && s_pInstalled != nullptr) s_pInstalled->FinishLeftWorlds();
}

}  // namespace Engine
