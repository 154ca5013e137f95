/*
 * Holds the current receiver in one pointer, which null installs reset to the silent object.
 */
#include "core/Notices.h"

namespace Engine {

namespace {
SilentNotices g_silent;
INotices* g_pNotices = &g_silent;  // main thread
}  // namespace

INotices& Notices() { return *g_pNotices; }

void InstallNotices(INotices* pNotices) { g_pNotices = pNotices != nullptr ? pNotices : &g_silent; }

}  // namespace Engine
