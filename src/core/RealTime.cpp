/*
 * Forwards to the platform clock's unscaled readings, narrowing the time since start to float.
 */
#include "core/RealTime.h"

#include "platform/engine/Time.h"

namespace Engine {

float RealTime::time() { return static_cast<float>(Platform::Time::realtimeSinceStartup()); }
float RealTime::deltaTime() { return Platform::Time::unscaledDeltaTime(); }

}  // namespace Engine
