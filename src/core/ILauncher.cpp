/*
 * Passes the launcher's quit request straight to the platform application.
 */
#include "core/ILauncher.h"

#include "platform/engine/Application.h"

namespace Engine {

void ILauncher::ApplicationQuit() { Platform::Application::Quit(); }

}  // namespace Engine
