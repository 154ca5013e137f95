/*
 * Implements the handles and values that C++ and Lua exchange, and the per-thread block pool
 * behind their lists. A handle is a registry slot number plus a shared core; its operations check
 * that the core still has a lua_State, then push the slot's value and work on it on the Lua stack.
 * Both forms of call end in one routine that lays out error handler, function and arguments before
 * the protected call. A value is a kind tag with its payload, and the typed reads test the tag
 * first.
 */
#include "platform/lua/LuaValue.h"

#include <array>
#include <bit>
#include <new>

#include "platform/lua/LuaStateCore.h"

namespace Platform::Lua {

namespace {

// Blocks of 2^k bytes for k in [kMinShift, kMaxShift]; larger lists (a big array read from a
// script) go to the heap as they are.
constexpr int kMinShift = 6;
constexpr int kMaxShift = 14;
// This bounds what an idle thread can hold: at most 64 blocks of 16384 bytes, 1 MiB, in the
// largest class.
constexpr size_t kKeptPerClass = 64;  // blocks kept per size; more are given back

// One thread's free blocks. Trivially destructible on purpose: a list freed by a thread-exit or
// static destructor after the guard below ran still finds it readable, sees bClosed and frees
// its block straight away.
struct ValueBlockPool {
    // Indexed directly by the shift, so entries below kMinShift stay empty. counts[k] must always
    // equal the length of the list at heads[k].
    std::array<void*, kMaxShift + 1> heads{};  // singly linked through each block's first word
    std::array<size_t, kMaxShift + 1> counts{};
    bool bClosed = false;
};
thread_local ValueBlockPool t_pool;

struct ValueBlockPoolGuard {
    ~ValueBlockPoolGuard() {
        t_pool.bClosed = true;
        for (void*& pHead : t_pool.heads) {
            while (pHead != nullptr) {
                // The link lives inside the block itself, so it has to be read before the block is
                // deleted.
                void* pNext = *static_cast<void**>(pHead);
                ::operator delete(pHead);
                pHead = pNext;
            }
        }
    }
};
thread_local ValueBlockPoolGuard t_poolGuard;

// Rounds up to a power of two: 64 bytes give bit_width(63) = 6, while 65 give bit_width(64) = 7, a
// 128-byte block. Zero would wrap around in the subtraction, so callers handle it first.
int ShiftOf(size_t nBytes) {
    const int n = static_cast<int>(std::bit_width(nBytes - 1));
    return n < kMinShift ? kMinShift : n;
}


// The live core of a handle, or null when the handle is empty or its state has closed. The
// handle shares the core, so reading it is safe whatever happened to the state.
inline StateCore* LiveCore(const std::shared_ptr<StateCore>& core) {
    StateCore* p = core.get();
    return p && p->L ? p : nullptr;
}
}  // namespace

namespace Detail {

void* AllocateValueBlock(size_t nBytes) {
    const int nShift = nBytes == 0 ? kMinShift : ShiftOf(nBytes);
    if (nShift > kMaxShift) return ::operator new(nBytes);
    (void)&t_poolGuard;  // odr-use: the guard is made on this thread's first block
    void*& pHead = t_pool.heads[nShift];
    if (pHead != nullptr) {
        void* p = pHead;
        pHead = *static_cast<void**>(p);
        --t_pool.counts[nShift];
        return p;
    }
    // Allocates the whole class size, not nBytes, because the block may later be handed out for
    // any other size of the same class.
    return ::operator new(size_t{1} << nShift);
}

// nBytes must be the size given at allocation: the class is worked out from it again, and a
// different one could put a short block on a list of longer ones.
void FreeValueBlock(void* p, size_t nBytes) noexcept {
    if (p == nullptr) return;
    const int nShift = nBytes == 0 ? kMinShift : ShiftOf(nBytes);
    if (nShift > kMaxShift || t_pool.bClosed || t_pool.counts[nShift] >= kKeptPerClass) {
        ::operator delete(p);
        return;
    }
    *static_cast<void**>(p) = t_pool.heads[nShift];
    t_pool.heads[nShift] = p;
    ++t_pool.counts[nShift];
}

}  // namespace Detail

LuaRef::~LuaRef() { Release(); }

LuaRef::LuaRef(const LuaRef& other) { *this = other; }

LuaRef& LuaRef::operator=(const LuaRef& other) {
    if (this == &other) return *this;
    Release();
    // The copy gets a registry slot of its own, so each handle can unreference its slot without
    // affecting the other. Copying a dead or empty handle leaves this one empty.
    if (StateCore* core = LiveCore(other.m_core); core && other.m_nRef != LUA_NOREF) {
        lua_rawgeti(core->L, LUA_REGISTRYINDEX, other.m_nRef);
        m_nRef = luaL_ref(core->L, LUA_REGISTRYINDEX);
        m_core = other.m_core;
        m_bFunction = other.m_bFunction;
    }
    return *this;
}

// Takes over the slot without touching the Lua stack or registry. The source must be emptied, or
// both destructors would release the same slot.
LuaRef::LuaRef(LuaRef&& other) noexcept : m_core(std::move(other.m_core)), m_nRef(other.m_nRef), m_bFunction(other.m_bFunction) {
    other.m_core.reset();
    other.m_nRef = LUA_NOREF;
    other.m_bFunction = false;
}

LuaRef& LuaRef::operator=(LuaRef&& other) noexcept {
    if (this == &other) return *this;
    Release();
    m_core = std::move(other.m_core);
    m_nRef = other.m_nRef;
    m_bFunction = other.m_bFunction;
    other.m_core.reset();
    other.m_nRef = LUA_NOREF;
    other.m_bFunction = false;
    return *this;
}

void LuaRef::Release() {
    // A closed state took its registry with it: there is nothing left to unreference.
    if (StateCore* core = LiveCore(m_core); core && m_nRef != LUA_NOREF) luaL_unref(core->L, LUA_REGISTRYINDEX, m_nRef);
    m_core.reset();
    m_nRef = LUA_NOREF;
    m_bFunction = false;
}

bool LuaRef::IsAlive() const { return m_nRef != LUA_NOREF && LiveCore(m_core) != nullptr; }

std::string LuaRef::TypeName() const {
    StateCore* core = LiveCore(m_core);
    if (!core || m_nRef == LUA_NOREF) return "dead";
    lua_rawgeti(core->L, LUA_REGISTRYINDEX, m_nRef);
    std::string strName = lua_typename(core->L, lua_type(core->L, -1));
    lua_pop(core->L, 1);
    return strName;
}

// A dead handle reports "dead", which matches neither name, so both checks are false for it.
bool LuaRef::IsFunction() const { return TypeName() == "function"; }
bool LuaRef::IsTable() const { return TypeName() == "table"; }

CallResult LuaRef::Call() const { return Call(LuaValues{}); }

CallResult LuaRef::Call(const LuaValues& args) const {
    // The lambda captures nothing so that it converts to a plain function pointer; the list
    // travels through the context pointer and is only read during this call.
    return CallPushingRaw(
        static_cast<int>(args.size()),
        [](StateCore& core, lua_State* L, void* p) {
            for (const LuaValue& v : *static_cast<const LuaValues*>(p)) Detail::Push(core, L, v);
        },
        const_cast<void*>(static_cast<const void*>(&args)));
}

CallResult LuaRef::CallPushingRaw(int nArgs, void (*fnPush)(StateCore&, lua_State*, void*), void* pContext) const {
    StateCore* core = LiveCore(m_core);
    if (!core || m_nRef == LUA_NOREF) {
        Detail::LogError(m_nRef == LUA_NOREF ? "lua function dropped: the handle is empty"
                                             : "lua function dropped: its state is closed");
        return {false, "state closed", {}};
    }
    lua_State* L = core->L;
    // Stack room is reserved before anything is pushed. With three arguments this asks for 7
    // slots, of which handler, function and arguments take 5.
    if (nArgs < 0 || !lua_checkstack(L, nArgs + 4)) {
        Detail::LogError("lua call fail: stack overflow");
        return {false, "stack overflow", {}};
    }
    // The handler first: below the function it need not be moved into place afterwards.
    Detail::PushErrorHandler(*core, L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_nRef);
    if (!m_bFunction) {
        if (lua_type(L, -1) != LUA_TFUNCTION) {
            lua_pop(L, 2);
            Detail::LogError("lua call fail: the handle holds no function");
            return {false, "not a function", {}};
        }
        m_bFunction = true;
    }
    const int nFunc = lua_gettop(L);
    fnPush(*core, L, pContext);
    if (lua_gettop(L) != nFunc + nArgs) {
        // nFunc is the function's index and the handler sits just below it, so nFunc - 2 drops
        // both and whatever was pushed. On an empty stack the handler is 1 and the function 2, and
        // the top returns to 0.
        lua_settop(L, nFunc - 2);
        Detail::LogError("lua call fail: the arguments pushed are not the " + std::to_string(nArgs) + " asked for");
        return {false, "wrong argument count", {}};
    }
    return Detail::ProtectedCallHandled(*core, L, nArgs, "function handle");
}

const void* LuaRef::RawAddress() const {
    StateCore* core = LiveCore(m_core);
    if (!core || m_nRef == LUA_NOREF) return nullptr;
    lua_rawgeti(core->L, LUA_REGISTRYINDEX, m_nRef);
    const void* p = lua_topointer(core->L, -1);
    lua_pop(core->L, 1);
    return p;
}

LuaValues LuaRef::ArrayValues() const {
    LuaValues out;
    StateCore* core = LiveCore(m_core);
    if (!core || m_nRef == LUA_NOREF) return out;
    lua_State* L = core->L;
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_nRef);
    if (lua_type(L, -1) == LUA_TTABLE) {
        const int n = static_cast<int>(lua_objlen(L, -1));
        // Each element is popped before the next read, so index -1 is the table again whenever
        // lua_rawgeti runs.
        for (int i = 1; i <= n; ++i) {
            lua_rawgeti(L, -1, i);
            out.push_back(Detail::ToValue(*core, L, -1));
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
    return out;
}

lua_State* LuaRef::PushRaw() const {
    StateCore* core = LiveCore(m_core);
    if (!core || m_nRef == LUA_NOREF) return nullptr;
    // The value stays on the stack, and the caller has to pop it.
    lua_rawgeti(core->L, LUA_REGISTRYINDEX, m_nRef);
    return core->L;
}

bool LuaRef::operator==(const LuaRef& other) const {
    StateCore* core = LiveCore(m_core);
    // Dead handles equal nothing, not even themselves. Both must share a core, since slot numbers
    // mean nothing across states.
    if (!core || core != LiveCore(other.m_core) || m_nRef == LUA_NOREF || other.m_nRef == LUA_NOREF)
        return false;
    lua_rawgeti(core->L, LUA_REGISTRYINDEX, m_nRef);
    lua_rawgeti(core->L, LUA_REGISTRYINDEX, other.m_nRef);
    // Compares the values, not the slots, as copies of one handle have different slots. The raw
    // comparison runs no __eq metamethod.
    const bool bSame = lua_rawequal(core->L, -1, -2) != 0;
    lua_pop(core->L, 2);
    return bSame;
}

std::optional<bool> LuaValue::AsBool() const {
    if (m_kind != Kind::Bool) return std::nullopt;
    return m_b;
}

std::optional<int64_t> LuaValue::AsInt() const {
    // No conversion from Number: a value built from the double 3.0 gives nothing here.
    if (m_kind != Kind::Integer) return std::nullopt;
    return m_n;
}

std::optional<double> LuaValue::AsNumber() const {
    if (m_kind == Kind::Number) return m_f;
    if (m_kind == Kind::Integer) return static_cast<double>(m_n);
    return std::nullopt;
}

std::optional<std::string> LuaValue::AsString() const {
    if (m_kind != Kind::String && m_kind != Kind::Bytes) return std::nullopt;
    return m_str;
}

std::optional<std::vector<uint8_t>> LuaValue::AsBytes() const {
    if (m_kind != Kind::String && m_kind != Kind::Bytes) return std::nullopt;
    return std::vector<uint8_t>(m_str.begin(), m_str.end());
}

// The pointer leads into this value, so it must not be used after the value is destroyed.
const LuaRef* LuaValue::AsRef() const { return m_kind == Kind::Ref ? &m_ref : nullptr; }

const char* LuaValue::KindName(Kind kind) {
    switch (kind) {
        case Kind::Nil: return "nil";
        case Kind::Bool: return "boolean";
        case Kind::Integer: return "integer";
        case Kind::Number: return "number";
        case Kind::String: return "string";
        case Kind::Bytes: return "bytes";
        case Kind::Ref: return "reference";
    }
    return "unknown";
}

}  // namespace Platform::Lua
