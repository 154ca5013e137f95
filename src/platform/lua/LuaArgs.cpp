/*
 * Turns the stack slots of one Lua call into C++ values. Argument indexes count from 1 and go
 * through StackIndex to reach the real slot, after a check against m_nCount. Lenient reads such as
 * Get and Bool answer an index outside that range with an empty value, while the checked ones end
 * in Fail, which throws LuaArgError. Reads that must outlive the call take a registry reference
 * through Ref.
 */
#include "platform/lua/LuaArgs.h"

#include <cmath>

#include "platform/lua/LuaStateCore.h"

namespace Platform::Lua {

namespace {
const char* TypeAt(lua_State* L, int nIndex) { return lua_typename(L, lua_type(L, nIndex)); }
}  // namespace

// An index past the count is reported as "no value" without looking at the stack, since no
// argument lies there.
void LuaArgs::Fail(int nIndex, const char* szExpected) const {
    const char* szGot = nIndex > m_nCount ? "no value" : TypeAt(m_L, StackIndex(nIndex));
    throw LuaArgError("bad argument #" + std::to_string(nIndex) + " to '" + m_szFunction + "' (" + szExpected +
                      " expected, got " + szGot + ")");
}

LuaValue LuaArgs::Get(int nIndex) const {
    if (nIndex < 1 || nIndex > m_nCount) return {};
    return Detail::ToValue(*Detail::CoreOf(m_L), m_L, StackIndex(nIndex));
}

// Lua truth, not C++ truth: 0 and "" both read as true.
bool LuaArgs::Bool(int nIndex) const {
    if (nIndex < 1 || nIndex > m_nCount) return false;
    return lua_toboolean(m_L, StackIndex(nIndex)) != 0;
}

int64_t LuaArgs::Int(int nIndex) const {
    // The exact type is compared because lua_isnumber would also accept a string such as "12".
    if (nIndex < 1 || nIndex > m_nCount || lua_type(m_L, StackIndex(nIndex)) != LUA_TNUMBER) Fail(nIndex, "number");
    const double f = lua_tonumber(m_L, StackIndex(nIndex));
    // Converting an out-of-range double is undefined behaviour; a script must not be able to reach it.
    if (!(f > -9223372036854775808.0 && f < 9223372036854775808.0)) Fail(nIndex, "integer in range");
    // NaN fails both comparisons above, so it throws too. Here 2.9 becomes 2 and -2.9 becomes -2.
    return static_cast<int64_t>(f);
}

double LuaArgs::Number(int nIndex) const {
    if (nIndex < 1 || nIndex > m_nCount || lua_type(m_L, StackIndex(nIndex)) != LUA_TNUMBER) Fail(nIndex, "number");
    return lua_tonumber(m_L, StackIndex(nIndex));
}

std::string LuaArgs::String(int nIndex) const { return std::string(StringView(nIndex)); }

std::string_view LuaArgs::StringView(int nIndex) const {
    // This test must precede lua_tolstring, which would turn a number into a string in its stack
    // slot.
    if (nIndex < 1 || nIndex > m_nCount || lua_type(m_L, StackIndex(nIndex)) != LUA_TSTRING) Fail(nIndex, "string");
    size_t nLen = 0;
    const char* p = lua_tolstring(m_L, StackIndex(nIndex), &nLen);
    return std::string_view(p, nLen);
}

bool LuaArgs::IsString(int nIndex) const {
    return nIndex >= 1 && nIndex <= m_nCount && lua_type(m_L, StackIndex(nIndex)) == LUA_TSTRING;
}

LuaRef LuaArgs::Ref(int nIndex) const {
    if (nIndex < 1 || nIndex > m_nCount || lua_isnil(m_L, StackIndex(nIndex))) Fail(nIndex, "value");
    // luaL_ref pops what it stores, so a copy is pushed and the argument stays in place.
    lua_pushvalue(m_L, StackIndex(nIndex));
    return StateAccess::Make(Detail::CoreOf(m_L)->self, luaL_ref(m_L, LUA_REGISTRYINDEX));
}

const void* LuaArgs::RawAddress(int nIndex) const {
    if (nIndex < 1 || nIndex > m_nCount) return nullptr;
    return lua_topointer(m_L, StackIndex(nIndex));
}

bool LuaArgs::IsTable(int nIndex) const {
    return nIndex >= 1 && nIndex <= m_nCount && lua_type(m_L, StackIndex(nIndex)) == LUA_TTABLE;
}

LuaRef LuaArgs::Callback(int nIndex) const {
    if (nIndex < 1 || nIndex > m_nCount || lua_type(m_L, StackIndex(nIndex)) != LUA_TFUNCTION) Fail(nIndex, "function");
    return Ref(nIndex);
}

std::optional<LuaRef> LuaArgs::OptionalCallback(int nIndex) const {
    if (nIndex < 1 || nIndex > m_nCount || lua_isnil(m_L, StackIndex(nIndex))) return std::nullopt;
    // A value that is present but no function still throws.
    return Callback(nIndex);
}

void* RefObjectOf(const LuaRef& ref, const void* pTag) {
    lua_State* L = ref.PushRaw();
    if (L == nullptr) return nullptr;
    void* p = Detail::BoxObject(L, -1, pTag);
    // Balances the push by PushRaw.
    lua_pop(L, 1);
    return p;
}

void* LuaArgs::ObjectOf(int nIndex, const void* pTag, bool bAllowNil) const {
    // With bAllowNil, a missing trailing argument counts as nil.
    if (bAllowNil && (nIndex > m_nCount || lua_isnil(m_L, StackIndex(nIndex)))) return nullptr;
    if (nIndex < 1 || nIndex > m_nCount) Fail(nIndex, "object");
    void* p = Detail::BoxObject(m_L, StackIndex(nIndex), pTag);
    if (!p) Fail(nIndex, "object of the registered class");
    return p;
}

}  // namespace Platform::Lua
