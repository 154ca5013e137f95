#pragma once
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "util/EngineLogger.h"

namespace Morvane::UI {

// Runs the steps that waited for a preview's load. They are taken out first, so a step that
// queues another one is not run in this pass, and a failing step does not stop the others.
inline void RunLoadSteps(std::vector<std::function<void()>>& steps, const char* owner, const std::string& strName) {
    std::vector<std::function<void()>> lstSteps;
    lstSteps.swap(steps);
    for (auto& step : lstSteps) {
        try {
            step();
        } catch (const std::exception& e) {
            MLOG_ERROR_FMT("{0} {1}: a step after the load failed: {2}", owner, strName, e.what());
        }
    }
}

}  // namespace Morvane::UI
