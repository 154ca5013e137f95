#include "ui/UIClient.h"

#include <stdexcept>

#include "core/EngineLogger.h"
#include "net/LobbyConnection.h"
#include "net/LobbyWireCodec.h"
#include "net/NetSystem.h"
#include "world/World.h"

namespace Morvane::UI {

std::string LuaCall::CommandName() const {
    if (!args.empty()) {
        if (const auto* p = std::get_if<std::string>(&args.front())) {
            return *p;
        }
    }
    return std::string();
}

UIClient& UIClient::Instance() {
    static UIClient s_instance;
    return s_instance;
}

std::optional<LuaArg> UIClient::Call(const std::string& strFunction, std::vector<LuaArg> args) {
    m_calls.push_back(LuaCall{strFunction, std::move(args)});
    auto it = m_luaResults.find(strFunction);
    if (it == m_luaResults.end()) {
        return std::nullopt;
    }
    return it->second;
}

void UIClient::SendCommand(const std::string& strCmd, std::vector<LuaArg> args) {
    args.insert(args.begin(), LuaArg(strCmd));
    Call("UIManager.Command", std::move(args));
}

void UIClient::OnLobbyNetMsg(int msgId, const NetDriver::Json& data) {
    if (!data.is_object()) {
        return;
    }
    OnLobbyNetMsg(msgId, NetDriver::JsonToText(data));
}

void UIClient::OnLobbyNetMsg(int msgId, const std::string& rawData) {
    Call("UIManager.OnNetMsg", {LuaArg(static_cast<int64_t>(msgId)), LuaArg(rawData)});
}

bool UIClient::GetLobbyVersion(int nLobbyVersionLimit) {
    std::optional<LuaArg> result = Call("UIManager.GetLobbyVersion", {LuaArg(static_cast<int64_t>(nLobbyVersionLimit))});
    if (result) {
        if (const bool* p = std::get_if<bool>(&*result)) {
            return *p;
        }
    }
    return false;
}

void UIClient::OnApplicationPause(bool bPause) { Call("UIManager.OnApplicationPause", {bPause}); }

std::string UIClient::GetRoleID() {
    std::optional<LuaArg> result = Call("UIManager.GetRoleID", {});
    if (result) {
        if (const auto* p = std::get_if<std::string>(&*result)) {
            return *p;
        }
    }
    return std::string();
}

std::string UIClient::GetRoomID() {
    std::optional<LuaArg> result = Call("UIManager.GetRoomID", {});
    if (result) {
        if (const auto* p = std::get_if<std::string>(&*result)) {
            return *p;
        }
    }
    return std::string();
}

bool UIClient::LobbyNetSend(int msgId, const std::string& data) {
    std::optional<NetDriver::Json> obj = NetDriver::ParseJson(data);
    if (!obj || !obj->is_object()) {
        throw std::runtime_error("LobbyNetSend: the text is not a JSON object");
    }
    Engine::World* pWorld = Engine::World::Instance();
    if (pWorld == nullptr || pWorld->GetNetSystem() == nullptr) {
        throw std::runtime_error("LobbyNetSend: no world or net system");
    }
    NetDriver::LobbyConnection* pConn = pWorld->GetNetSystem()->GetLobbyConnection();
    if (pConn == nullptr) {
        MLOG_ERROR("connection null exception");
        return false;
    }
    return pConn->SendMessage(msgId, *obj);
}

std::vector<LuaCall> UIClient::CommandsNamed(const std::string& strCmd) const {
    std::vector<LuaCall> out;
    for (const LuaCall& call : m_calls) {
        if (call.strFunction == "UIManager.Command" && call.CommandName() == strCmd) {
            out.push_back(call);
        }
    }
    return out;
}

void UIClient::SetLuaResult(const std::string& strFunction, std::optional<LuaArg> result) {
    if (result) {
        m_luaResults[strFunction] = std::move(*result);
    } else {
        m_luaResults.erase(strFunction);
    }
}

void UIClient::ResetForTest() {
    m_calls.clear();
    m_luaResults.clear();
}

}  // namespace Morvane::UI
