#pragma once

#include <cstdint>
#include <string>

namespace Engine {

// Named high-resolution stopwatches for diagnostics, kept for the process. Any thread.
struct StopwatchMgr {
    static void BegineStopwatch(const std::string& strName);  // (re)starts from zero
    // Elapsed milliseconds, and stops it; logs "Cost Time:{0} Milliseconds". 0 for a name never begun.
    static int64_t EndStopwatch(const std::string& strName);
};

}  // namespace Engine
