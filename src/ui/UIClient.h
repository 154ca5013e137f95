#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "net/NetJson.h"

namespace Platform {
class Transform;
}

namespace Morvane::UI {

// A value pushed to a Lua function: numbers (int, uint, float widened to double), flags, texts,
// a scene object handle, or a client callback the script may invoke later.
using LuaArg = std::variant<bool, int64_t, uint64_t, double, std::string, std::function<void()>, Platform::Transform*>;

// One protected call of a global Lua function by dotted name, as the facade made it.
struct LuaCall {
    std::string strFunction;    // "UIManager.Command", "UIManager.OnNetMsg", ...
    std::vector<LuaArg> args;
    std::string CommandName() const;  // the first argument when it is a text (the command)
};

// The interface facade: the one way game code reaches the Lua interface, and the functions Lua
// calls back. This is the part the network transport needs; the Lua host, package handling and
// previews come with a later issue. Until the Lua host lands, calls into Lua are recorded in
// order (Calls()) and Lua's answers come from a table set with SetLuaResult, so tests and the
// headless program can see exactly what the scripts would have been told.
// Main thread only.
class UIClient {
public:
    static UIClient& Instance();

    // "UIManager.Command" with the command text first, then args in order.
    void SendCommand(const std::string& strCmd, std::vector<LuaArg> args);

    // -- lobby JSON bridge --
    // A null or non-object value is dropped; otherwise its JSON text goes on as below.
    void OnLobbyNetMsg(int msgId, const NetDriver::Json& data);
    // "UIManager.OnNetMsg"(id, text), the text exactly as received.
    void OnLobbyNetMsg(int msgId, const std::string& rawData);
    // "UIManager.GetLobbyVersion"(limit) -> bool; false when the scripts give no answer.
    bool GetLobbyVersion(int nLobbyVersionLimit);
    std::string GetRoleID();  // "UIManager.GetRoleID"; empty when none
    std::string GetRoomID();  // "UIManager.GetRoomID"; empty when none
    // From Lua: parses the text as a JSON object (throws std::runtime_error, a Lua error for the
    // caller, when it is not one) and sends it on the current world's lobby connection.
    bool LobbyNetSend(int msgId, const std::string& data);
    // "UIManager.OnApplicationPause"(pause): the entry object passes the engine's pause on.
    void OnApplicationPause(bool bPause);

    // -- Lua stand-in --
    const std::vector<LuaCall>& Calls() const { return m_calls; }
    std::vector<LuaCall> CommandsNamed(const std::string& strCmd) const;
    void ClearCalls() { m_calls.clear(); }
    // What the named Lua function returns from now on; an empty optional removes the answer.
    void SetLuaResult(const std::string& strFunction, std::optional<LuaArg> result);
    void ResetForTest();

private:
    UIClient() = default;
    std::optional<LuaArg> Call(const std::string& strFunction, std::vector<LuaArg> args);

    std::vector<LuaCall> m_calls;                // every call into Lua, oldest first
    std::map<std::string, LuaArg> m_luaResults;  // function name -> its answer
};

}  // namespace Morvane::UI
