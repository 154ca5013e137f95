/*
 * Runs a real Lua state whose interface functions are generated stubs, and records the calls that
 * reach them. ResetForTest opens the state, registers __record, generates a stub for each name
 * UIClient lists and starts the facade on the result. A stub passes its own name and arguments to
 * __record, which stores them and returns the answer a test has set, if there is one. Reading
 * calls or setting an answer starts the recorder when it is not running, and such a start drops
 * earlier calls and answers.
 */
#include "support/LuaUI.h"

extern "C" {
#include <lua.h>
}

#include <map>
#include <sstream>
#include <type_traits>
#include <variant>

#include "platform/lua/LuaState.h"
#include "ui/UINotices.h"

namespace Morvane::Test {

namespace Lua = Platform::Lua;

namespace {

std::map<std::string, Morvane::UI::LuaArg>& Results() {
    static std::map<std::string, Morvane::UI::LuaArg> s_results;
    return s_results;
}

// AsInt has to come before AsNumber, or whole numbers would be recorded as doubles. A function is
// captured through its own copy of the reference. Values that match no case, such as tables,
// become a null Transform pointer, which Describe prints as "?".
Morvane::UI::LuaArg FromLua(const Lua::LuaValue& v) {
    if (auto b = v.AsBool()) return *b;
    if (auto n = v.AsInt()) return static_cast<int64_t>(*n);
    if (auto f = v.AsNumber()) return *f;
    if (auto s = v.AsString()) return *s;
    if (const Lua::LuaRef* pRef = v.AsRef(); pRef && pRef->IsFunction()) {
        Lua::LuaRef ref = *pRef;
        return std::function<void()>([ref] { ref.Call(); });
    }
    return static_cast<Platform::Transform*>(nullptr);
}

Lua::LuaValue ToLua(const Morvane::UI::LuaArg& a) {
    if (const bool* p = std::get_if<bool>(&a)) return *p;
    if (const int64_t* p = std::get_if<int64_t>(&a)) return static_cast<long long>(*p);
    if (const uint64_t* p = std::get_if<uint64_t>(&a)) return static_cast<unsigned long>(*p);
    if (const double* p = std::get_if<double>(&a)) return *p;
    if (const std::string* p = std::get_if<std::string>(&a)) return *p;
    return {};
}

}  // namespace

std::string LuaCall::CommandName() const {
    if (!args.empty())
        if (const auto* p = std::get_if<std::string>(&args.front())) return *p;
    return std::string();
}

std::string LuaCall::Describe() const {
    std::ostringstream os;
    os << CommandName() << "(";
    // Starts at 1 because the first argument is the command name, already written before the
    // bracket: "Open", 3, true gives Open(3, true).
    for (size_t i = 1; i < args.size(); ++i) {
        if (i > 1) os << ", ";
        std::visit([&](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, bool>) {
                os << (v ? "true" : "false");
            } else if constexpr (std::is_same_v<V, int64_t> || std::is_same_v<V, uint64_t> || std::is_same_v<V, double> ||
                                 std::is_same_v<V, std::string>) {
                os << v;
            } else {
                os << "?";
            }
        }, args[i]);
    }
    os << ")";
    return os.str();
}

LuaUI& LuaUI::Instance() {
    static LuaUI s_instance;
    return s_instance;
}

void LuaUI::EnsureStarted() {
    // An open state alone is not enough: UIClient is shared, and other code such as LaunchEnv can
    // dispose it while this state stays open.
    if (m_state && m_state->IsOpen() && Morvane::UI::UIClient::Instance().IsInitialized()) return;
    ResetForTest();
}

void LuaUI::ResetForTest() {
    Stop();
    // The game below the interface reaches these scripts through the notices, as at start-up.
    Morvane::UI::UINotices::Install();
    m_calls.clear();
    Results().clear();
    m_state = std::make_unique<Lua::LuaState>();
    m_state->Open();
    m_state->RegisterFunction("__record", [this](Lua::LuaArgs& a) {
        LuaCall call;
        call.strFunction = a.String(1);
        // Argument 1 is the stub's name, so Lua argument 2 is stored as args[0].
        for (int i = 2; i <= a.Count(); ++i) {
            call.args.push_back(FromLua(a.Get(i)));
            if (!a.IsTable(i)) continue;
            lua_State* L = a.RawState();
            const int idx = a.StackIndex(i);
            double xy[2] = {0, 0};
            for (int k = 0; k < 2; ++k) {
                lua_pushstring(L, k == 0 ? "x" : "y");
                lua_rawget(L, idx);
                // The type check leaves a missing or non-numeric field at 0 and keeps numeric
                // strings from being converted. lua_rawget replaces the key with the value, so one
                // pop restores the stack.
                if (lua_type(L, -1) == LUA_TNUMBER) xy[k] = lua_tonumber(L, -1);
                lua_pop(L, 1);
            }
            call.vectors[call.args.size() - 1] = {xy[0], xy[1]};
        }
        m_calls.push_back(std::move(call));
        auto it = Results().find(a.String(1));
        if (it == Results().end()) return Lua::LuaValues{};
        return Lua::LuaValues{ToLua(it->second)};
    });
    std::string strScript;
    for (const char* szName : Morvane::UI::UIClient::ScriptFunctions()) {
        const std::string strName = szName;
        const std::string strTable = strName.substr(0, strName.find('.'));
        // For "UIManager.Command" this writes "UIManager = UIManager or {}" and then the function.
        // The "or {}" keeps stubs already placed in the table by earlier names.
        strScript += strTable + " = " + strTable + " or {}\n";
        strScript += strName + " = function(...) return __record('" + strName + "', ...) end\n";
    }
    m_state->DoString(strScript, "recording interface");
    Morvane::UI::UIClient::Instance().StartUp(m_state.get());
}

void LuaUI::Stop() {
    // The facade lets go of the state before it is closed. Recorded calls and answers stay until
    // the next ResetForTest.
    Morvane::UI::UIClient::Instance().Dispose();
    if (m_state) m_state->Close();
    m_state.reset();
}

void LuaUI::ClearCalls() {
    EnsureStarted();
    m_calls.clear();
}

const std::vector<LuaCall>& LuaUI::Calls() {
    EnsureStarted();
    return m_calls;
}

std::vector<LuaCall> LuaUI::CommandsNamed(const std::string& strCmd) {
    std::vector<LuaCall> out;
    for (const LuaCall& c : Calls())
        if (c.strFunction == "UIManager.Command" && c.CommandName() == strCmd) out.push_back(c);
    return out;
}

void LuaUI::SetLuaResult(const std::string& strFunction, std::optional<Morvane::UI::LuaArg> result) {
    EnsureStarted();
    if (result) Results()[strFunction] = std::move(*result);
    else Results().erase(strFunction);
}

Lua::LuaState& LuaUI::State() {
    EnsureStarted();
    return *m_state;
}

}  // namespace Morvane::Test
