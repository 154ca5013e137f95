/*
 * Runs a fixed list of exporters against a Lua state, then those registered by name. Each goes
 * through RunOne, so a std::exception from one is logged and the next still runs.
 */
#include "ui/LuaExports.h"

#include <exception>
#include <utility>
#include <vector>

#include "util/EngineLogger.h"
#include "platform/lua/LuaState.h"
#include "ui/LuaExportsBuiltin.h"
#include "ui/SDKInterface.h"
#include "ui/UIClient.h"
#include "ui/UIKitLua.h"
#include "ui/UIInterface.h"

namespace Morvane::UI {

namespace {
std::vector<std::pair<std::string, LuaExports::Exporter>>& Added() {
    // Built on first use, so Add also works from another file's static initialiser.
    static std::vector<std::pair<std::string, LuaExports::Exporter>> s_lst;
    return s_lst;
}

void RunOne(const std::string& strName, const LuaExports::Exporter& fn, Platform::Lua::LuaState& state) {
    // An empty exporter is passed over silently; calling it would throw and be logged as a
    // failure.
    if (!fn) return;
    try {
        fn(state);
    } catch (const std::exception& e) {
        Engine::EngineLogger::LogErrorFormat("lua export {0} failed: {1}", strName, e.what());
    }
}
}  // namespace

void LuaExports::ExportAll(Platform::Lua::LuaState& state) {
    // The client's own classes, in dependency order. Add a subsystem's exporter here.
    const std::pair<const char*, Exporter> kBuiltin[] = {
        {"UIKit", &UIKitLua::Export},
        {"UIClient", &UIClient::Export},
        {"LuaManager", &LuaExportsBuiltin::ExportHost},
        {"ConfigRows", &LuaExportsBuiltin::ExportConfigRows},
        {"VersionManager", &LuaExportsBuiltin::ExportVersionManager},
        {"Utils", &LuaExportsBuiltin::ExportUtils},
        {"LocalDataManager", &LuaExportsBuiltin::ExportSettings},
        {"UIInterface", &UIInterface::Export},
        {"SDKInterface", &SDKInterface::Export},
    };
    for (const auto& [szName, fn] : kBuiltin) RunOne(szName, fn, state);
    // The loop walks the live vector, so an exporter must not call Add or Remove while it runs:
    // growing or erasing would invalidate the iteration.
    for (const auto& [strName, fn] : Added()) RunOne(strName, fn, state);
}

void LuaExports::Add(const std::string& strName, Exporter exporter) {
    for (auto& e : Added()) {
        if (e.first == strName) {
            // Replaced in place, so the exporter keeps its position in the running order.
            e.second = std::move(exporter);
            return;
        }
    }
    Added().emplace_back(strName, std::move(exporter));
}

bool LuaExports::Remove(const std::string& strName) {
    auto& lst = Added();
    for (auto it = lst.begin(); it != lst.end(); ++it) {
        if (it->first == strName) {
            // One match is enough because Add keeps names unique, and returning at once avoids
            // using the iterator that erase invalidated.
            lst.erase(it);
            return true;
        }
    }
    return false;
}

}  // namespace Morvane::UI
