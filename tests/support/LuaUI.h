#pragma once
#include <memory>
#include <optional>
#include <map>
#include <string>
#include <vector>

#include "ui/UIClient.h"

namespace Platform::Lua { class LuaState; }

namespace Morvane::Test {

// One call that reached the recording interface scripts, with its arguments read back from Lua:
// integral numbers as int64_t, others as double, flags, texts, and a Lua function as a callable
// that calls it.
struct LuaCall {
    std::string strFunction;  // "UIManager.Command", "UIManager.OnNetMsg", ...
    std::vector<Morvane::UI::LuaArg> args;
    std::map<size_t, std::pair<double, double>> vectors;  // index in args -> x and y of a table argument
    std::string CommandName() const;  // the first argument when it is a text
    // "Name(arg, arg, ...)": the command name and the arguments after it, flags as true/false,
    // anything that is not a plain value as "?".
    std::string Describe() const;
};

// Interface scripts that record: a real Lua state whose UIManager functions (and
// RoomManager.GetCurrRoomerInfoByID) note every call and answer from a table the test sets. The
// facade is started on it, so game code reaches it exactly as it reaches the real scripts.
// Main thread only.
class LuaUI {
public:
    static LuaUI& Instance();

    void ResetForTest();  // a fresh state and facade, no calls, no answers
    void ClearCalls();    // starts the recorder first when it is not running
    const std::vector<LuaCall>& Calls();
    std::vector<LuaCall> CommandsNamed(const std::string& strCmd);
    // What the named function returns from now on; nullopt removes the answer.
    void SetLuaResult(const std::string& strFunction, std::optional<Morvane::UI::LuaArg> result);
    Platform::Lua::LuaState& State();
    void Stop();  // disposes the facade and closes the state

private:
    void EnsureStarted();
    std::unique_ptr<Platform::Lua::LuaState> m_state;
    std::vector<LuaCall> m_calls;
};

}  // namespace Morvane::Test
