#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

struct lua_State;

namespace Platform::Lua {

struct StateCore;
class LuaValue;

namespace Detail {
// Storage for the value lists of calls between C++ and Lua. Every call in either direction fills
// one (arguments, results), many times a frame; the lists are short and live for one call, so
// their blocks are kept per thread by size and handed out again instead of going back to malloc.
void* AllocateValueBlock(size_t nBytes);
void FreeValueBlock(void* p, size_t nBytes) noexcept;
template <class T> struct ValueBlockAllocator {
    using value_type = T;
    ValueBlockAllocator() = default;
    template <class U> ValueBlockAllocator(const ValueBlockAllocator<U>&) noexcept {}
    T* allocate(size_t n) { return static_cast<T*>(AllocateValueBlock(n * sizeof(T))); }
    void deallocate(T* p, size_t n) noexcept { FreeValueBlock(p, n * sizeof(T)); }
    friend bool operator==(const ValueBlockAllocator&, const ValueBlockAllocator&) { return true; }
};
}  // namespace Detail

using LuaValues = std::vector<LuaValue, Detail::ValueBlockAllocator<LuaValue>>;

// What a call through a handle or by name produced. A failure has already been logged once.
struct CallResult {
    bool bOk = false;
    std::string strError;  // the Lua message (with traceback) or why nothing was called
    LuaValues values;      // the Lua results, in order; empty on failure
};

// A handle to one Lua value (function, table, object) kept alive in the registry of its state.
// Main thread only. The handle outlives the state safely: once the state is closed the handle
// reads as dead and a call through it is dropped with a log line, never run.
class LuaRef {
public:
    LuaRef() = default;
    ~LuaRef();
    LuaRef(const LuaRef& other);
    LuaRef& operator=(const LuaRef& other);
    LuaRef(LuaRef&& other) noexcept;
    LuaRef& operator=(LuaRef&& other) noexcept;

    bool IsAlive() const;     // false when empty or its state is closed
    bool IsFunction() const;  // alive and callable as a plain Lua function
    bool IsTable() const;
    std::string TypeName() const;  // Lua's type name; "dead" when not alive

    // A protected call; every Lua error is caught, logged and returned as a failure.
    // No default argument: LuaValue is still incomplete here, and clang instantiates the
    // default vector at the declaration.
    CallResult Call() const;
    CallResult Call(const LuaValues& args) const;
    // The same call for one made many times a frame: fnPush(lua_State*) pushes the nArgs
    // arguments itself with the raw API onto the state's stack, so no argument values are built
    // and the state is looked at once. fnPush must push exactly nArgs values and raise no Lua error;
    // a call whose pusher pushed another count is dropped with a log line.
    template <class F>
    CallResult CallPushing(int nArgs, F&& fnPush) const {
        using Pusher = std::remove_reference_t<F>;
        return CallPushingRaw(nArgs, [](StateCore&, ::lua_State* L, void* p) { (*static_cast<Pusher*>(p))(L); },
                              const_cast<void*>(static_cast<const void*>(&fnPush)));
    }

    // The address of the referenced object inside the Lua heap (a table's GCtab, for example), for
    // code that reads a table's array part in place. It stays valid while this handle lives and the
    // state is open, because the handle keeps the object from being collected; nullptr otherwise.
    const void* RawAddress() const;
    // The values of a table's array part t[1..#t], read raw; empty for anything but a table.
    LuaValues ArrayValues() const;
    // Pushes the value onto the stack of its own state, for code that works on the raw state
    // (the shared arrays' slow path); returns that state, or nullptr (nothing pushed) when dead.
    ::lua_State* PushRaw() const;

    bool operator==(const LuaRef& other) const;  // the same Lua value of the same state

private:
    friend struct StateAccess;
    LuaRef(std::shared_ptr<StateCore> core, int nRef) : m_core(std::move(core)), m_nRef(nRef) {}
    void Release();
    // Both calls: the state looked at once, the function pushed, then fnPush's nArgs arguments.
    CallResult CallPushingRaw(int nArgs, void (*fnPush)(StateCore&, ::lua_State*, void*), void* pContext) const;

    // Shares the core, not the state: the core outlives its state while handles hold it, and the
    // state's close clears the core's lua_State, which every use reads first. So a handle is
    // checked with one load, never dangles, and a dead one needs no lock per call.
    std::shared_ptr<StateCore> m_core;
    int m_nRef = -2;                  // registry slot; LUA_NOREF (-2) when empty
    // Its value was a function at an earlier call: the slot is this handle's own and is never
    // written again, so the calls after the first skip the type check.
    mutable bool m_bFunction = false;
};

// One value passed between C++ and Lua. A Lua number arrives as Integer when it is integral (and
// fits in 64 bits), else as Number; a Lua string arrives as String (bytes kept exactly). Bytes is a
// way to push binary data: Lua sees it as a string. LuaJIT numbers are doubles, so an Integer
// beyond 2^53 pushed into Lua arrives rounded.
class LuaValue {
public:
    enum class Kind { Nil, Bool, Integer, Number, String, Bytes, Ref };

    LuaValue() = default;
    LuaValue(std::nullptr_t) {}
    LuaValue(bool b) : m_kind(Kind::Bool), m_b(b) {}
    LuaValue(int n) : m_kind(Kind::Integer), m_n(n) {}
    LuaValue(unsigned n) : m_kind(Kind::Integer), m_n(n) {}
    LuaValue(long n) : m_kind(Kind::Integer), m_n(n) {}
    LuaValue(long long n) : m_kind(Kind::Integer), m_n(n) {}
    LuaValue(unsigned long n) : m_kind(Kind::Integer), m_n(static_cast<int64_t>(n)) {}
    LuaValue(double f) : m_kind(Kind::Number), m_f(f) {}
    LuaValue(float f) : m_kind(Kind::Number), m_f(f) {}
    LuaValue(const char* s) : m_kind(Kind::String), m_str(s ? s : "") {}
    LuaValue(std::string s) : m_kind(Kind::String), m_str(std::move(s)) {}
    LuaValue(std::string_view s) : m_kind(Kind::String), m_str(s) {}
    LuaValue(const std::vector<uint8_t>& bytes) : m_kind(Kind::Bytes), m_str(bytes.begin(), bytes.end()) {}
    LuaValue(LuaRef ref) : m_kind(Kind::Ref), m_ref(std::move(ref)) {}
    LuaValue(const void*) = delete;  // would silently become a bool

    // Makes this a String of s in the text buffer it already has: a value refilled call after call
    // allocates nothing once it held a text as long.
    void SetText(std::string_view s) {
        m_kind = Kind::String;
        m_str.assign(s);
        m_ref = LuaRef();
    }

    Kind GetKind() const { return m_kind; }
    bool IsNil() const { return m_kind == Kind::Nil; }

    // Typed reads: empty when the value is of another kind. AsNumber also takes an Integer;
    // AsString and AsBytes take both String and Bytes.
    std::optional<bool> AsBool() const;
    std::optional<int64_t> AsInt() const;
    std::optional<double> AsNumber() const;
    std::optional<std::string> AsString() const;
    std::optional<std::vector<uint8_t>> AsBytes() const;
    const LuaRef* AsRef() const;  // nullptr unless Kind::Ref
    std::string_view Text() const { return m_str; }  // the bytes of a String or Bytes, else empty

    static const char* KindName(Kind kind);

private:
    Kind m_kind = Kind::Nil;
    bool m_b = false;
    int64_t m_n = 0;
    double m_f = 0;
    std::string m_str;  // String and Bytes
    LuaRef m_ref;
};

}  // namespace Platform::Lua
