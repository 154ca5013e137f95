#pragma once
#include <memory>

#include "platform/lua/LuaValue.h"

namespace Platform::Lua { class LuaState; class LuaArgs; }

namespace Morvane::UI {

class LuaArrAccess;

// The scripts' side of the shared arrays: the global "lua_safe_pin_bind"(table, accessor) binds
// a table to an accessor object. The accessor class is closed to Lua: only the client makes
// accessor objects (NewAccessObject) and hands them to scripts. Main thread only.
class LuaArrAccessAPI {
public:
    static bool IsLuajit;  // the client's VM is LuaJIT: accessors read LuaJIT tables

    static void Init(bool isJit) { IsLuajit = isJit; }
    static std::shared_ptr<LuaArrAccess> CreateLuaShareAccess();

    // Stores the pin function in the global "lua_safe_pin_bind" and checks, once, with a probe
    // table, that the VM's table layout is the one the accessors read; when it is not, the
    // accessors fall back to the Lua API (lua_rawgeti / lua_rawseti). Returns false when the
    // state is not open.
    static bool RegisterPinFunc(Platform::Lua::LuaState& state);
    static Platform::Lua::LuaValues PinFunction(Platform::Lua::LuaArgs& args);

    // A Lua object of the accessor class sharing the accessor; dead handle when not registered.
    static Platform::Lua::LuaRef NewAccessObject(Platform::Lua::LuaState& state, std::shared_ptr<LuaArrAccess> access);
    static void Export(Platform::Lua::LuaState& state);  // the accessor class, with no name scripts can reach
};

}  // namespace Morvane::UI
