#include "platform/lua/LuaDeadline.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <luajit.h>
}

namespace Platform::Lua {
namespace {

// About a microsecond of interpreted code between two looks at the clock.
constexpr int kInstructionsPerCheck = 1000;

std::optional<Deadline> g_deadline;
std::chrono::steady_clock::duration g_minRun{};  // how long a call runs at least before it is cut off
Deadline g_callStart{};                          // when the outermost call in progress began (with g_minRun only)
std::optional<std::string> g_strInterrupted;
unsigned g_nGeneration = 1;  // moves on with every deadline set; a state re-arms when it lags

void DeadlineHook(lua_State* L, lua_Debug*) {
    if (!g_deadline) return;
    const Deadline now = std::chrono::steady_clock::now();
    if (now < *g_deadline || now < g_callStart + g_minRun) return;
    const char* szChunk = "?";
    lua_Debug ar;
    if (lua_getstack(L, 0, &ar) && lua_getinfo(L, "S", &ar) && ar.source) {
        szChunk = ar.source[0] == '@' || ar.source[0] == '=' ? ar.source + 1 : ar.short_src;
    }
    if (!g_strInterrupted) g_strInterrupted = szChunk;
    // From now on every instruction raises: a script that catches the error with its own pcall
    // meets it again at its next instruction outside that pcall, and so the error reaches the
    // call from C++ however the loop is written.
    lua_sethook(L, DeadlineHook, LUA_MASKCOUNT, 1);
    // No C++ object lives in this frame: the error unwinds straight back to the protected call.
    luaL_error(L, "the run's deadline passed while %s was running", szChunk);
}

}  // namespace

void SetRunDeadline(std::optional<Deadline> deadline, std::chrono::steady_clock::duration minRun) {
    if (deadline) g_strInterrupted.reset();  // a new run
    g_deadline = deadline;
    g_minRun = deadline ? minRun : std::chrono::steady_clock::duration{};
    g_callStart = Deadline{};
    ++g_nGeneration;
}

std::optional<std::string> DeadlineInterruptedScript() { return g_strInterrupted; }

namespace Detail {

void ArmDeadline(lua_State* L, unsigned& nArmed) {
    if (nArmed == g_nGeneration || L == nullptr) return;
    nArmed = g_nGeneration;
    if (!g_deadline) {
        lua_sethook(L, nullptr, 0, 0);
        return;
    }
    luaJIT_setmode(L, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
    lua_sethook(L, DeadlineHook, LUA_MASKCOUNT, kInstructionsPerCheck);
}

void NoteCallStart() {
    // Only a deadline with a least run time reads the clock here: this runs for every call.
    if (g_deadline && g_minRun.count() > 0) g_callStart = std::chrono::steady_clock::now();
}

}  // namespace Detail
}  // namespace Platform::Lua
