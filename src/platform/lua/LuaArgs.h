#pragma once
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/lua/LuaValue.h"

struct lua_State;

namespace Platform::Lua {

// Raised by the typed reads of LuaArgs (and free for a registered function to raise): the
// binding turns it, like any C++ exception, into a Lua error in the calling script.
class LuaArgError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

template <class T> const void* TypeTag() {
    static const char cTag = 0;  // one address per type, shared by every translation unit
    return &cTag;
}

// The object of class T that a held Lua value refers to (a script's answer, for example);
// nullptr for anything else. Valid while the handle lives: the value keeps the object alive.
void* RefObjectOf(const LuaRef& ref, const void* pTag);
template <class T> T* RefObject(const LuaRef& ref) { return static_cast<T*>(RefObjectOf(ref, TypeTag<T>())); }

// The arguments of one call from Lua into a registered C++ function. Index 1 is the first
// argument (after the object for a method). Valid only during that call.
class LuaArgs {
public:
    // szFunction stays the caller's (the trampoline's upvalue): it lives as long as the call.
    LuaArgs(lua_State* L, int nBase, int nCount, const char* szFunction)
        : m_L(L), m_nBase(nBase), m_nCount(nCount), m_szFunction(szFunction ? szFunction : "?") {}

    int Count() const { return m_nCount; }
    LuaValue Get(int nIndex) const;         // Nil past the end
    std::string Function() const { return m_szFunction; }  // a copy: only error texts need it

    // Checked reads: throw LuaArgError ("bad argument #2 to 'F' (number expected, got string)").
    bool Bool(int nIndex) const;            // nil and false are false, like Lua itself
    int64_t Int(int nIndex) const;          // a number with a fraction is truncated toward zero
    double Number(int nIndex) const;
    std::string String(int nIndex) const;   // a number is not taken for a string
    // The same bytes in place, embedded NULs included: valid only during this call (Lua keeps the
    // string alive while it is an argument). No copy, so a per-frame call allocates nothing.
    std::string_view StringView(int nIndex) const;
    bool IsString(int nIndex) const;        // a string there (a number is not), so StringView takes it
    LuaRef Ref(int nIndex) const;           // any non-nil value
    const void* RawAddress(int nIndex) const;  // the heap address of a table, function or object; else nullptr
    bool IsTable(int nIndex) const;
    LuaRef Callback(int nIndex) const;      // a function only
    std::optional<LuaRef> OptionalCallback(int nIndex) const;  // nil or absent: empty

    // The object of class T at that index (registered with LuaState::RegisterClass<T>):
    // nullptr for nil when bAllowNil; throws LuaArgError for anything else.
    template <class T> T* Object(int nIndex, bool bAllowNil = false) const {
        return static_cast<T*>(ObjectOf(nIndex, TypeTag<T>(), bAllowNil));
    }

    lua_State* RawState() const { return m_L; }
    int StackIndex(int nIndex) const { return m_nBase + nIndex - 1; }

private:
    void* ObjectOf(int nIndex, const void* pTag, bool bAllowNil) const;
    [[noreturn]] void Fail(int nIndex, const char* szExpected) const;

    lua_State* m_L;
    int m_nBase;    // stack index of argument 1
    int m_nCount;
    const char* m_szFunction;  // for error texts; not copied, since every call from Lua makes one of these
};

}  // namespace Platform::Lua
