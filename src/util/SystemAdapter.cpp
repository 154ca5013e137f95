/*
 * Passes fixed device settings to the engine and keeps no state itself, so the last call wins.
 */
#include "util/SystemAdapter.h"

#include "platform/engine/Application.h"

namespace Util {

void SystemAdapter::InitSystemInfo() {
    Platform::Application::SetTargetFrameRate(S_FRAMERATE_NORMAL);
    Platform::Application::SetAsyncUploadTimeSlice(S_ASYNCUPLOADTIMESLICE_NORMAL);
    Platform::Application::SetAsyncUploadBufferSize(S_ASYNCUPLOADBUFFERSIZE_NORMAL);
    Platform::Application::SetSleepTimeout(SLEEP_NEVER);
}

// Calls are not counted: a single false undoes several earlier true calls.
void SystemAdapter::EnableHighLoadingMode(bool bEnable) {
    Platform::Application::SetAsyncUploadTimeSlice(bEnable ? S_ASYNCUPLOADTIMESLICE_HIGH : S_ASYNCUPLOADTIMESLICE_NORMAL);
}

// Only sleep is restored; frame rate and upload settings stay as last set.
void SystemAdapter::DisposeSystemInfo() { Platform::Application::SetSleepTimeout(SLEEP_SYSTEM_SETTING); }

}  // namespace Util
