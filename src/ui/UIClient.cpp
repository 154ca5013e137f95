/*
 * Bridges the native game and its Lua interface scripts in both directions. StartUp binds a Lua
 * state, runs Main.Start and keeps handles to the script functions listed in one table; native
 * calls turn their arguments into Lua values and go through those handles, or through a lookup by
 * name. The other way round, Export registers the classes and the global instance that scripts
 * use, and LuaCommand runs native command objects by alias. Interface packages are loaded as a
 * pair of bundles tracked until both arrive, or at once from a single bundle. Script calls need
 * StartUp first: before it and after Dispose they do nothing or return defaults.
 */
#include "ui/UIClient.h"

#include <stdexcept>

#include "util/EngineLogger.h"
#include "core/IGameInstance.h"
#include "core/RunReport.h"
#include "net/LobbyWireCodec.h"
#include "platform/engine/AssetBundle.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Transform.h"
#include "platform/engine/Vector2.h"
#include "platform/lua/LuaArgs.h"
#include "platform/lua/LuaState.h"
#include "platform/uikit/GObject.h"
#include "platform/uikit/UIPackage.h"
#include "resources/AssetBundleInfo.h"
#include "resources/ModelManager.h"
#include "ui/LuaCommand.h"
#include "ui/LuaEngineTypes.h"
#include "ui/LuaManager.h"
#include "ui/NetService.h"
#include "util/Utils.h"

extern "C" {
#include <lua.h>
}

namespace Morvane::UI {

namespace Lua = Platform::Lua;

namespace {

// Scripts see this name, and Export derives the global "Morvane.UI.UIClient.Instance" from it, so
// changing it breaks scripts that use either.
constexpr const char* kClientClass = "Morvane.UI.UIClient";
constexpr const char* kTransformClass = LuaEngineTypes::kTransformClass;

}  // namespace

UIClient::UIClient() = default;
UIClient::~UIClient() = default;

// Created on first use and kept until the process exits, so bundle callbacks and Lua functions can
// reach it through here instead of holding a pointer that might go stale.
UIClient& UIClient::Instance() {
    static UIClient s_instance;
    return s_instance;
}

bool UIClient::StartUp() { return StartUp(LuaManager::lua()); }

// Returns false for a missing or closed state and otherwise whether Main.Start succeeded. A
// missing Main.Start is logged but still gives true. When Main.Start fails, the facade stays
// initialised and its function handles are still looked up, so a false result does not by itself
// mean that it is stopped.
bool UIClient::StartUp(Lua::LuaState* pState) {
    // A restart drops the handles of the previous state first, so values of two Lua states never
    // mix. This happens before the new state is checked: a restart with a bad state leaves the
    // facade closed.
    if (m_Initialized) Dispose();
    if (pState == nullptr || !pState->IsOpen()) {
        Engine::EngineLogger::LogError("UIClient.StartUp: no open Lua state");
        return false;
    }
    // The flag and the state are set before Main.Start runs, so calls by name already work from
    // inside that script. The cached handles are still empty then, and calls through them do
    // nothing until the loop at the end fills them.
    m_Initialized = true;
    m_lNetService = std::make_unique<LobbyNetService>();
    m_luaState = pState;
    // The commands' list and the command name's text are sized here, for the widest command and
    // a long name: the first command of a kind, in any frame of a battle, then fits.
    m_lstCommandValues.reserve(kWarmCommandValues);
    // Slot 0 is the command name's. SendCommandArgs keeps at least one element in the list, so the
    // text buffer grown here carries over from one command to the next.
    m_lstCommandValues.resize(1);
    m_lstCommandValues[0].SetText(std::string(kWarmCommandName, ' '));
    m_lstTransformObjects.reserve(kKeptTransforms);
    // Registered before Main.Start, because that script may run native commands straight away.
    RegCommandFunction(*pState);
    bool bOk = true;
    if (pState->HasFunction("Main.Start")) {
        bOk = pState->Call("Main.Start", {Lua::LuaValue(3)}).bOk;
    } else {
        Engine::EngineLogger::LogError("lua function not exist: Main.Start");
    }
    // Gives an empty handle when the name is missing or is not a function. The loss is logged once
    // here, and later calls through that handle return quietly.
    auto Lookup = [pState](const char* szName) {
        Lua::LuaValue v = pState->GetGlobal(szName);
        const Lua::LuaRef* pRef = v.AsRef();
        if (pRef && pRef->IsFunction()) return *pRef;
        Engine::EngineLogger::LogError(std::string("lua function not exist: ") + szName);
        return Lua::LuaRef();
    };
    // Runs after Main.Start so that functions defined by that script are found. A handle stays on
    // the function found now: if a script later assigns another function to the same name, the
    // cached calls keep using the old one until the next StartUp.
    for (const ScriptSlot& slot : ScriptSlots()) this->*slot.pRef = Lookup(slot.szName);
    return bOk;
}

// Pairs each script function's name with the member that caches its handle, so StartUp can fill
// them all in one loop. A new cached function needs an entry here and one in the reset list of
// Dispose; without the latter its handle would survive the closing of its state. The static array
// keeps the returned span valid.
std::span<const UIClient::ScriptSlot> UIClient::ScriptSlots() {
    static constexpr ScriptSlot kSlots[] = {
        {"UIManager.Command", &UIClient::m_LuaCommand},
        {"UIManager.OnNetMsg", &UIClient::m_LuaCommandMsg},
        {"UIManager.OnApplicationPause", &UIClient::m_LuaCommandOnApplicationPause},
        {"UIManager.GetLobbyVersion", &UIClient::m_LuaCommandGetLobbyVersion},
        {"UIManager.InitLanguage", &UIClient::m_LuaCommandInitLanguage},
        {"UIManager.GetRoleID", &UIClient::m_LuaCommandGetRoleID},
        {"UIManager.GetRoomID", &UIClient::m_LuaCommandGetRoomID},
        {"UIManager.GetStringByKey", &UIClient::m_LuaCommandGetStringByKey},
        {"UIManager.GetConfigByKey", &UIClient::m_LuaCommandGetConfigByKey},
        {"UIManager.GetConfigData1ByKey", &UIClient::m_LuaCommandGetConfigData1ByKey},
        {"UIManager.GetConfigData2ByKey", &UIClient::m_LuaCommandGetConfigData2ByKey},
        {"UIManager.GetConfigData3ByKey", &UIClient::m_LuaCommandGetConfigData3ByKey},
        {"UIManager.Toast", &UIClient::m_LuaCommandToast},
        {"UIManager.ToastByKey", &UIClient::m_LuaCommandToastByKey},
        {"UIManager.MessageBoxSingle", &UIClient::m_LuaCommandMessageBoxSingle},
        {"UIManager.MessageBoxDouble", &UIClient::m_LuaCommandMessageBoxDouble},
        {"UIManager.PlayerPosSync", &UIClient::m_LuaCommandPlayerPosSync},
        {"RoomManager.GetCurrRoomerInfoByID", &UIClient::m_LuaCommandGetRoomerInfo},
    };
    return kSlots;
}

// Derived from the slot table so the two lists cannot drift apart. Built on the first call and
// kept, which keeps the returned span valid.
std::span<const char* const> UIClient::ScriptFunctions() {
    static const std::vector<const char*> s_names = [] {
        std::vector<const char*> names;
        for (const ScriptSlot& slot : ScriptSlots()) names.push_back(slot.szName);
        return names;
    }();
    return s_names;
}

// A second call does nothing. The facade can be started again afterwards, since StartUp rebuilds
// what is dropped here.
void UIClient::Dispose() {
    if (!m_Initialized) return;
    // Cleared before the teardown, so a script call triggered by any of the steps below finds the
    // facade closed and returns.
    m_Initialized = false;
    m_LuaCommands.clear();
    // Their callbacks belong to the closing interface; bundles still on their way are given back
    // as they arrive (the generation no longer matches).
    for (auto& [strName, pending] : m_mapPendingPackages) {
        // Just the halves that have arrived are held here. With "_fui" landed and "_atlas0" still
        // loading, "_fui" goes back now and "_atlas0" goes back in OnPackageBundle, which finds no
        // matching entry.
        if (pending.pDesc) GiveBackBundle(strName + "_fui");
        if (pending.pRes) GiveBackBundle(strName + "_atlas0");
    }
    m_mapPendingPackages.clear();
    ++m_nPackageGeneration;
    if (m_lNetService) m_lNetService->Dispose();
    m_lNetService.reset();
    m_luaState = nullptr;
    m_lstCommandValues.clear();
    m_posSyncVector = Lua::LuaRef();
    m_posSyncKeyX = Lua::LuaRef();
    m_posSyncKeyY = Lua::LuaRef();
    // Makes the next PlayerPosSync build its table and keys again in the new state.
    m_bPosSyncVector = false;
    m_lstTransformObjects.clear();
    // Empty handles make CallCached and SendCommandArgs return early. The list has to cover the
    // members named in ScriptSlots.
    for (Lua::LuaRef* p : {&m_LuaCommand, &m_LuaCommandMsg, &m_LuaCommandOnApplicationPause, &m_LuaCommandGetLobbyVersion,
                           &m_LuaCommandInitLanguage, &m_LuaCommandGetRoleID, &m_LuaCommandGetRoomID,
                           &m_LuaCommandGetStringByKey, &m_LuaCommandGetConfigByKey, &m_LuaCommandGetConfigData1ByKey,
                           &m_LuaCommandGetConfigData2ByKey, &m_LuaCommandGetConfigData3ByKey, &m_LuaCommandToast,
                           &m_LuaCommandToastByKey, &m_LuaCommandMessageBoxSingle, &m_LuaCommandMessageBoxDouble,
                           &m_LuaCommandPlayerPosSync, &m_LuaCommandGetRoomerInfo})
        *p = Lua::LuaRef();
}

// Tries the alternatives of the argument in turn. An empty callback, a null transform or an
// alternative not handled here becomes nil, which holds the argument's place so that the ones
// after it do not shift.
Lua::LuaValue UIClient::ToLuaValue(const LuaArg& a) const {
    if (const bool* pB = std::get_if<bool>(&a)) return Lua::LuaValue(*pB);
    if (const int64_t* pI = std::get_if<int64_t>(&a)) return Lua::LuaValue(static_cast<long long>(*pI));
    if (const uint64_t* pU = std::get_if<uint64_t>(&a)) return Lua::LuaValue(static_cast<unsigned long>(*pU));
    if (const double* pF = std::get_if<double>(&a)) return Lua::LuaValue(*pF);
    if (const std::string* pS = std::get_if<std::string>(&a)) return Lua::LuaValue(*pS);
    if (const auto* pFn = std::get_if<std::function<void()>>(&a)) {
        if (!*pFn || m_luaState == nullptr) return Lua::LuaValue();
        // The callback is copied into the Lua function, so it lives as long as the script keeps
        // that function and not just for the call. Arguments the script passes are ignored, and it
        // gets nothing back.
        return Lua::LuaValue(m_luaState->MakeFunction([fn = *pFn](Lua::LuaArgs&) {
            fn();
            return Lua::LuaValues{};
        }));
    }
    if (Platform::Transform* const* pTf = std::get_if<Platform::Transform*>(&a)) {
        Platform::SceneObject* pObject = *pTf ? (*pTf)->gameObject() : nullptr;
        if (pObject == nullptr || m_luaState == nullptr) return Lua::LuaValue();
        return TransformValue(*pObject);
    }
    return Lua::LuaValue();
}

// Hands out the same Lua value for a scene object as long as it is kept, instead of building one
// per command. The caller has to make sure that m_luaState is set, as ToLuaValue does.
Lua::LuaValue UIClient::TransformValue(Platform::SceneObject& object) const {
    // A kept object counts while its scene object lives (the address is then still that object,
    // not a later one's) and its script state is open.
    auto live = [](const TransformObject& kept) {
        const Lua::LuaRef* pRef = kept.value.AsRef();
        return !kept.wpObject.expired() && pRef != nullptr && pRef->IsAlive();
    };
    for (const TransformObject& kept : m_lstTransformObjects) {
        if (kept.pObject == &object && live(kept)) return kept.value;
    }
    // Reached on a miss. Dead entries go first, so a live one is evicted just when the list is
    // full of live ones. The one evicted is the oldest added, not the least recently used. Making
    // room before the push also keeps the list within the capacity reserved in StartUp.
    std::erase_if(m_lstTransformObjects, [&](const TransformObject& kept) { return !live(kept); });
    if (m_lstTransformObjects.size() >= kKeptTransforms) m_lstTransformObjects.erase(m_lstTransformObjects.begin());
    Lua::LuaValue value = LuaEngineTypes::PushTransform(*m_luaState, object.transform());
    m_lstTransformObjects.push_back(TransformObject{object.Weak(), &object, value});
    return value;
}

Lua::LuaValues UIClient::Push(std::span<const LuaArg> args) const {
    Lua::LuaValues out;
    out.reserve(args.size());
    for (const LuaArg& a : args) out.push_back(ToLuaValue(a));
    return out;
}

// Shared path for the cached functions. When the facade is closed or the handle is dead it returns
// a default result; callers check both bOk and an empty value list, so a missing function ends in
// their own default.
Lua::CallResult UIClient::CallCached(const Lua::LuaRef& fn, std::span<const LuaArg> args) const {
    if (!m_Initialized || !fn.IsAlive()) return {};
    return fn.Call(Push(args));
}

void UIClient::SendCommand(const std::string& strCmd, const std::vector<LuaArg>& args, const ResultStep& funcResult) {
    SendCommandArgs(strCmd, std::span<const LuaArg>(args), funcResult);
}

// Sends a command name followed by its arguments to UIManager.Command. funcResult runs before this
// returns, and just when the script call succeeded; a dropped or failed command does not report
// back through it.
void UIClient::SendCommandArgs(std::string_view strCmd, std::span<const LuaArg> args, const ResultStep& funcResult) {
    if (!m_Initialized || !m_LuaCommand.IsAlive()) return;
    Engine::IGameInstance::RunningCall call;  // the scripts may leave the world from this notice
    // Commands come during play (state tips, kills): their texts are refilled into the buffers of
    // the last command's. A command sent from inside this one's call refills the list too, which
    // is harmless: the call has pushed its arguments before the function runs.
    m_lstCommandValues.resize(args.size() + 1);
    // The name takes slot 0 and argument i takes slot i + 1: a command with two arguments uses
    // three slots. Texts are refilled in place to reuse their buffers, while other kinds are
    // replaced by a fresh value.
    m_lstCommandValues[0].SetText(strCmd);
    for (size_t i = 0; i < args.size(); ++i) {
        if (const std::string* pS = std::get_if<std::string>(&args[i])) {
            m_lstCommandValues[i + 1].SetText(*pS);
        } else {
            m_lstCommandValues[i + 1] = ToLuaValue(args[i]);
        }
    }
    Lua::CallResult result = m_LuaCommand.Call(m_lstCommandValues);
    // Handles (functions, transforms) must not outlive the call, nor a long text stay held.
    constexpr size_t kKeptTextBytes = 256;
    for (Lua::LuaValue& v : m_lstCommandValues) {
        if (v.GetKind() == Lua::LuaValue::Kind::Ref || v.Text().size() > kKeptTextBytes) v = Lua::LuaValue();
    }
    // Comes last, when the shared list is no longer needed, so this step may itself send a
    // command. The running-call guard above still covers it.
    if (result.bOk && funcResult) funcResult(result.values);
}

void UIClient::OnLobbyNetMsg(int msgId, const NetDriver::Json& data) {
    // Anything but a JSON object is dropped without a log. The overload taking raw text makes no
    // such check and passes on what it is given.
    if (!data.is_object()) return;
    OnLobbyNetMsg(msgId, NetDriver::JsonToText(data));
}

void UIClient::OnLobbyNetMsg(int msgId, const std::string& rawData) {
    CallCached(m_LuaCommandMsg, {LuaArg(static_cast<int64_t>(msgId)), LuaArg(rawData)});
}

// False also covers a closed facade, a missing function, a script error and a result that does not
// read as a boolean.
bool UIClient::GetLobbyVersion(int nLobbyVersionLimit) {
    Lua::CallResult r = CallCached(m_LuaCommandGetLobbyVersion, {LuaArg(static_cast<int64_t>(nLobbyVersionLimit))});
    return r.bOk && !r.values.empty() && r.values[0].AsBool().value_or(false);
}

void UIClient::OnApplicationPause(bool bPause) { CallCached(m_LuaCommandOnApplicationPause, {LuaArg(bPause)}); }

void UIClient::InitLanguage(const std::string& strLanguage) { CallCached(m_LuaCommandInitLanguage, {LuaArg(strLanguage)}); }

// An empty string stands for a closed facade, a failed call and a result that is not text alike,
// so callers cannot tell these apart.
std::string UIClient::GetRoleID() {
    Lua::CallResult r = CallCached(m_LuaCommandGetRoleID, {});
    return r.bOk && !r.values.empty() ? r.values[0].AsString().value_or(std::string()) : std::string();
}

std::string UIClient::GetRoomID() {
    Lua::CallResult r = CallCached(m_LuaCommandGetRoomID, {});
    return r.bOk && !r.values.empty() ? r.values[0].AsString().value_or(std::string()) : std::string();
}

// Unlike the id getters, this keeps a missing text (nullopt) apart from one that is empty.
std::optional<std::string> UIClient::GetStringByKey(int nKey) {
    Lua::CallResult r = CallCached(m_LuaCommandGetStringByKey, {LuaArg(static_cast<int64_t>(nKey))});
    if (!r.bOk || r.values.empty()) return std::nullopt;
    return r.values[0].AsString();
}

namespace {
// A Lua array element read as text and parsed as the client's integers are (0 when not one).
int ElementInt(const Lua::LuaValue& v) {
    // Integers take the same route as text, through the parser, so a value too large for int is
    // judged by that parser rather than cut by a cast.
    if (auto s = v.AsString()) return Util::Utils::GetInt(*s);
    if (auto n = v.AsInt()) return Util::Utils::GetInt(std::to_string(*n));
    return 0;
}
}  // namespace

// Returns nullopt when the script gives no table, but an empty vector for an empty table. Elements
// that are not integers stay in the list as 0, so positions match the script's array.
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
    // The range is checked before the cast because converting a double that does not fit into int
    // is undefined; NaN fails both comparisons and is refused too. Fractions are cut towards zero:
    // 7.9 gives 7 and -7.9 gives -7.
    if (auto n = r.values[0].AsNumber(); n && *n >= INT32_MIN && *n <= INT32_MAX) return static_cast<int>(*n);
    return std::nullopt;
}

// For these three getters 0 means either a stored zero or no usable value; CachedInt is what tells
// the two apart.
int UIClient::GetConfigData1ByKey(int nKey) { return CachedInt(m_LuaCommandGetConfigData1ByKey, nKey).value_or(0); }
int UIClient::GetConfigData2ByKey(int nKey) { return CachedInt(m_LuaCommandGetConfigData2ByKey, nKey).value_or(0); }
int UIClient::GetConfigData3ByKey(int nKey) { return CachedInt(m_LuaCommandGetConfigData3ByKey, nKey).value_or(0); }

void UIClient::Toast(const std::string& strValue) { CallCached(m_LuaCommandToast, {LuaArg(strValue)}); }

void UIClient::ToastByKey(int nKey) { CallCached(m_LuaCommandToastByKey, {LuaArg(static_cast<int64_t>(nKey))}); }

// Uses the same script function as ToastByKey, with the format values following the key.
void UIClient::ToastByFormatKey(int nKey, const std::vector<LuaArg>& objs) {
    std::vector<LuaArg> args{LuaArg(static_cast<int64_t>(nKey))};
    args.insert(args.end(), objs.begin(), objs.end());
    CallCached(m_LuaCommandToastByKey, args);
}

void UIClient::MessageBoxSingle(const std::string& strTitle, const std::string& strMessage, const std::string& strBtnTitle,
                                bool bHasClose, std::function<void()> callbackBtn, std::function<void()> callbackClose) {
    std::vector<LuaArg> args{LuaArg(strTitle), LuaArg(strMessage), LuaArg(strBtnTitle), LuaArg(bHasClose)};
    // Unset callbacks are left out rather than sent as nil: the script gets six arguments when
    // both are set and four when neither is.
    for (auto* p : {&callbackBtn, &callbackClose})
        if (*p) args.emplace_back(std::move(*p));
    CallCached(m_LuaCommandMessageBoxSingle, args);
}

void UIClient::MessageBoxDouble(const std::string& strTitle, const std::string& strMessage, const std::string& strBtnTitle1,
                                const std::string& strBtnTitle2, bool bHasClose, std::function<void()> callbackBtn1,
                                std::function<void()> callbackBtn2, std::function<void()> callbackClose) {
    std::vector<LuaArg> args{LuaArg(strTitle), LuaArg(strMessage), LuaArg(strBtnTitle1), LuaArg(strBtnTitle2), LuaArg(bHasClose)};
    // As in the single-button box, unset callbacks add no argument, so the script gets between
    // five and eight.
    for (auto* p : {&callbackBtn1, &callbackBtn2, &callbackClose})
        if (*p) args.emplace_back(std::move(*p));
    CallCached(m_LuaCommandMessageBoxDouble, args);
}

// The script receives the same table on each call, with x and y overwritten. A script that wants
// to keep a position must copy the numbers, since a stored table would show the latest pawn's.
void UIClient::PlayerPosSync(uint32_t id, const Platform::Vector2& pos, int renderType) {
    if (!m_Initialized || !m_LuaCommandPlayerPosSync.IsAlive() || m_luaState == nullptr) return;
    if (!m_bPosSyncVector) {
        m_posSyncVector = m_luaState->MakeArray({});
        m_posSyncKeyX = m_luaState->MakeRef(Lua::LuaValue("x"));
        m_posSyncKeyY = m_luaState->MakeRef(Lua::LuaValue("y"));
        // The flag stays unset on failure, so the next call tries to build the three values again.
        if (!m_posSyncVector.IsTable() || !m_posSyncKeyX.IsAlive() || !m_posSyncKeyY.IsAlive()) return;
        m_bPosSyncVector = true;
    }
    // Every pawn, every frame: the arguments go straight onto the stack, the vector table refilled.
    m_LuaCommandPlayerPosSync.CallPushing(3, [&](lua_State* L) {
        lua_pushnumber(L, static_cast<lua_Number>(id));
        // Each kept value onto this call's state, or false (nothing left pushed on any state).
        auto PushKept = [L](const Lua::LuaRef& ref) {
            lua_State* LKept = ref.PushRaw();
            if (LKept != L && LKept != nullptr) lua_pop(LKept, 1);
            return LKept == L;
        };
        if (!PushKept(m_posSyncVector)) {
            // The nil fills the vector's place: CallPushing was told to expect three arguments,
            // and a missing one would shift renderType.
            lua_pushnil(L);
        } else {
            // Raw sets: a metatable a script gave the vector must not run outside a protected call.
            if (PushKept(m_posSyncKeyX)) {
                lua_pushnumber(L, static_cast<lua_Number>(pos.x));
                // With key and value on top, the table sits at -3. The raw set pops both and
                // leaves the table on top, where it serves as the second argument.
                lua_rawset(L, -3);
            }
            if (PushKept(m_posSyncKeyY)) {
                lua_pushnumber(L, static_cast<lua_Number>(pos.y));
                lua_rawset(L, -3);
            }
        }
        lua_pushnumber(L, static_cast<lua_Number>(renderType));
    });
}

// The outputs are written just for the list entries that exist, and are left untouched when the
// call fails or returns no table, so the caller should fill in defaults beforehand.
void UIClient::GetRoomerInfo(const std::string& strId, std::string& strName, int& nPetSkin, int& nHeroSkin) {
    Lua::CallResult r = CallCached(m_LuaCommandGetRoomerInfo, {LuaArg(strId)});
    if (!r.bOk || r.values.empty() || !r.values[0].AsRef()) return;
    const Lua::LuaValues lst = r.values[0].AsRef()->ArrayValues();
    if (lst.size() >= 1) {
        if (auto s = lst[0].AsString()) strName = *s;
        else if (auto n = lst[0].AsInt()) strName = std::to_string(*n);
    }
    // The script's order is name, hero skin, pet skin, which differs from the order of the
    // parameters. A list of two entries sets strName and nHeroSkin and leaves nPetSkin as it was.
    if (lst.size() >= 2) nHeroSkin = ElementInt(lst[1]);
    if (lst.size() >= 3) nPetSkin = ElementInt(lst[2]);
}

// Looks the function up by name on each call, so it follows a script that redefines it, unlike the
// cached handles. A missing function gives a default result without a log.
Lua::CallResult UIClient::Call(const std::string& strFunction, const std::vector<LuaArg>& args) {
    if (!m_Initialized || m_luaState == nullptr || !m_luaState->HasFunction(strFunction)) return {};
    return m_luaState->Call(strFunction, Push(args));
}

// Call already skips a missing function, so the two behave the same.
Lua::CallResult UIClient::CallIfExists(const std::string& strFunction, const std::vector<LuaArg>& args) {
    return Call(strFunction, args);
}

// A nil value covers a window that was not found as well as a missing function or a failed call.
Lua::LuaValue UIClient::FindUI(const std::string& strPackage, const std::string& strComponent) {
    Lua::CallResult r = CallIfExists("UIManager.FindUI", {LuaArg(strPackage), LuaArg(strComponent)});
    return r.bOk && !r.values.empty() ? r.values[0] : Lua::LuaValue();
}

// Works through what FindUI may return: nil or false means closed, and a plain value such as true
// or a number means open. A toolkit object answers with its own visibility, a table with its
// "visible" field, and any other handle counts as open.
bool UIClient::IsOpened(const std::string& strPackage, const std::string& strComponent) {
    const Lua::LuaValue found = FindUI(strPackage, strComponent);
    if (found.IsNil() || found.AsBool() == std::optional<bool>(false)) return false;
    const Lua::LuaRef* pRef = found.AsRef();
    if (pRef == nullptr) return true;
    // Scripts hand back the toolkit's own objects as well as plain tables standing for a window.
    if (const auto* pObject = Lua::RefObject<Platform::UI::GObject>(*pRef)) return pObject->visible();
    if (!pRef->IsTable()) return true;
    // Raw read: a script's metamethod must not run (and must not raise) outside a protected call.
    lua_State* L = pRef->PushRaw();
    // The handle could not be pushed, so there is nothing to read and the window counts as closed.
    // Nothing was left on the stack to pop.
    if (L == nullptr) return false;
    lua_pushstring(L, "visible");
    lua_rawget(L, -2);
    // Tests the type first because lua_toboolean also gives 0 for nil. A table without a "visible"
    // field therefore counts as shown, and just an explicit false hides it.
    const bool bHidden = lua_type(L, -1) == LUA_TBOOLEAN && lua_toboolean(L, -1) == 0;
    // Removes the field's value and the table, leaving the stack as it was before PushRaw.
    lua_pop(L, 2);
    return !bHidden;
}

Lua::LuaValue UIClient::OpenUI(const std::string& strPackage, const std::string& strComponent, const std::vector<LuaArg>& extra) {
    // Checked before the package is touched, so no bundle is loaded for a window that no script
    // could open.
    if (!m_Initialized || m_luaState == nullptr || !m_luaState->HasFunction("UIManager.OpenUI")) return {};
    // Loads in place, so the package is available when the script builds the window. A failed load
    // is logged there, and the script is still called.
    AddPackageIfNot(strPackage);
    std::vector<LuaArg> args{LuaArg(strPackage), LuaArg(strComponent)};
    args.insert(args.end(), extra.begin(), extra.end());
    Lua::CallResult r = CallIfExists("UIManager.OpenUI", args);
    return r.bOk && !r.values.empty() ? r.values[0] : Lua::LuaValue();
}

void UIClient::Show(const std::string& strPackage, const std::string& strComponent, bool bShow) {
    CallIfExists("UIManager.ShowUI", {LuaArg(strPackage), LuaArg(strComponent), LuaArg(bShow)});
}

void UIClient::CloseUI(const std::string& strPackage, const std::string& strComponent) {
    CallIfExists("UIManager.CloseUI", {LuaArg(strPackage), LuaArg(strComponent)});
}

void UIClient::PushModel(const std::string& strModelName, int nId, const std::vector<LuaArg>& extra) {
    std::vector<LuaArg> args{LuaArg(strModelName), LuaArg(static_cast<int64_t>(nId))};
    args.insert(args.end(), extra.begin(), extra.end());
    CallIfExists("ModelManager.PushModel", args);
}

void UIClient::DeleteModel(const std::string& strModelName, int nId) {
    CallIfExists("ModelManager.DeleteModel", {LuaArg(strModelName), LuaArg(static_cast<int64_t>(nId))});
}

void UIClient::AddModelByName(const std::string& strModelName, const NetDriver::Json& data) {
    CallIfExists("ModelManager.AddModelWithJsonStringByName", {LuaArg(strModelName), LuaArg(NetDriver::JsonToText(data))});
}

// Each entry becomes a separate JSON text after the model name, so three entries make a call with
// four arguments.
void UIClient::AddModelsByName(const std::string& strModelName, const std::vector<NetDriver::Json>& data) {
    std::vector<LuaArg> args{LuaArg(strModelName)};
    for (const NetDriver::Json& j : data) args.emplace_back(NetDriver::JsonToText(j));
    CallIfExists("ModelManager.AddModelsWithJsonStringByName", args);
}

void UIClient::SendCommandJson(const std::string& strCmd, const NetDriver::Json& data) {
    if (!m_Initialized || m_luaState == nullptr) return;
    // CallIfExists would skip a missing function silently; this check gets it into the log.
    if (!m_luaState->HasFunction("UIManager.CommandJson")) {
        Engine::EngineLogger::LogError("UIManager.CommandJson not found");
        return;
    }
    CallIfExists("UIManager.CommandJson", {LuaArg(strCmd), LuaArg(NetDriver::JsonToText(data))});
}

// -- interface packages --

void UIClient::AddPackageAsyncIfNot(const std::string& strPackage, std::function<void()> onComplete) {
    // A package that is already there completes inside this call, so the caller must be ready for
    // onComplete to run before this returns.
    if (Platform::UI::UIPackage::GetByName(strPackage) != nullptr) {
        if (onComplete) onComplete();
        return;
    }
    if (auto it = m_mapPendingPackages.find(strPackage); it != m_mapPendingPackages.end()) {
        // One pair of loads per package: a second pair would add it twice and leak a pair.
        if (onComplete) it->second.lstOnComplete.push_back(std::move(onComplete));
        return;
    }
    // The entry has to exist before a load starts, because a loader may answer at once: the
    // default one below does so with null when there is no ModelManager.
    PendingPackage& pending = m_mapPendingPackages[strPackage];
    // Ties the bundle callbacks to this request. If request 4 fails and the package is asked for
    // again as 5, a late bundle of 4 no longer matches and is given back instead of being paired
    // with one of 5.
    pending.nGeneration = ++m_nPackageGeneration;
    if (onComplete) pending.lstOnComplete.push_back(std::move(onComplete));
    // Copied out because the entry, and with it the reference, may be gone once the first load has
    // answered with a failure.
    const uint64_t nGeneration = pending.nGeneration;
    auto fnAsync = m_packageLoader.fnAsync;
    if (!fnAsync) {
        fnAsync = [](const std::string& strBundle, BundleDone fnDone) {
            Engine::ModelManager* pManager = Engine::ModelManager::Instance();
            if (pManager == nullptr) {
                fnDone(nullptr);
                return;
            }
            pManager->AsyncLoadBundle(strBundle, std::any{},
                                      [fnDone](const std::shared_ptr<Engine::ModelLoad>&, const std::shared_ptr<Engine::AssetBundleInfo>& pInfo,
                                               const std::shared_ptr<Platform::Asset>&) { fnDone(pInfo ? pInfo->assetBundle : nullptr); },
                                      -1, false, false);
        };
    }
    // The second bundle is requested even if the first failed at once and removed the entry.
    // OnPackageBundle then finds no match and gives it back.
    for (const bool bDesc : {true, false}) {
        const std::string strBundle = strPackage + (bDesc ? "_fui" : "_atlas0");
        fnAsync(strBundle, [strPackage, nGeneration, bDesc, strBundle](std::shared_ptr<Platform::AssetBundle> pBundle) {
            UIClient::Instance().OnPackageBundle(strPackage, nGeneration, bDesc, strBundle, std::move(pBundle));
        });
    }
}

// Takes one half of a pair and adds the package once both are in. When a load fails or the package
// is refused, the waiting callbacks are dropped without being called.
void UIClient::OnPackageBundle(const std::string& strPackage, uint64_t nGeneration, bool bDesc, const std::string& strBundle,
                               std::shared_ptr<Platform::AssetBundle> pBundle) {
    auto GiveBack = [this](const std::string& strName) { GiveBackBundle(strName); };
    auto it = m_mapPendingPackages.find(strPackage);
    if (it == m_mapPendingPackages.end() || it->second.nGeneration != nGeneration) {
        // The entry failed or was dropped meanwhile: nobody takes this bundle any more.
        if (pBundle) GiveBack(strBundle);
        return;
    }
    PendingPackage& pending = it->second;
    const std::string strPartner = strPackage + (bDesc ? "_atlas0" : "_fui");
    if (!pBundle) {
        Engine::EngineLogger::LogErrorFormat("AddPackageAsyncIfNot bundle failed: {0}", strBundle);
        // Returns the partner if it has already landed. One still on its way finds the entry
        // erased when it arrives and is given back by the check above.
        if ((bDesc ? pending.pRes : pending.pDesc) != nullptr) GiveBack(strPartner);
        m_mapPendingPackages.erase(it);
        return;
    }
    (bDesc ? pending.pDesc : pending.pRes) = std::move(pBundle);
    (bDesc ? pending.bDescDone : pending.bResDone) = true;
    // If "_atlas0" lands first it sets bResDone and stops here; "_fui" then finds both flags set
    // and goes on.
    if (!pending.bDescDone || !pending.bResDone) return;
    // The entry is moved out and erased before any callback runs, so a callback may request
    // packages again, this one included, without disturbing a reference in use here.
    PendingPackage done = std::move(pending);
    m_mapPendingPackages.erase(it);
    if (Platform::UI::UIPackage::GetByName(strPackage) != nullptr) {
        // Added at once meanwhile: that add serves the callers, and this pair is nobody's.
        GiveBack(strPackage + "_fui");
        GiveBack(strPackage + "_atlas0");
    } else if (Platform::UI::UIPackage::AddPackage(done.pDesc, done.pRes) == nullptr) {
        Engine::EngineLogger::LogErrorFormat("AddPackageAsyncIfNot package refused: {0}", strPackage);
        GiveBack(strPackage + "_fui");
        GiveBack(strPackage + "_atlas0");
        return;
    }
    for (auto& fn : done.lstOnComplete)
        if (fn) fn();
}

// Has to match the source that the bundles came from: with fnAsync set but fnRelease not, bundles
// would go back to the ModelManager, which did not load them. Without either target nothing
// happens.
void UIClient::GiveBackBundle(const std::string& strBundle) {
    if (m_packageLoader.fnRelease) m_packageLoader.fnRelease(strBundle);
    else if (Engine::ModelManager* pManager = Engine::ModelManager::Instance()) pManager->ClearModel(strBundle);
}

// Loads in place from a single bundle and does not look at pending pairs. If a pair is in flight
// for the same package, OnPackageBundle finds the package present, returns the pair and still
// calls the waiting callbacks.
void UIClient::AddPackageIfNot(const std::string& strPackage) {
    if (Platform::UI::UIPackage::GetByName(strPackage) != nullptr) return;
    std::shared_ptr<Platform::AssetBundle> pBundle;
    if (m_packageLoader.fnSync) {
        pBundle = m_packageLoader.fnSync(strPackage);
    } else if (Engine::ModelManager* pManager = Engine::ModelManager::Instance()) {
        pBundle = pManager->SyncLoadBundleUI(Engine::MODEL_LOAD_TYPE_UIPANEL, strPackage);
    }
    if (!pBundle) {
        Engine::EngineLogger::LogError("AddPackageIfNot ab is null:" + strPackage);
        return;
    }
    if (Platform::UI::UIPackage::AddPackage(pBundle) == nullptr) pBundle->Unload(true);  // refused: still ours
}

void UIClient::RemovePackage(const std::string& strPackage) { Platform::UI::UIPackage::RemovePackage(strPackage); }

bool UIClient::LobbyNetSend(int msgId, const std::string& data) {
    // Text that does not parse and JSON that is not an object, such as an array, both raise here,
    // before the service sees anything.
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

// The first argument is the alias. An unknown alias is turned into a type name once, and the
// command object is then kept for later calls: alias "Foo" looks for "FooCommand", which the
// factory gets as "Morvane.UI.FooCommand". As one object serves all calls of its alias, its read
// position must be reset after each.
Lua::LuaValues UIClient::LuaCommand(Lua::LuaArgs& args) {
    const std::string strAlias = args.String(1);
    // This shared pointer keeps the command alive through its own Action, even if that closes the
    // facade and Dispose clears the registry.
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
    Lua::LuaValues results = actor->Action(args);
    // Reached when Action returns normally; a command that raises is not counted.
    Engine::RunReport::Instance().Count("registered command run");
    return results;
}

void UIClient::RegisterLuaCommand(std::shared_ptr<ILuaCommand> actor) {
    if (!actor) return;
    // Read in a statement of its own: in a single call, the move could empty the pointer before
    // name() is evaluated, since the order of arguments is not fixed.
    const std::string strName = actor->name();
    RegisterLuaCommand(strName, std::move(actor));
}

void UIClient::RegisterLuaCommand(const std::string& strAlias, std::shared_ptr<ILuaCommand> actor) {
    if (!actor) return;
    // The first registration wins. A second one under the same alias is logged and dropped, so an
    // existing command is not replaced.
    if (m_LuaCommands.count(strAlias) != 0) {
        Engine::EngineLogger::LogError("Duplicated Command:" + actor->name());
        return;
    }
    m_LuaCommands.emplace(strAlias, std::move(actor));
}

// Returns null for an unknown type after logging it. LuaCommand then logs the alias as well, so
// one bad alias leaves two messages.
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
    // A script reads where a preview put what it shows (nil once the object is gone); it never
    // moves it: the previews own their objects.
    Lua::LuaState* pState = &state;
    // Gives null once the object is gone. The methods below turn that into nil, except ChildCount,
    // which answers 0.
    auto Live = [](SceneTransformHandle& self) -> Platform::Transform* {
        std::shared_ptr<Platform::SceneObject> pObject = self.wpObject.lock();
        return pObject ? pObject->transform() : nullptr;
    };
    LuaEngineTypes::WarmTransforms();
    state.RegisterClass<SceneTransformHandle>(kTransformClass)
        .Method("IsAlive", [](SceneTransformHandle& self, Lua::LuaArgs&) {
            return Lua::LuaValues{Lua::LuaValue(!self.wpObject.expired())};
        })
        .Method("Name", [Live](SceneTransformHandle& self, Lua::LuaArgs&) {
            Platform::Transform* p = Live(self);
            return Lua::LuaValues{p ? Lua::LuaValue(p->gameObject()->name()) : Lua::LuaValue()};
        })
        .Method("LocalPosition", [Live, pState](SceneTransformHandle& self, Lua::LuaArgs&) {
            Platform::Transform* p = Live(self);
            return Lua::LuaValues{p ? LuaEngineTypes::Push(*pState, p->localPosition()) : Lua::LuaValue()};
        })
        .Method("LocalScale", [Live, pState](SceneTransformHandle& self, Lua::LuaArgs&) {
            Platform::Transform* p = Live(self);
            return Lua::LuaValues{p ? LuaEngineTypes::Push(*pState, p->localScale()) : Lua::LuaValue()};
        })
        .Method("ChildCount", [Live](SceneTransformHandle& self, Lua::LuaArgs&) {
            Platform::Transform* p = Live(self);
            return Lua::LuaValues{Lua::LuaValue(p ? p->childCount() : 0)};
        })
        // Children from 1, as Lua counts; nil past the end.
        .Method("Child", [Live, pState](SceneTransformHandle& self, Lua::LuaArgs& a) {
            Platform::Transform* p = Live(self);
            const int64_t n = a.Int(1);
            // The bounds are checked on the 64-bit value before the cast, so a huge index gives
            // nil rather than wrapping to a valid one. With three children, 3 reads GetChild(2),
            // and both 0 and 4 give nil.
            if (p == nullptr || n < 1 || n > p->childCount()) return Lua::LuaValues{Lua::LuaValue()};
            return Lua::LuaValues{LuaEngineTypes::PushTransform(*pState, p->GetChild(static_cast<int>(n - 1)))};
        });
    state.RegisterClass<UIClient>(kClientClass)
        .Method("LobbyNetSend", [](UIClient& self, Lua::LuaArgs& a) {
            const int64_t nId = a.Int(1);
            // Refuses ids that an int cannot hold: 2147483648 raises an argument error instead of
            // being narrowed into a different message id.
            if (nId < INT32_MIN || nId > INT32_MAX) throw Lua::LuaArgError("LobbyNetSend: message id out of range");
            return Lua::LuaValues{Lua::LuaValue(self.LobbyNetSend(static_cast<int>(nId), a.String(2)))};
        });
    state.RegisterClass<UIClient>(kClientClass)
        .Method("AddPackageAsyncIfNot", [](UIClient& self, Lua::LuaArgs& a) {
            std::function<void()> onComplete;
            // The script's function is held by a handle that goes dead with its state: a pair that
            // lands after a restart calls nothing.
            if (std::optional<Lua::LuaRef> fn = a.OptionalCallback(2)) onComplete = [ref = *fn] { ref.Call(); };
            self.AddPackageAsyncIfNot(a.String(1), std::move(onComplete));
            return Lua::LuaValues{};
        })
        .Method("AddPackageIfNot", [](UIClient& self, Lua::LuaArgs& a) {
            self.AddPackageIfNot(a.String(1));
            return Lua::LuaValues{};
        })
        .Method("RemovePackage", [](UIClient& self, Lua::LuaArgs& a) {
            self.RemovePackage(a.String(1));
            return Lua::LuaValues{};
        })
        .Method("IsOpened", [](UIClient& self, Lua::LuaArgs& a) {
            return Lua::LuaValues{Lua::LuaValue(self.IsOpened(a.String(1), a.String(2)))};
        });
    // Each function is copied into its method, so the method does not depend on the list that this
    // loop walks. The instance is accepted and ignored, as these functions work from the Lua
    // arguments alone.
    for (auto& [strName, fn] : PreviewLuaFunctions())
        state.RegisterClass<UIClient>(kClientClass).Method(strName, [fn = fn](UIClient&, Lua::LuaArgs& a) { return fn(a); });
    state.RegisterClass<UIClient>(kClientClass)
        .Method("PlayGoWrapperAnimation", [fn = PlayGoWrapperAnimationLua()](UIClient&, Lua::LuaArgs& a) { return fn(a); });
    // The process-wide facade: Lua shares it without owning it.
    std::shared_ptr<UIClient> pInstance(&Instance(), [](UIClient*) {});
    // Comes last because NewObject refers to the class by name, which the registrations above have
    // set up.
    state.SetGlobal(std::string(kClientClass) + ".Instance", Lua::LuaValue(state.NewObject<UIClient>(kClientClass, pInstance)));
}

}  // namespace Morvane::UI
