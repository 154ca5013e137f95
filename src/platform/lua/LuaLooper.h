#pragma once
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/lua/LuaValue.h"

namespace Platform::Lua {

// Lua functions called once per frame, in the order added. Main thread only.
// Adding or removing during Tick (from inside one of the functions) is safe: an added function
// first runs on the next frame, a removed one is not called again, not even later in this frame.
class LuaLooper {
public:
    // Returns the id to remove it with; 0 when the handle is not a live function.
    uint32_t Add(LuaRef function);
    bool Remove(uint32_t nId);
    void Clear();
    size_t Count() const;

    // Calls each function with the frame's delta time in seconds. A function that raises is logged
    // and stays registered: one bad frame of a script must not silently stop its updates.
    void Tick(float fDeltaSeconds);

private:
    struct Entry { uint32_t nId; LuaRef function; bool bRemoved; };
    // A deque: a function added during a tick leaves the running entry where it is, so the tick
    // calls each entry's own handle rather than a copy (a copy is a registry reference made and
    // dropped per function per frame).
    std::deque<Entry> m_lstEntries;
    uint32_t m_nNextId = 1;
    int m_nTickDepth = 0;  // removals during Tick only mark; the sweep runs after it
};

}  // namespace Platform::Lua
