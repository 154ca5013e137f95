#pragma once
// Internal to the binding: what handles, arguments and trampolines share about one open state.
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "platform/lua/LuaState.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace Platform::Lua {

struct StateCore {
    lua_State* L = nullptr;               // null once closed: handles read it before every use
    std::weak_ptr<StateCore> self;        // to hand out handles from a raw pointer
    std::deque<NativeFunction> functions; // deque: upvalues point at elements, which never move
    std::deque<std::function<LuaValues(void*, LuaArgs&)>> methods;
    std::map<std::string, const void*, std::less<>> classes;  // class path -> C++ type tag
    ScriptLoader* pLoader = nullptr;      // owned by the LuaState
    int nCallDepth = 0;                   // protected calls and native calls now running
    unsigned nDeadlineArmed = 0;          // the run deadline's setting this state's hook follows
    int nTracebackRef = LUA_NOREF;        // the calls' error handler in the registry, made at first use
};

struct StateAccess {
    static LuaRef Make(std::shared_ptr<StateCore> core, int nRef) { return LuaRef(std::move(core), nRef); }
    static LuaRef Make(const std::weak_ptr<StateCore>& core, int nRef) { return LuaRef(core.lock(), nRef); }
    static int RefOf(const LuaRef& ref) { return ref.m_nRef; }
    static const StateCore* Core(const LuaRef& ref) { return ref.m_core.get(); }
};

namespace Detail {
StateCore* CoreOf(lua_State* L);                               // from the registry; never null while open
void Push(StateCore& core, lua_State* L, const LuaValue& value);
LuaValue ToValue(StateCore& core, lua_State* L, int nIndex);
// Calls the function below nArgs arguments on top of the stack, protected; pops them all.
CallResult ProtectedCall(StateCore& core, lua_State* L, int nArgs, std::string_view strWhat);
// Pushes the calls' error handler (made at the state's first call, then kept).
void PushErrorHandler(StateCore& core, lua_State* L);
// ProtectedCall for a caller that pushed the handler before the function, so nothing on the stack
// has to move: handler, function, nArgs arguments; pops them all.
CallResult ProtectedCallHandled(StateCore& core, lua_State* L, int nArgs, std::string_view strWhat);
void LogError(const std::string& strText);
const void* BoxMarker();
void* BoxObject(lua_State* L, int nIndex, const void* pTag);  // nullptr: not an object of that type
}  // namespace Detail

}  // namespace Platform::Lua
