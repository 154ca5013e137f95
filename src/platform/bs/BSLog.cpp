/*
 * Forwards log lines through one atomically swapped callback.
 */
#include "platform/bs/BSLog.h"

#include <atomic>

namespace {
std::atomic<BSLogCallBack> g_pLog{nullptr};
}

void BS_SET_LOG(BSLogCallBack cb) { g_pLog.store(cb, std::memory_order_release); }

void BS_Log(uint32_t type, const char* msg) {
    if (!msg) return;
    // Loaded once, so a concurrent removal cannot null it before the call.
    if (BSLogCallBack cb = g_pLog.load(std::memory_order_acquire)) cb(msg, type);
}
