#include "ui/UIClient.h"

#include <stdexcept>

#include "core/EngineLogger.h"
#include "net/LobbyWireCodec.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/lua/LuaState.h"
#include "ui/LuaCommand.h"
#include "ui/LuaManager.h"
#include "ui/NetService.h"
#include "util/Utils.h"

namespace Morvane::UI {

namespace Lua = Platform::Lua;

namespace {

constexpr const char* kClientClass = "Morvane.UI.UIClient";
constexpr const char* kTransformClass = "Morvane.UI.SceneTransform";

// What a script holds for a scene object it was told about: the object may be destroyed while
// the script keeps the handle, so the handle only ever sees it weakly.
struct SceneTransformHandle {
    std::weak_ptr<Platform::SceneObject> wpObject;
};

}  // namespace

UIClient::UIClient() = default;
UIClient::~UIClient() = default;

UIClient& UIClient::Instance() {
    static UIClient s_instance;
    return s_instance;
}

bool UIClient::StartUp() { return StartUp(LuaManager::lua()); }

bool UIClient::StartUp(Lua::LuaState* pState) {
    if (m_Initialized) Dispose();
    if (pState == nullptr || !pState->IsOpen()) {
        Engine::EngineLogger::LogError("UIClient.StartUp: no open Lua state");
        return false;
    }
    m_Initialized = true;
    m_lNetService = std::make_unique<LobbyNetService>();
    m_luaState = pState;
    RegCommandFunction(*pState);
    bool bOk = true;
    if (pState->HasFunction("Main.Start")) {
        bOk = pState->Call("Main.Start", {Lua::LuaValue(3)}).bOk;
    } else {
        Engine::EngineLogger::LogError("lua function not exist: Main.Start");
    }
    auto Lookup = [pState](const char* szName) {
        Lua::LuaValue v = pState->GetGlobal(szName);
        const Lua::LuaRef* pRef = v.AsRef();
        if (pRef && pRef->IsFunction()) return *pRef;
        Engine::EngineLogger::LogError(std::string("lua function not exist: ") + szName);
        return Lua::LuaRef();
    };
    m_LuaCommand = Lookup("UIManager.Command");
    m_LuaCommandMsg = Lookup("UIManager.OnNetMsg");
    m_LuaCommandOnApplicationPause = Lookup("UIManager.OnApplicationPause");
    m_LuaCommandGetLobbyVersion = Lookup("UIManager.GetLobbyVersion");
    m_LuaCommandInitLanguage = Lookup("UIManager.InitLanguage");
    m_LuaCommandGetRoleID = Lookup("UIManager.GetRoleID");
    m_LuaCommandGetRoomID = Lookup("UIManager.GetRoomID");
    m_LuaCommandGetStringByKey = Lookup("UIManager.GetStringByKey");
    m_LuaCommandGetConfigByKey = Lookup("UIManager.GetConfigByKey");
    m_LuaCommandGetConfigData1ByKey = Lookup("UIManager.GetConfigData1ByKey");
    m_LuaCommandGetConfigData2ByKey = Lookup("UIManager.GetConfigData2ByKey");
    m_LuaCommandGetConfigData3ByKey = Lookup("UIManager.GetConfigData3ByKey");
    m_LuaCommandToast = Lookup("UIManager.Toast");
    m_LuaCommandToastByKey = Lookup("UIManager.ToastByKey");
    m_LuaCommandMessageBoxSingle = Lookup("UIManager.MessageBoxSingle");
    m_LuaCommandMessageBoxDouble = Lookup("UIManager.MessageBoxDouble");
    m_LuaCommandPlayerPosSync = Lookup("UIManager.PlayerPosSync");
    m_LuaCommandGetRoomerInfo = Lookup("RoomManager.GetCurrRoomerInfoByID");
    return bOk;
}

void UIClient::Dispose() {
    if (!m_Initialized) return;
    m_Initialized = false;
    m_LuaCommands.clear();
    if (m_lNetService) m_lNetService->Dispose();
    m_lNetService.reset();
    m_luaState = nullptr;
    for (Lua::LuaRef* p : {&m_LuaCommand, &m_LuaCommandMsg, &m_LuaCommandOnApplicationPause, &m_LuaCommandGetLobbyVersion,
                           &m_LuaCommandInitLanguage, &m_LuaCommandGetRoleID, &m_LuaCommandGetRoomID,
                           &m_LuaCommandGetStringByKey, &m_LuaCommandGetConfigByKey, &m_LuaCommandGetConfigData1ByKey,
                           &m_LuaCommandGetConfigData2ByKey, &m_LuaCommandGetConfigData3ByKey, &m_LuaCommandToast,
                           &m_LuaCommandToastByKey, &m_LuaCommandMessageBoxSingle, &m_LuaCommandMessageBoxDouble,
                           &m_LuaCommandPlayerPosSync, &m_LuaCommandGetRoomerInfo})
        *p = Lua::LuaRef();
}

Lua::LuaValues UIClient::Push(const std::vector<LuaArg>& args) const {
    Lua::LuaValues out;
    out.reserve(args.size());
    for (const LuaArg& a : args) {
        if (const bool* pB = std::get_if<bool>(&a)) out.emplace_back(*pB);
        else if (const int64_t* pI = std::get_if<int64_t>(&a)) out.emplace_back(static_cast<long long>(*pI));
        else if (const uint64_t* pU = std::get_if<uint64_t>(&a)) out.emplace_back(static_cast<unsigned long>(*pU));
        else if (const double* pF = std::get_if<double>(&a)) out.emplace_back(*pF);
        else if (const std::string* pS = std::get_if<std::string>(&a)) out.emplace_back(*pS);
        else if (const auto* pFn = std::get_if<std::function<void()>>(&a)) {
            if (!*pFn || m_luaState == nullptr) {
                out.emplace_back();
                continue;
            }
            out.emplace_back(m_luaState->MakeFunction([fn = *pFn](Lua::LuaArgs&) {
                fn();
                return Lua::LuaValues{};
            }));
        } else if (Platform::Transform* const* pTf = std::get_if<Platform::Transform*>(&a)) {
            Platform::SceneObject* pObject = *pTf ? (*pTf)->gameObject() : nullptr;
            if (pObject == nullptr || m_luaState == nullptr) {
                out.emplace_back();
                continue;
            }
            out.emplace_back(m_luaState->NewObject(kTransformClass, std::make_shared<SceneTransformHandle>(SceneTransformHandle{pObject->Weak()})));
        } else {
            out.emplace_back();
        }
    }
    return out;
}

Lua::CallResult UIClient::CallCached(const Lua::LuaRef& fn, const std::vector<LuaArg>& args) const {
    if (!m_Initialized || !fn.IsAlive()) return {};
    return fn.Call(Push(args));
}

void UIClient::SendCommand(const std::string& strCmd, std::vector<LuaArg> args, const ResultStep& funcResult) {
    if (!m_Initialized || !m_LuaCommand.IsAlive()) return;
    args.insert(args.begin(), LuaArg(strCmd));
    Lua::CallResult result = CallCached(m_LuaCommand, args);
    if (result.bOk && funcResult) funcResult(result.values);
}

void UIClient::OnLobbyNetMsg(int msgId, const NetDriver::Json& data) {
    if (!data.is_object()) return;
    OnLobbyNetMsg(msgId, NetDriver::JsonToText(data));
}

void UIClient::OnLobbyNetMsg(int msgId, const std::string& rawData) {
    CallCached(m_LuaCommandMsg, {LuaArg(static_cast<int64_t>(msgId)), LuaArg(rawData)});
}

bool UIClient::GetLobbyVersion(int nLobbyVersionLimit) {
    Lua::CallResult r = CallCached(m_LuaCommandGetLobbyVersion, {LuaArg(static_cast<int64_t>(nLobbyVersionLimit))});
    return r.bOk && !r.values.empty() && r.values[0].AsBool().value_or(false);
}

void UIClient::OnApplicationPause(bool bPause) { CallCached(m_LuaCommandOnApplicationPause, {LuaArg(bPause)}); }

void UIClient::InitLanguage(const std::string& strLanguage) { CallCached(m_LuaCommandInitLanguage, {LuaArg(strLanguage)}); }

std::string UIClient::GetRoleID() {
    Lua::CallResult r = CallCached(m_LuaCommandGetRoleID, {});
    return r.bOk && !r.values.empty() ? r.values[0].AsString().value_or(std::string()) : std::string();
}

std::string UIClient::GetRoomID() {
    Lua::CallResult r = CallCached(m_LuaCommandGetRoomID, {});
    return r.bOk && !r.values.empty() ? r.values[0].AsString().value_or(std::string()) : std::string();
}

std::optional<std::string> UIClient::GetStringByKey(int nKey) {
    Lua::CallResult r = CallCached(m_LuaCommandGetStringByKey, {LuaArg(static_cast<int64_t>(nKey))});
    if (!r.bOk || r.values.empty()) return std::nullopt;
    return r.values[0].AsString();
}

namespace {
// A Lua array element read as text and parsed as the client's integers are (0 when not one).
int ElementInt(const Lua::LuaValue& v) {
    if (auto s = v.AsString()) return Util::Utils::GetInt(*s);
    if (auto n = v.AsInt()) return Util::Utils::GetInt(std::to_string(*n));
    return 0;
}
}  // namespace

std::optional<std::vector<int>> UIClient::GetConfigByKey(int nKey) {
    Lua::CallResult r = CallCached(m_LuaCommandGetConfigByKey, {LuaArg(static_cast<int64_t>(nKey))});
    if (!r.bOk || r.values.empty() || !r.values[0].AsRef() || !r.values[0].AsRef()->IsTable()) return std::nullopt;
    std::vector<int> out;
    for (const Lua::LuaValue& v : r.values[0].AsRef()->ArrayValues()) out.push_back(ElementInt(v));
    return out;
}

std::optional<int> UIClient::CachedInt(const Lua::LuaRef& fn, int nKey) {
    Lua::CallResult r = CallCached(fn, {LuaArg(static_cast<int64_t>(nKey))});
    if (!r.bOk || r.values.empty()) return std::nullopt;
    if (auto n = r.values[0].AsNumber(); n && *n >= INT32_MIN && *n <= INT32_MAX) return static_cast<int>(*n);
    return std::nullopt;
}

int UIClient::GetConfigData1ByKey(int nKey) { return CachedInt(m_LuaCommandGetConfigData1ByKey, nKey).value_or(0); }
int UIClient::GetConfigData2ByKey(int nKey) { return CachedInt(m_LuaCommandGetConfigData2ByKey, nKey).value_or(0); }
int UIClient::GetConfigData3ByKey(int nKey) { return CachedInt(m_LuaCommandGetConfigData3ByKey, nKey).value_or(0); }

void UIClient::Toast(const std::string& strValue) { CallCached(m_LuaCommandToast, {LuaArg(strValue)}); }

void UIClient::ToastByKey(int nKey) { CallCached(m_LuaCommandToastByKey, {LuaArg(static_cast<int64_t>(nKey))}); }

void UIClient::ToastByFormatKey(int nKey, const std::vector<LuaArg>& objs) {
    std::vector<LuaArg> args{LuaArg(static_cast<int64_t>(nKey))};
    args.insert(args.end(), objs.begin(), objs.end());
    CallCached(m_LuaCommandToastByKey, args);
}

void UIClient::PlayerPosSync(uint32_t id, float x, float y, int renderType) {
    if (!m_Initialized || !m_LuaCommandPlayerPosSync.IsAlive()) return;
    // The position goes as two numbers: the 2D vector of the engine has no Lua class here.
    CallCached(m_LuaCommandPlayerPosSync, {LuaArg(static_cast<uint64_t>(id)), LuaArg(static_cast<double>(x)),
                                           LuaArg(static_cast<double>(y)), LuaArg(static_cast<int64_t>(renderType))});
}

void UIClient::GetRoomerInfo(const std::string& strId, std::string& strName, int& nPetSkin, int& nHeroSkin) {
    Lua::CallResult r = CallCached(m_LuaCommandGetRoomerInfo, {LuaArg(strId)});
    if (!r.bOk || r.values.empty() || !r.values[0].AsRef()) return;
    const Lua::LuaValues lst = r.values[0].AsRef()->ArrayValues();
    if (lst.size() >= 1) {
        if (auto s = lst[0].AsString()) strName = *s;
        else if (auto n = lst[0].AsInt()) strName = std::to_string(*n);
    }
    if (lst.size() >= 2) nHeroSkin = ElementInt(lst[1]);
    if (lst.size() >= 3) nPetSkin = ElementInt(lst[2]);
}

Lua::CallResult UIClient::Call(const std::string& strFunction, const std::vector<LuaArg>& args) {
    if (!m_Initialized || m_luaState == nullptr || !m_luaState->HasFunction(strFunction)) return {};
    return m_luaState->Call(strFunction, Push(args));
}

bool UIClient::LobbyNetSend(int msgId, const std::string& data) {
    std::optional<NetDriver::Json> obj = NetDriver::ParseJson(data);
    if (!obj || !obj->is_object()) throw std::runtime_error("LobbyNetSend: the text is not a JSON object");
    // Usable before the facade started (the service holds nothing): the lookup is per send.
    LobbyNetService fallback;
    NetService& service = m_lNetService ? *m_lNetService : fallback;
    return service.Send(msgId, NetDriver::MsgRef(*obj));
}

// -- command registry --

void UIClient::RegCommandFunction(Lua::LuaState& state) {
    state.RegisterClass<UIClient>(kClientClass)
        .Static("LuaCommand", [](Lua::LuaArgs& args) { return UIClient::Instance().LuaCommand(args); });
}

Lua::LuaValues UIClient::LuaCommand(Lua::LuaArgs& args) {
    const std::string strAlias = args.String(1);
    std::shared_ptr<ILuaCommand> actor = FindLuaCommand(strAlias);
    if (!actor) {
        std::unique_ptr<ILuaCommand> made = CreateLuaCommand(strAlias + "Command");
        if (made) {
            actor = std::shared_ptr<ILuaCommand>(std::move(made));
            RegisterLuaCommand(strAlias, actor);
        }
    }
    if (!actor) {
        Engine::EngineLogger::LogError("command never registered:" + strAlias);
        return {};
    }
    // Rewind also when the command raises: a half-read cursor would shift every later call.
    struct Rewind {
        ILuaCommand& cmd;
        ~Rewind() { cmd.PostProcess(); }
    } rewind{*actor};
    return actor->Action(args);
}

void UIClient::RegisterLuaCommand(std::shared_ptr<ILuaCommand> actor) {
    if (!actor) return;
    const std::string strName = actor->name();
    RegisterLuaCommand(strName, std::move(actor));
}

void UIClient::RegisterLuaCommand(const std::string& strAlias, std::shared_ptr<ILuaCommand> actor) {
    if (!actor) return;
    if (m_LuaCommands.count(strAlias) != 0) {
        Engine::EngineLogger::LogError("Duplicated Command:" + actor->name());
        return;
    }
    m_LuaCommands.emplace(strAlias, std::move(actor));
}

std::unique_ptr<ILuaCommand> UIClient::CreateLuaCommand(const std::string& strCmdType) {
    std::unique_ptr<ILuaCommand> cmd = LuaCommandFactory::Make("Morvane.UI." + strCmdType);
    if (!cmd) Engine::EngineLogger::LogErrorFormat("Command type not found {0}", strCmdType);
    return cmd;
}

std::shared_ptr<ILuaCommand> UIClient::FindLuaCommand(const std::string& strKey) const {
    auto it = m_LuaCommands.find(strKey);
    return it == m_LuaCommands.end() ? nullptr : it->second;
}

// -- export --

void UIClient::Export(Lua::LuaState& state) {
    state.RegisterClass<SceneTransformHandle>(kTransformClass)
        .Method("IsAlive", [](SceneTransformHandle& self, Lua::LuaArgs&) {
            return Lua::LuaValues{Lua::LuaValue(!self.wpObject.expired())};
        });
    state.RegisterClass<UIClient>(kClientClass)
        .Method("LobbyNetSend", [](UIClient& self, Lua::LuaArgs& a) {
            const int64_t nId = a.Int(1);
            if (nId < INT32_MIN || nId > INT32_MAX) throw Lua::LuaArgError("LobbyNetSend: message id out of range");
            return Lua::LuaValues{Lua::LuaValue(self.LobbyNetSend(static_cast<int>(nId), a.String(2)))};
        });
    // The process-wide facade: Lua shares it without owning it.
    std::shared_ptr<UIClient> pInstance(&Instance(), [](UIClient*) {});
    state.SetGlobal(std::string(kClientClass) + ".Instance", Lua::LuaValue(state.NewObject<UIClient>(kClientClass, pInstance)));
}

}  // namespace Morvane::UI
