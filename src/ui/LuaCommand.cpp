/*
 * Implements the commands' argument reads and the table that turns a full class name into a new
 * command object.
 */
#include "ui/LuaCommand.h"

#include <map>

#include "platform/engine/Debug.h"
#include "util/EngineLogger.h"

namespace Morvane::UI {

int LuaCommand::actorId() { return static_cast<int>(std::hash<std::string>{}(m_Name)); }

// Pointer() advances before L.Int can raise: the first read takes argument 2, the next 3, whether
// or not the value fits.
int64_t LuaCommand::GetInt(Platform::Lua::LuaArgs& L) { return L.Int(Pointer()); }

std::string LuaCommand::GetString(Platform::Lua::LuaArgs& L) { return L.String(Pointer()); }

Platform::Lua::LuaValues DebugCommand::Action(Platform::Lua::LuaArgs& /*L*/) {
    Platform::Debug::Break();
    return {};
}

namespace {
std::map<std::string, LuaCommandFactory::Maker>& Makers() {
    static std::map<std::string, LuaCommandFactory::Maker> s_makers = {
        {"Morvane.UI.DebugCommand", [] { return std::make_unique<DebugCommand>(); }},
    };
    return s_makers;
}
}  // namespace

std::unique_ptr<ILuaCommand> LuaCommandFactory::Make(const std::string& strFullName) {
    auto it = Makers().find(strFullName);
    // An empty maker counts as unknown, since calling it would throw std::bad_function_call.
    return it == Makers().end() || !it->second ? nullptr : it->second();
}

void LuaCommandFactory::Add(const std::string& strFullName, Maker maker) { Makers()[strFullName] = std::move(maker); }

}  // namespace Morvane::UI
