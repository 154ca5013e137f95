#include "platform/lua/LuaLooper.h"

#include <algorithm>

#include "platform/engine/Debug.h"

extern "C" {
#include <lua.h>
}

namespace Platform::Lua {

uint32_t LuaLooper::Add(LuaRef function) {
    if (!function.IsFunction()) {
        Platform::Debug::LogError("lua looper: not a live function, not added");
        return 0;
    }
    const uint32_t nId = m_nNextId++;
    m_lstEntries.push_back({nId, std::move(function), false});
    return nId;
}

bool LuaLooper::Remove(uint32_t nId) {
    for (Entry& e : m_lstEntries) {
        if (e.nId == nId && !e.bRemoved) {
            e.bRemoved = true;
            if (m_nTickDepth == 0) std::erase_if(m_lstEntries, [](const Entry& x) { return x.bRemoved; });
            return true;
        }
    }
    return false;
}

void LuaLooper::Clear() {
    if (m_nTickDepth > 0) {
        for (Entry& e : m_lstEntries) e.bRemoved = true;
        return;
    }
    m_lstEntries.clear();
}

size_t LuaLooper::Count() const {
    return static_cast<size_t>(std::count_if(m_lstEntries.begin(), m_lstEntries.end(),
                                             [](const Entry& e) { return !e.bRemoved; }));
}

void LuaLooper::Tick(float fDeltaSeconds) {
    ++m_nTickDepth;
    // Only the functions present when the frame began. Entries are only marked during a tick,
    // never erased, so the one running stays put.
    const size_t nCount = m_lstEntries.size();
    for (size_t i = 0; i < nCount; ++i) {
        if (m_lstEntries[i].bRemoved) continue;
        if (!m_lstEntries[i].function.IsAlive()) {
            Platform::Debug::LogError("lua looper: function dropped, its state is closed");
            m_lstEntries[i].bRemoved = true;
            continue;
        }
        // The delta pushed as it is, as a Number: no argument list is built for it.
        const lua_Number fDelta = fDeltaSeconds;
        m_lstEntries[i].function.CallPushing(1, [fDelta](lua_State* L) { lua_pushnumber(L, fDelta); });  // a failure is already logged
    }
    if (--m_nTickDepth == 0) std::erase_if(m_lstEntries, [](const Entry& e) { return e.bRemoved; });
}

}  // namespace Platform::Lua
