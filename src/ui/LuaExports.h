#pragma once
#include <functional>
#include <string>

namespace Platform::Lua { class LuaState; }

namespace Morvane::UI {

// Every client class and function that the scripts see is registered here, into each new Lua
// state, before any script runs. A subsystem that opens something to Lua adds one exporter:
// either to the built-in list in LuaExports.cpp (linked with the client) or at run time with Add
// before the state is made. Main thread only.
class LuaExports {
public:
    using Exporter = std::function<void(Platform::Lua::LuaState& state)>;

    // Runs every exporter, built-in ones first, then those added, in order. An exporter that
    // throws is logged and skipped, so one faulty export cannot keep the interface from starting.
    static void ExportAll(Platform::Lua::LuaState& state);
    // Adds (or, under the same name, replaces) an exporter run for every later state.
    static void Add(const std::string& strName, Exporter exporter);
    static bool Remove(const std::string& strName);
};

}  // namespace Morvane::UI
