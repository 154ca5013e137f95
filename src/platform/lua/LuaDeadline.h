#pragma once
#include <chrono>
#include <optional>
#include <string>

struct lua_State;

namespace Platform::Lua {

// The run's deadline over every call into Lua. Once one is set, each protected call from C++
// counts the instructions it runs and looks at the clock every few thousand of them; past the
// deadline it raises a Lua error, so a script that never returns (an endless loop at load, a
// table grown until it overflows) ends with the run instead of holding the main thread for ever.
// LuaJIT's compiler is switched off on a state that runs under a deadline: hooks do not fire
// inside compiled traces, and a hot loop is exactly what gets compiled. Main thread only.
using Deadline = std::chrono::steady_clock::time_point;
// A deadline starts a new run (the record below is cleared); nullopt: calls run unbounded again,
// the record kept. minRun: a call from C++ is cut off no sooner than that long after it began,
// so a call that only starts past the deadline (a frame whose engine work ran long) is given its
// moment too; a script that never returns still ends, minRun after it began.
void SetRunDeadline(std::optional<Deadline> deadline, std::chrono::steady_clock::duration minRun = {});
// The chunk ("ui.Tutorial") that was running when the deadline first cut a call off; nullopt
// while none was.
std::optional<std::string> DeadlineInterruptedScript();

namespace Detail {
// Before a call from C++ into L: installs the count hook when a deadline is set, takes it off
// when none is; nArmed (kept per state) tells whether the state already follows the last change.
void ArmDeadline(lua_State* L, unsigned& nArmed);
// An outermost call from C++ begins now (nested calls keep the outer one's start).
void NoteCallStart();
}  // namespace Detail

}  // namespace Platform::Lua
