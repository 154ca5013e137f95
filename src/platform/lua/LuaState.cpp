/*
 * Hosts one Lua state for the program: opens it, binds C++ functions and classes into it, runs
 * scripts and tears it down. StateCore carries what both sides share: the raw state, the loader,
 * the bound functions, the class tags and the call depth; its address sits in the Lua registry so
 * a native call can find it again. Calls from C++ resolve a dotted name, push handler, function
 * and arguments, and go through one protected call that turns results into LuaValues. Calls from
 * Lua enter a trampoline whose upvalues name the C++ target, and RunNative turns exceptions into
 * Lua errors. Open must store the core before libraries, classes or scripts are set up, and
 * closing clears the core's state pointer before lua_close.
 */
#include "platform/lua/LuaState.h"

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <new>

#include "platform/engine/Debug.h"
#include "platform/lua/LuaStateCore.h"
#include "platform/lua/LuaDeadline.h"

extern "C" {
#include <lualib.h>
}

namespace Platform::Lua {

namespace {

const char kCoreKey = 0;  // its address is the registry key of the state's core
// Goes before the class name to form the metatable's registry name, so a class "ui.Button" is
// filed as "Platform.Lua.class:ui.Button". MakeClass, AddMethod, SetIndexer and NewObjectOf must
// build the same string.
const char kClassPrefix[] = "Platform.Lua.class:";
// A metatable field that holds the address of kMarker. BoxObject looks for it before it casts, so
// a userdata made by another library is not read as an ObjectBox.
const char kBoxMarkerKey[] = "__platform_box";
const char kMarker = 0;

// The C++ side of a Lua object: placement-made in the userdata, destroyed by __gc.
struct ObjectBox {
    // Compared by address. The object below is stored without its type, so casting it back is
    // valid only when this tag equals the one the class was registered with.
    const void* pTag;             // the C++ type it holds
    std::shared_ptr<void> object; // shares ownership with the program
};

// Empty pieces are kept: "a..b" gives "a", "", "b", and an empty name gives one empty piece. The
// result therefore has at least one element, which makes parts.back() and parts.size() - 1 valid
// for callers.
std::vector<std::string> SplitDotted(std::string_view strDotted) {
    std::vector<std::string> parts;
    size_t nStart = 0;
    while (true) {
        const size_t nDot = strDotted.find('.', nStart);
        parts.emplace_back(strDotted.substr(nStart, nDot == std::string_view::npos ? std::string_view::npos : nDot - nStart));
        if (nDot == std::string_view::npos) break;
        nStart = nDot + 1;
    }
    return parts;
}

// Refuses "", ".a", "a." and "a..b", each of which has an empty piece once split.
bool ValidDotted(std::string_view strDotted) {
    for (const std::string& s : SplitDotted(strDotted))
        if (s.empty()) return false;
    return true;
}

// Pushes the table at a dotted path, making missing tables on the way (raw access: no
// metamethod runs, so nothing can raise). Pushes nothing and returns false when a segment holds
// something other than a table.
bool PushPathTable(lua_State* L, const std::vector<std::string>& parts, size_t nCount) {
    // With nCount 0 the globals table itself is the result; that is how a name without dots is
    // stored.
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    for (size_t i = 0; i < nCount; ++i) {
        lua_pushlstring(L, parts[i].data(), parts[i].size());
        lua_rawget(L, -2);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            lua_newtable(L);
            lua_pushlstring(L, parts[i].data(), parts[i].size());
            // A second reference to the new table: lua_rawset consumes this one with the key,
            // while the first stays on the stack as the table to go on from. The parent is then at
            // -4, below table, key and value.
            lua_pushvalue(L, -2);
            lua_rawset(L, -4);
        } else if (lua_type(L, -1) != LUA_TTABLE) {
            // Takes off both the wrong value and its parent. Nothing was created by then: after
            // one missing segment the walk continues in fresh empty tables, so this branch is
            // reached only while following tables that already existed.
            lua_pop(L, 2);
            return false;
        }
        // Drops the parent, so exactly one table is on the stack at each step however long the
        // path is.
        lua_remove(L, -2);
    }
    return true;
}

// Protected: walks a dotted name from the globals (metamethods allowed) and returns the value,
// nil as soon as a segment is not indexable.
int LookupDotted(lua_State* L) {
    size_t nLen = 0;
    const char* p = lua_tolstring(L, 1, &nLen);
    // A view into the Lua string in slot 1. It stays valid for the whole walk because that slot is
    // never popped.
    const std::string_view strName(p, nLen);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    size_t nStart = 0;
    while (true) {
        const size_t nDot = strName.find('.', nStart);
        const std::string_view seg = strName.substr(nStart, nDot == std::string_view::npos ? std::string_view::npos : nDot - nStart);
        const int t = lua_type(L, -1);
        // Strings count as not indexable here, although Lua gives them a metatable. For "a.b.c"
        // with a.b a number, the third round stops here and returns nil rather than raising.
        if (t != LUA_TTABLE && t != LUA_TUSERDATA) {
            lua_pushnil(L);
            return 1;
        }
        lua_pushlstring(L, seg.data(), seg.size());
        // May run a script's __index, which can raise; the function must therefore be entered
        // through lua_pcall, as GetGlobal does.
        lua_gettable(L, -2);
        lua_remove(L, -2);
        if (nDot == std::string_view::npos) return 1;
        nStart = nDot + 1;
    }
}

// Message handler for the protected calls. It runs before the stack unwinds, the only moment when
// the failing frames can still be listed. An error object that is neither string nor number, such
// as a table, is replaced by a text naming its type; level 1 leaves the handler itself out of the
// trace.
int Traceback(lua_State* L) {
    const char* szMsg = lua_tostring(L, 1);
    if (!szMsg) {
        lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
        szMsg = lua_tostring(L, -1);
    }
    luaL_traceback(L, L, szMsg, 1);
    return 1;
}

// One pair for the whole process, shared by all states. RunNative tests each for null and calls
// the leave hook after a body that threw as well, so enter and leave stay paired.
LuaState::NativeCallHook g_fnNativeEnter = nullptr;
LuaState::NativeCallHook g_fnNativeLeave = nullptr;

// Shared by functions and methods: runs the C++ body, and turns any exception into a Lua error
// only after every C++ object of the call is gone, so Lua's error never unwinds a C++ frame.
template <class Body> int RunNative(lua_State* L, Body&& body) {
    StateCore* pCore = Detail::CoreOf(L);
    // Stays -1 until the results are on the stack. At the end, -1 means that an error message is
    // the top value instead, and lua_error raises it.
    int nResults = -1;
    {
        LuaValues results;
        bool bFailed = false;
        // Marks the state as busy while C++ code runs for a script, so a Close from inside the
        // body is refused instead of freeing the state under its own caller.
        ++pCore->nCallDepth;
        if (g_fnNativeEnter) g_fnNativeEnter();
        try {
            results = body();
        } catch (const std::exception& e) {
            lua_pushstring(L, e.what());
            bFailed = true;
        } catch (...) {
            lua_pushstring(L, "unknown C++ exception");
            bFailed = true;
        }
        // Before the results are pushed: what the leave hook runs may call into Lua again.
        if (g_fnNativeLeave) g_fnNativeLeave();  // must not throw
        --pCore->nCallDepth;
        if (!bFailed) {
            // Lua does not grow its stack by itself for pushes from C, so room is asked for before
            // a result list of arbitrary length is pushed.
            if (lua_checkstack(L, static_cast<int>(results.size()) + 1)) {
                for (const LuaValue& v : results) Detail::Push(*pCore, L, v);
                nResults = static_cast<int>(results.size());
            } else {
                lua_pushstring(L, "too many results");
            }
        }
    }
    // The block above has ended, so the result list and the caught exception are destroyed before
    // lua_error jumps out without returning here.
    if (nResults >= 0) return nResults;
    return lua_error(L);
}

int NativeTrampoline(lua_State* L) {
    // Works for both ways a function is bound: RegisterFunction passes a light userdata pointing
    // into the core's deque, MakeFunction a full userdata that contains the function.
    // lua_touserdata gives the address for either.
    auto* pFn = static_cast<NativeFunction*>(lua_touserdata(L, lua_upvalueindex(1)));
    const char* szName = lua_tostring(L, lua_upvalueindex(2));
    return RunNative(L, [&] {
        LuaArgs args(L, 1, lua_gettop(L), szName);
        return (*pFn)(args);
    });
}

// Serves methods and also the __newindex setter. Slot 1 is the object and is not counted as an
// argument: obj:f(1, 2) arrives with three slots, and the body sees two arguments starting at slot
// 2.
int MethodTrampoline(lua_State* L) {
    auto* pFn = static_cast<std::function<LuaValues(void*, LuaArgs&)>*>(lua_touserdata(L, lua_upvalueindex(1)));
    const char* szName = lua_tostring(L, lua_upvalueindex(2));
    const void* pTag = lua_touserdata(L, lua_upvalueindex(3));
    return RunNative(L, [&] {
        // Checked before the argument count is used: a call with no arguments at all has no object
        // in slot 1, so it throws here and the count never becomes -1.
        void* pSelf = Detail::BoxObject(L, 1, pTag);
        if (!pSelf)
            throw LuaArgError(std::string("bad self to '") + szName + "' (object of its class expected, got " +
                              luaL_typename(L, 1) + "; call it with ':')");
        LuaArgs args(L, 2, lua_gettop(L) - 1, szName);
        return (*pFn)(pSelf, args);
    });
}

// A Lua-owned C++ function: the userdata holds it, __gc destroys it.
int OwnedFunctionGc(lua_State* L) {
    // Runs the destructor only. The memory is part of the userdata, and Lua frees it.
    if (auto* pFn = static_cast<NativeFunction*>(lua_touserdata(L, 1))) pFn->~NativeFunction();
    return 0;
}

// __index of a class with an indexer: methods first, then the getter (nil without one).
int IndexTrampoline(lua_State* L) {
    lua_pushvalue(L, 2);
    // A raw lookup, so a method hides an indexed value of the same name and the getter is not
    // asked for it.
    lua_rawget(L, lua_upvalueindex(1));
    if (!lua_isnil(L, -1)) return 1;
    // Brings the stack back to object and key. If the nil stayed, the getter would receive two
    // arguments instead of the key alone.
    lua_pop(L, 1);
    auto* pFn = static_cast<std::function<LuaValues(void*, LuaArgs&)>*>(lua_touserdata(L, lua_upvalueindex(2)));
    if (!pFn) {
        lua_pushnil(L);
        return 1;
    }
    const char* szName = lua_tostring(L, lua_upvalueindex(3));
    const void* pTag = lua_touserdata(L, lua_upvalueindex(4));
    return RunNative(L, [&] {
        void* pSelf = Detail::BoxObject(L, 1, pTag);
        if (!pSelf) throw LuaArgError(std::string("bad self to '") + szName + "'");
        LuaArgs args(L, 2, lua_gettop(L) - 1, szName);
        return (*pFn)(pSelf, args);
    });
}

int BoxGc(lua_State* L) {
    // Gives up this box's share of the object; the object itself dies only when no other
    // shared_ptr holds it.
    if (auto* pBox = static_cast<ObjectBox*>(lua_touserdata(L, 1))) pBox->~ObjectBox();
    return 0;
}

// `require`'s searcher: asks the script loader; a miss is a message, as Lua's own searchers give.
int LoaderSearcher(lua_State* L) {
    size_t nNameLen = 0;
    // Raises a Lua error when the name is not a string. It comes before the C++ strings below are
    // made, because that jump would skip their destructors.
    const char* szName = luaL_checklstring(L, 1, &nNameLen);
    StateCore* pCore = Detail::CoreOf(L);
    bool bFound = false;
    {
        std::optional<std::string> bytes;
        try {
            // No loader, an empty answer and an exception all end as a miss. An exception is
            // logged as well, since require itself would only report that the script was not
            // found.
            if (pCore->pLoader) bytes = pCore->pLoader->Load(std::string(szName, nNameLen));
        } catch (const std::exception& e) {
            Detail::LogError(std::string("lua loader fail: ") + szName + ": " + e.what());
        } catch (...) {
            Detail::LogError(std::string("lua loader fail: ") + szName);
        }
        if (bytes) {
            lua_pushlstring(L, bytes->data(), bytes->size());  // Lua owns a copy before bytes goes
            bFound = true;
        }
    }
    if (!bFound) {
        lua_pushfstring(L, "\n\tno script '%s' in the script loader", szName);
        return 1;
    }
    size_t nLen = 0;
    const char* p = lua_tolstring(L, -1, &nLen);
    // The leading "@" makes Lua treat the name as a file name, so errors and tracebacks read like
    // "ui.Tutorial:12:". The script text stays on the stack below it and keeps p valid during the
    // load.
    lua_pushfstring(L, "@%s", szName);
    if (luaL_loadbuffer(L, p, nLen, lua_tostring(L, -1)) != 0)
        return luaL_error(L, "error loading module '%s':\n\t%s", szName, lua_tostring(L, -1));
    // Returns the compiled chunk without running it; require calls it and keeps the module's
    // value.
    return 1;
}

}  // namespace

namespace Detail {

void LogError(const std::string& strText) { Platform::Debug::LogError(strText); }

const void* BoxMarker() { return &kMarker; }

// Works from a coroutine's lua_State too, since all threads of a state share one registry. The
// stack is left as it was.
StateCore* CoreOf(lua_State* L) {
    // Keyed by an address, not a name: every native call asks, and a string key is hashed and
    // interned each time.
    lua_pushlightuserdata(L, const_cast<char*>(&kCoreKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    auto* p = static_cast<StateCore*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return p;
}

void* BoxObject(lua_State* L, int nIndex, const void* pTag) {
    // lua_getmetatable pushes nothing when there is no metatable, so this early return leaves the
    // stack balanced.
    if (lua_type(L, nIndex) != LUA_TUSERDATA || !lua_getmetatable(L, nIndex)) return nullptr;
    lua_getfield(L, -1, kBoxMarkerKey);
    const bool bOurs = lua_touserdata(L, -1) == BoxMarker();
    lua_pop(L, 2);
    if (!bOurs) return nullptr;
    auto* pBox = static_cast<ObjectBox*>(lua_touserdata(L, nIndex));
    // The tags must be identical: an object registered under another tag gives null even if its
    // C++ type is related.
    return pBox->pTag == pTag ? pBox->object.get() : nullptr;
}

// Pushes exactly one value on each path, nil when nothing else fits, so callers can count slots.
// The caller must have made room on the stack.
void Push(StateCore& core, lua_State* L, const LuaValue& value) {
    switch (value.GetKind()) {
        case LuaValue::Kind::Nil: lua_pushnil(L); return;
        case LuaValue::Kind::Bool: lua_pushboolean(L, *value.AsBool() ? 1 : 0); return;
        // Lua numbers are doubles, so integers beyond 2^53 may be rounded: 9007199254740993
        // arrives as 9007199254740992.
        case LuaValue::Kind::Integer: lua_pushnumber(L, static_cast<lua_Number>(*value.AsInt())); return;
        case LuaValue::Kind::Number: lua_pushnumber(L, *value.AsNumber()); return;
        case LuaValue::Kind::String:
        case LuaValue::Kind::Bytes: {
            const std::string_view s = value.Text();
            lua_pushlstring(L, s.data(), s.size());
            return;
        }
        case LuaValue::Kind::Ref: {
            const LuaRef& ref = *value.AsRef();
            // A registry index means something only in the state that issued it; used elsewhere it
            // would fetch an unrelated value. Hence the core is compared before the index is used.
            if (StateAccess::Core(ref) != &core || !ref.IsAlive()) {
                LogError("lua: a handle of a closed or other state passed as nil");
                lua_pushnil(L);
                return;
            }
            lua_rawgeti(L, LUA_REGISTRYINDEX, StateAccess::RefOf(ref));
            return;
        }
    }
    lua_pushnil(L);
}

LuaValue ToValue(StateCore& core, lua_State* L, int nIndex) {
    switch (lua_type(L, nIndex)) {
        case LUA_TNONE:
        case LUA_TNIL: return {};
        case LUA_TBOOLEAN: return LuaValue(lua_toboolean(L, nIndex) != 0);
        case LUA_TNUMBER: {
            const double f = lua_tonumber(L, nIndex);
            // Whole numbers in the range of long long become Integer, so 3.0 gives Integer 3 and
            // 3.5 stays a Number. The lower bound is -2^63, which fits; the upper is exclusive
            // because 2^63 itself would overflow the cast. Infinities and NaN stay Numbers.
            if (std::isfinite(f) && f == std::trunc(f) && f >= -9223372036854775808.0 && f < 9223372036854775808.0)
                return LuaValue(static_cast<long long>(f));
            return LuaValue(f);
        }
        case LUA_TSTRING: {
            size_t nLen = 0;
            const char* p = lua_tolstring(L, nIndex, &nLen);
            return LuaValue(std::string(p, nLen));
        }
        default:
            // luaL_ref pops what it stores, so a copy is pushed for it and the value at nIndex
            // remains in place.
            lua_pushvalue(L, nIndex);
            return LuaValue(StateAccess::Make(core.self, luaL_ref(L, LUA_REGISTRYINDEX)));
    }
}

void PushErrorHandler(StateCore& core, lua_State* L) {
    // One handler for the state, kept: pushing a C function makes a new closure every time, and
    // this runs for every call into the scripts, many times a frame.
    if (core.nTracebackRef == LUA_NOREF) {
        lua_pushcfunction(L, Traceback);
        core.nTracebackRef = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, core.nTracebackRef);
}

CallResult ProtectedCall(StateCore& core, lua_State* L, int nArgs, std::string_view strWhat) {
    // The function's slot. With five values on the stack and two arguments it is 3; after the
    // insert the handler is in 3, the function in 4 and the arguments in 5 and 6, the layout
    // ProtectedCallHandled expects.
    const int nFunc = lua_gettop(L) - nArgs;
    PushErrorHandler(core, L);
    lua_insert(L, nFunc);  // the handler sits below the function
    return ProtectedCallHandled(core, L, nArgs, strWhat);
}

CallResult ProtectedCallHandled(StateCore& core, lua_State* L, int nArgs, std::string_view strWhat) {
    const int nFunc = lua_gettop(L) - nArgs - 1;  // the handler's slot
    ArmDeadline(L, core.nDeadlineArmed);
    // Tested before the depth goes up, so only an outermost call starts the clock. A call made
    // from inside a native function finds a depth above 0 and keeps the earlier start.
    if (core.nCallDepth == 0) NoteCallStart();
    ++core.nCallDepth;
    const int rc = lua_pcall(L, nArgs, LUA_MULTRET, nFunc);
    --core.nCallDepth;
    CallResult result;
    if (rc != 0) {
        // Normally the handler's text with the traceback. It can be null when the error object is
        // not a string, and a std::string must not be built from null.
        const char* szErr = lua_tostring(L, -1);
        result.strError = szErr ? szErr : "(error object is not a string)";
        LogError("lua call " + std::string(strWhat) + " fail: " + result.strError);
    } else {
        result.bOk = true;
        // With LUA_MULTRET the results fill the slots right above the handler, from nFunc + 1 to
        // the top; a call that returns nothing gives an empty range.
        const int nTop = lua_gettop(L);
        for (int i = nFunc + 1; i <= nTop; ++i) result.values.push_back(ToValue(core, L, i));
    }
    // Removes the handler with the results or the error message, so on both paths the stack is as
    // it was before the handler was pushed. The values were converted above and no longer need
    // their slots.
    lua_settop(L, nFunc - 1);
    return result;
}

}  // namespace Detail

LuaState::LuaState() : m_loader(std::make_unique<ScriptLoader>()) {}

LuaState::~LuaState() {
    if (m_core && m_core->L) {
        if (m_core->nCallDepth == 0) Close();
        else CloseRaw();
    }
}

bool LuaState::IsOpen() const { return m_core && m_core->L; }
lua_State* LuaState::RawState() const { return m_core ? m_core->L : nullptr; }

std::unique_ptr<ScriptLoader> LuaState::InitLoader() { return std::make_unique<ScriptLoader>(); }

bool LuaState::Open() {
    if (IsOpen()) {
        Detail::LogError("lua state already open");
        return false;
    }
    // Runs at each Open. A loader given to SetLoader earlier is replaced by what InitLoader
    // returns, and is kept only when that is null.
    if (auto loader = InitLoader()) m_loader = std::move(loader);
    lua_State* L = luaL_newstate();
    if (!L) {
        Detail::LogError("lua state cannot be made");
        return false;
    }
    m_core = std::make_shared<StateCore>();
    m_core->self = m_core;
    m_core->L = L;
    m_core->pLoader = m_loader.get();
    // Stored before anything else is installed, because RunNative and the require searcher read
    // the core through CoreOf without testing it for null.
    lua_pushlightuserdata(L, const_cast<char*>(&kCoreKey));
    lua_pushlightuserdata(L, m_core.get());
    lua_rawset(L, LUA_REGISTRYINDEX);
    OpenLibs();
    // Must follow OpenLibs, which creates the package table this changes, and precede
    // LoadLuaFiles, so that a require in the first script already uses the program's loader.
    InstallRequireSearcher();
    lua_settop(L, 0);
    // Classes come before the scripts, which may use them while they load.
    ExportClasses();
    LoadLuaFiles();
    return true;
}

void LuaState::OpenLibs() {
    luaL_openlibs(m_core->L);
    OpenCJson();
}

bool LuaState::OpenCJson() {
    // One handle for the process: lua-cjson keeps no per-state globals, and unloading it while a
    // closed state's functions might still be referenced by a later one gains nothing.
    using OpenFn = int (*)(lua_State*);
    // Initialised once per process, and a failed search is remembered too: later states do not try
    // the paths again.
    static void* s_pLib = [] {
        // The soname first, so the dynamic loader's own search finds it wherever it is installed.
        const char* kPaths[] = {"liblua5.1-cjson.so.0", "/usr/lib/x86_64-linux-gnu/lua/5.1/cjson.so", "/usr/local/lib/lua/5.1/cjson.so",
                                "/usr/lib/lua/5.1/cjson.so"};
        for (const char* szPath : kPaths)
            if (void* p = dlopen(szPath, RTLD_NOW | RTLD_LOCAL)) return p;
        return static_cast<void*>(nullptr);
    }();
    if (!s_pLib) {
        Detail::LogError("lua: cjson cannot be loaded, the JSON module is missing");
        return false;
    }
    auto pOpen = reinterpret_cast<OpenFn>(dlsym(s_pLib, "luaopen_cjson"));
    auto pOpenSafe = reinterpret_cast<OpenFn>(dlsym(s_pLib, "luaopen_cjson_safe"));
    if (!pOpen || !pOpenSafe) {
        Detail::LogError("lua: cjson has no luaopen_cjson or luaopen_cjson_safe");
        return false;
    }
    lua_State* L = m_core->L;
    // Only registers the two open functions under package.preload; neither runs until a script
    // requires "cjson" or "cjson.safe".
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "preload");
    lua_pushcfunction(L, pOpen);
    lua_setfield(L, -2, "cjson");
    lua_pushcfunction(L, pOpenSafe);
    lua_setfield(L, -2, "cjson.safe");
    lua_pop(L, 2);
    return true;
}

void LuaState::InstallRequireSearcher() {
    // Keep only the preload searcher, then ours: scripts come from what the program registered,
    // never from loose files or native libraries next to the program.
    lua_State* L = m_core->L;
    lua_getglobal(L, "package");
    if (lua_type(L, -1) != LUA_TTABLE) {
        lua_pop(L, 1);
        return;
    }
    lua_getfield(L, -1, "loaders");
    if (lua_type(L, -1) == LUA_TTABLE) {
        lua_newtable(L);
        // Slot 1 of the standard list is the preload searcher. Without it, the cjson entries
        // OpenCJson put in package.preload could not be required.
        lua_rawgeti(L, -2, 1);
        lua_rawseti(L, -2, 1);
        lua_pushcfunction(L, LoaderSearcher);
        lua_rawseti(L, -2, 2);
        lua_setfield(L, -3, "loaders");
    }
    lua_pop(L, 2);
}

void LuaState::SetLoader(std::unique_ptr<ScriptLoader> loader) {
    m_loader = loader ? std::move(loader) : std::make_unique<ScriptLoader>();
    // The core holds a plain pointer, and the assignment above has just destroyed the previous
    // loader, so the pointer must be renewed at once.
    if (m_core) m_core->pLoader = m_loader.get();
}

bool LuaState::Close() {
    if (!IsOpen()) return false;
    if (m_core->nCallDepth > 0) {
        Detail::LogError("lua state cannot close inside a call");
        return false;
    }
    // Called while the state is still fully open. Its result is ignored, so a quit function that
    // raises is logged and does not stop the close.
    if (HasFunction("OnApplicationQuit")) Call("OnApplicationQuit");
    CloseRaw();
    return true;
}

void LuaState::CloseRaw() {
    // Done first, while the state is still open; within a tick this only marks the entries.
    m_looper.Clear();
    lua_State* L = m_core->L;
    // Dead before the close: the finalizers free C++ objects, and a handle such an object holds
    // must neither unreference nor call into a state that is being torn down.
    m_core->L = nullptr;
    m_core->pLoader = nullptr;
    lua_close(L);  // runs __gc of every object box
    // Handles keep the core itself: its C++ functions go now, or one that holds a handle to this
    // core would keep both alive for ever.
    std::deque<NativeFunction> functions;
    std::deque<std::function<LuaValues(void*, LuaArgs&)>> methods;
    functions.swap(m_core->functions);
    methods.swap(m_core->methods);
    m_core.reset();  // handles now see a closed core; a new Open makes a fresh one
    // Destroyed after the reset: what they hold may be the core's last handle.
}

bool LuaState::HasFunction(std::string_view strDotted) {
    if (!IsOpen()) return false;
    // Looks the name up as GetGlobal does, so an __index that raises on the way is logged and
    // counts as no function.
    LuaValue v = GetGlobal(strDotted);
    const LuaRef* pRef = v.AsRef();
    return pRef && pRef->IsFunction();
}

LuaValue LuaState::GetGlobal(std::string_view strDotted) {
    if (!IsOpen()) return {};
    lua_State* L = m_core->L;
    lua_pushcfunction(L, LookupDotted);
    lua_pushlstring(L, strDotted.data(), strDotted.size());
    // A failing __index on the way is not a crash but an absent value.
    ++m_core->nCallDepth;
    const int rc = lua_pcall(L, 1, 1, 0);
    --m_core->nCallDepth;
    if (rc != 0) {
        Detail::LogError("lua lookup " + std::string(strDotted) + " fail: " + (lua_tostring(L, -1) ? lua_tostring(L, -1) : "?"));
        lua_pop(L, 1);
        return {};
    }
    LuaValue v = Detail::ToValue(*m_core, L, -1);
    lua_pop(L, 1);
    return v;
}

bool LuaState::SetGlobal(std::string_view strDotted, const LuaValue& value) {
    if (!IsOpen() || !ValidDotted(strDotted)) return false;
    lua_State* L = m_core->L;
    const auto parts = SplitDotted(strDotted);
    // Everything but the last segment: setting "a.b.c" finds or makes a and a.b, then stores c
    // there. A name without dots goes straight into the globals.
    if (!PushPathTable(L, parts, parts.size() - 1)) {
        Detail::LogError("lua set " + std::string(strDotted) + " fail: a segment is not a table");
        return false;
    }
    lua_pushlstring(L, parts.back().data(), parts.back().size());
    Detail::Push(*m_core, L, value);
    // A raw store, so no __newindex runs. Storing nil removes the key.
    lua_rawset(L, -3);
    lua_pop(L, 1);
    return true;
}

CallResult LuaState::Call(std::string_view strDotted, const LuaValues& args) {
    if (!IsOpen()) {
        Detail::LogError("lua call " + std::string(strDotted) + " dropped: the state is closed");
        return {false, "state closed", {}};
    }
    // This handle keeps the function referenced until the call returns, even if the script
    // replaces the global meanwhile.
    LuaValue fn = GetGlobal(strDotted);
    const LuaRef* pRef = fn.AsRef();
    if (!pRef || !pRef->IsFunction()) {
        Detail::LogError("lua function not exist: " + std::string(strDotted));
        return {false, "function not exist", {}};
    }
    lua_State* L = m_core->L;
    // Room for the arguments, the handler and the function, with two slots to spare. It is asked
    // for before the first push.
    if (!lua_checkstack(L, static_cast<int>(args.size()) + 4)) {
        Detail::LogError("lua call " + std::string(strDotted) + " fail: stack overflow");
        return {false, "stack overflow", {}};
    }
    // Pushed first so that it already lies below the function, which spares the lua_insert that
    // ProtectedCall needs.
    Detail::PushErrorHandler(*m_core, L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, StateAccess::RefOf(*pRef));
    for (const LuaValue& v : args) Detail::Push(*m_core, L, v);
    return Detail::ProtectedCallHandled(*m_core, L, static_cast<int>(args.size()), strDotted);
}

CallResult LuaState::CallTyped(std::string_view strDotted, const LuaValues& args,
                               const std::vector<LuaValue::Kind>& resultKinds) {
    CallResult result = Call(strDotted, args);
    if (!result.bOk) return result;
    using K = LuaValue::Kind;
    for (size_t i = 0; i < resultKinds.size(); ++i) {
        const K want = resultKinds[i];
        // A missing result counts as Nil. Wanting Number and String from a script that returns
        // just 3: Integer 3 passes as a Number, then result #2 fails with Nil. Results beyond the
        // wanted list are not checked and are returned.
        const K got = i < result.values.size() ? result.values[i].GetKind() : K::Nil;
        const bool bMatch = want == got || (want == K::Number && got == K::Integer) ||
                            ((want == K::String || want == K::Bytes) && (got == K::String || got == K::Bytes));
        if (!bMatch) {
            // The script has run by now and its effects remain; a mismatch only turns the result
            // into a failure and drops the values.
            result.bOk = false;
            result.strError = "result #" + std::to_string(i + 1) + " of " + std::string(strDotted) + ": " +
                              LuaValue::KindName(want) + " expected, got " + LuaValue::KindName(got);
            result.values.clear();
            Detail::LogError("lua call " + std::string(strDotted) + " fail: " + result.strError);
            return result;
        }
    }
    return result;
}

CallResult LuaState::DoString(std::string_view strChunk, std::string_view strChunkName) {
    if (!IsOpen()) {
        Detail::LogError("lua chunk dropped: the state is closed");
        return {false, "state closed", {}};
    }
    lua_State* L = m_core->L;
    // Appended, not "=" + string: g++ 12 takes that operator+ for an overlapping copy (-Wrestrict).
    std::string strName = "=";
    strName += strChunkName;
    if (luaL_loadbuffer(L, strChunk.data(), strChunk.size(), strName.c_str()) != 0) {
        // The message is copied before the pop, after which Lua may free the string.
        CallResult result{false, lua_tostring(L, -1) ? lua_tostring(L, -1) : "load fail", {}};
        lua_pop(L, 1);
        Detail::LogError("lua load " + std::string(strChunkName) + " fail: " + result.strError);
        return result;
    }
    return Detail::ProtectedCall(*m_core, L, 0, strChunkName);
}

CallResult LuaState::Require(std::string_view strModule) { return Call("require", {LuaValue(strModule)}); }

void LuaState::SetNativeCallHooks(NativeCallHook fnEnter, NativeCallHook fnLeave) {
    g_fnNativeEnter = fnEnter;
    g_fnNativeLeave = fnLeave;
}

bool LuaState::RegisterFunction(std::string_view strDotted, NativeFunction function) {
    if (!IsOpen() || !ValidDotted(strDotted) || !function) {
        Detail::LogError("lua register " + std::string(strDotted) + " fail");
        return false;
    }
    lua_State* L = m_core->L;
    const auto parts = SplitDotted(strDotted);
    if (!PushPathTable(L, parts, parts.size() - 1)) {
        Detail::LogError("lua register " + std::string(strDotted) + " fail: a segment is not a table");
        return false;
    }
    // The deque does not move its elements on push_back, so pointers handed to earlier closures
    // stay valid. Registering a name again adds another entry, and the former one stays until the
    // state closes, as old closures may still point to it.
    m_core->functions.push_back(std::move(function));
    lua_pushlstring(L, parts.back().data(), parts.back().size());
    lua_pushlightuserdata(L, &m_core->functions.back());
    lua_pushlstring(L, strDotted.data(), strDotted.size());
    lua_pushcclosure(L, NativeTrampoline, 2);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    return true;
}

LuaRef LuaState::MakeFunction(NativeFunction function, std::string_view strName) {
    if (!IsOpen() || !function) return {};
    lua_State* L = m_core->L;
    void* pMem = lua_newuserdata(L, sizeof(NativeFunction));
    // Built before the metatable with __gc is attached, so the finalizer cannot meet memory
    // without a constructed function in it.
    new (pMem) NativeFunction(std::move(function));
    // True only the first time in a state, when the fields must be filled; the metatable is on the
    // stack either way.
    if (luaL_newmetatable(L, "Platform.Lua.ownedfunction")) {
        lua_pushcfunction(L, OwnedFunctionGc);
        lua_setfield(L, -2, "__gc");
        lua_pushliteral(L, "locked");
        lua_setfield(L, -2, "__metatable");
    }
    lua_setmetatable(L, -2);
    lua_pushlstring(L, strName.data(), strName.size());
    lua_pushcclosure(L, NativeTrampoline, 2);  // the closure keeps the userdata alive
    return StateAccess::Make(m_core, luaL_ref(L, LUA_REGISTRYINDEX));
}

bool LuaState::MakeClass(std::string_view strDotted, const void* pTag, bool bGlobal) {
    if (!IsOpen() || !ValidDotted(strDotted)) {
        Detail::LogError("lua class " + std::string(strDotted) + " fail");
        return false;
    }
    if (auto it = m_core->classes.find(strDotted); it != m_core->classes.end()) {
        // Registering the same class with the same tag again succeeds and changes nothing, so its
        // methods are kept.
        if (it->second == pTag) return true;
        Detail::LogError("lua class " + std::string(strDotted) + " fail: registered for another type");
        return false;
    }
    lua_State* L = m_core->L;
    // The global table holds only what scripts reach by the class name, such as statics. Objects
    // get their behaviour from the metatable below, so a class without a global table can still
    // have objects. A bad path fails here, before the class is recorded.
    if (bGlobal) {
        const auto parts = SplitDotted(strDotted);
        if (!PushPathTable(L, parts, parts.size())) {
            Detail::LogError("lua class " + std::string(strDotted) + " fail: a segment is not a table");
            return false;
        }
        lua_pop(L, 1);
    }
    const std::string strKey = kClassPrefix + std::string(strDotted);
    luaL_newmetatable(L, strKey.c_str());
    lua_pushcfunction(L, BoxGc);
    lua_setfield(L, -2, "__gc");
    // This plain table holds the methods. SetIndexer later moves it into a closure, and AddMethod
    // finds it in either place.
    lua_newtable(L);
    lua_setfield(L, -2, "__index");
    lua_pushlightuserdata(L, const_cast<void*>(Detail::BoxMarker()));
    lua_setfield(L, -2, kBoxMarkerKey);
    lua_pushliteral(L, "locked");  // scripts cannot swap the metatable and forge an object
    lua_setfield(L, -2, "__metatable");
    lua_pop(L, 1);
    m_core->classes.emplace(std::string(strDotted), pTag);
    return true;
}

bool LuaState::AddStatic(const std::string& strClass, const std::string& strName, NativeFunction fn) {
    return RegisterFunction(strClass + "." + strName, std::move(fn));
}

bool LuaState::AddMethod(const std::string& strClass, const std::string& strName, ErasedMethod fn) {
    if (!IsOpen() || !fn) return false;
    auto it = m_core->classes.find(strClass);
    if (it == m_core->classes.end()) return false;
    lua_State* L = m_core->L;
    const std::string strKey = kClassPrefix + strClass;
    luaL_getmetatable(L, strKey.c_str());
    lua_getfield(L, -1, "__index");
    if (lua_type(L, -1) != LUA_TTABLE) {
        // The class has an indexer: its methods table is the indexer's first upvalue.
        lua_getupvalue(L, -1, 1);
        lua_remove(L, -2);
    }
    m_core->methods.push_back(std::move(fn));
    lua_pushlightuserdata(L, &m_core->methods.back());
    // With a colon, as scripts call it: class "ui.Button" and method "Click" give
    // "ui.Button:Click" in error messages.
    const std::string strFull = strClass + ":" + strName;
    lua_pushlstring(L, strFull.data(), strFull.size());
    lua_pushlightuserdata(L, const_cast<void*>(it->second));
    lua_pushcclosure(L, MethodTrampoline, 3);
    lua_setfield(L, -2, strName.c_str());
    lua_pop(L, 2);
    return true;
}

bool LuaState::SetIndexer(const std::string& strClass, ErasedMethod get, ErasedMethod set) {
    if (!IsOpen()) return false;
    auto it = m_core->classes.find(strClass);
    if (it == m_core->classes.end()) return false;
    lua_State* L = m_core->L;
    const std::string strKey = kClassPrefix + strClass;
    luaL_getmetatable(L, strKey.c_str());
    lua_getfield(L, -1, "__index");
    if (lua_type(L, -1) != LUA_TTABLE) {
        // Already an indexer: its methods table is its first upvalue.
        lua_getupvalue(L, -1, 1);
        lua_remove(L, -2);
    }
    // __index: methods table, getter, name, tag.
    void* pGet = nullptr;
    // Without a getter the pointer stays null, and IndexTrampoline answers nil for keys that are
    // not methods. Calling this again without one also drops the former getter, while a missing
    // setter leaves an existing __newindex alone.
    if (get) {
        m_core->methods.push_back(std::move(get));
        pGet = &m_core->methods.back();
    }
    lua_pushlightuserdata(L, pGet);
    const std::string strFull = strClass + ".__index";
    lua_pushlstring(L, strFull.data(), strFull.size());
    lua_pushlightuserdata(L, const_cast<void*>(it->second));
    // The methods table already on the stack is taken as the first upvalue with the three values
    // pushed after it, which leaves only the metatable below.
    lua_pushcclosure(L, IndexTrampoline, 4);
    lua_setfield(L, -2, "__index");
    if (set) {
        m_core->methods.push_back(std::move(set));
        lua_pushlightuserdata(L, &m_core->methods.back());
        const std::string strSet = strClass + ".__newindex";
        lua_pushlstring(L, strSet.data(), strSet.size());
        lua_pushlightuserdata(L, const_cast<void*>(it->second));
        // Lua calls __newindex with object, key and value, so the method trampoline fits as it is:
        // the setter sees the key and the value as its two arguments.
        lua_pushcclosure(L, MethodTrampoline, 3);
        lua_setfield(L, -2, "__newindex");
    }
    lua_pop(L, 1);
    return true;
}

LuaRef LuaState::MakeArray(const LuaValues& values) {
    if (!IsOpen()) return {};
    lua_State* L = m_core->L;
    if (!lua_checkstack(L, 4)) return {};
    lua_createtable(L, static_cast<int>(values.size()), 0);
    int i = 1;
    for (const LuaValue& v : values) {
        Detail::Push(*m_core, L, v);
        // Counts from 1, as Lua arrays do. A Nil value leaves a hole at its index, and the later
        // values keep their positions.
        lua_rawseti(L, -2, i++);
    }
    return StateAccess::Make(m_core, luaL_ref(L, LUA_REGISTRYINDEX));
}

LuaRef LuaState::MakeRef(const LuaValue& value) {
    if (!IsOpen() || value.IsNil()) return {};
    lua_State* L = m_core->L;
    if (!lua_checkstack(L, 1)) return {};
    Detail::Push(*m_core, L, value);
    if (lua_isnil(L, -1)) {  // a dead handle passed in
        lua_pop(L, 1);
        return {};
    }
    return StateAccess::Make(m_core, luaL_ref(L, LUA_REGISTRYINDEX));
}

LuaRef LuaState::NewObjectOf(std::string_view strClass, const void* pTag, std::shared_ptr<void> object) {
    if (!IsOpen() || !object) return {};
    auto it = m_core->classes.find(strClass);
    // The tag is compared too, because methods cast the stored pointer to the type registered for
    // the class.
    if (it == m_core->classes.end() || it->second != pTag) {
        Detail::LogError("lua object of " + std::string(strClass) + " fail: class not registered for this type");
        return {};
    }
    lua_State* L = m_core->L;
    // Each call makes a new box, so the same C++ object handed over twice gives two userdata that
    // Lua does not treat as equal.
    void* pMem = lua_newuserdata(L, sizeof(ObjectBox));
    new (pMem) ObjectBox{pTag, std::move(object)};
    // The metatable's registry key, written on the stack: scripts ask for objects every frame.
    char szKey[160];
    // sizeof counts the prefix's terminator, so the sum is the full length of the key with its
    // zero: 20 + 140 = 160 still fits, and a class name of 141 characters takes the allocating
    // branch.
    if (sizeof(kClassPrefix) + strClass.size() <= sizeof(szKey)) {
        std::memcpy(szKey, kClassPrefix, sizeof(kClassPrefix) - 1);
        std::memcpy(szKey + sizeof(kClassPrefix) - 1, strClass.data(), strClass.size());
        szKey[sizeof(kClassPrefix) - 1 + strClass.size()] = '\0';
        luaL_getmetatable(L, szKey);
    } else {
        luaL_getmetatable(L, (kClassPrefix + std::string(strClass)).c_str());
    }
    lua_setmetatable(L, -2);
    return StateAccess::Make(m_core, luaL_ref(L, LUA_REGISTRYINDEX));
}

}  // namespace Platform::Lua
