#include "ui/LuaArrAccessAPI.h"

#include "util/EngineLogger.h"
#include "platform/lua/LuaState.h"
#include "ui/LuaArrAccess.h"

namespace Morvane::UI {

namespace Lua = Platform::Lua;

namespace {
constexpr const char* kAccessClass = "Morvane.UI.LuaArrAccess";
// The probe: the three numbers the trials check, then two values that must not read as numbers.
constexpr const char* kProbe = "return {32167, 9527.5, -2000000, 'probe', true}";
}  // namespace

bool LuaArrAccessAPI::IsLuajit = false;

std::shared_ptr<LuaArrAccess> LuaArrAccessAPI::CreateLuaShareAccess() {
    if (IsLuajit) return std::make_shared<LuaJitArrAccess>();
    return std::make_shared<LuaArrAccess64>();
}

Lua::LuaRef LuaArrAccessAPI::NewAccessObject(Lua::LuaState& state, std::shared_ptr<LuaArrAccess> access) {
    return state.NewObject<LuaArrAccess>(kAccessClass, std::move(access));
}

void LuaArrAccessAPI::Export(Lua::LuaState& state) {
    // Hidden: scripts only hand on an accessor the client gave them; they can neither make one
    // nor call into one.
    state.RegisterHiddenClass<LuaArrAccess>(kAccessClass);
}

Lua::LuaValues LuaArrAccessAPI::PinFunction(Lua::LuaArgs& args) {
    const void* pAddress = args.RawAddress(1);
    LuaArrAccess* pAccess = args.Object<LuaArrAccess>(2, true);  // another object type: a Lua error
    if (pAddress != nullptr && args.IsTable(1) && pAccess != nullptr) pAccess->Pin(args.Ref(1));
    return {};
}

bool LuaArrAccessAPI::RegisterPinFunc(Lua::LuaState& state) {
    if (!state.IsOpen()) return false;
    Export(state);  // the accessor class must exist before any pin
    state.RegisterFunction("lua_safe_pin_bind", &LuaArrAccessAPI::PinFunction);
    Init(true);
    static bool s_bProbed = false;  // the layout belongs to the VM, not to one state
    if (s_bProbed) return true;
    s_bProbed = true;
    Lua::CallResult probe = state.DoString(kProbe, "shared array probe");
    const Lua::LuaRef* pTable = probe.bOk && !probe.values.empty() ? probe.values[0].AsRef() : nullptr;
    LuaJitArrAccess access;
    if (pTable) access.Pin(*pTable);
    bool bMatch = false;
    if (access.IsValid() && access.GetArrayCapacity() >= 5 && access.GetArrayCapacity() <= 16) {
        try {
            access.AutoDetectArch();
            bMatch = true;
        } catch (const LuaAdapterException& e) {
            MLOG_WARN(std::string(e.what()));
        }
    }
    if (!bMatch) {
        LuaJitType::ResetToDefault();
        LuaJitArrAccess::SetRawAccess(true);
        MLOG_WARN(std::string("shared arrays: table layout not recognised, using the Lua API"));
    }
    access.OnGC();
    return true;
}

}  // namespace Morvane::UI
