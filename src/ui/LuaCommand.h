#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/lua/LuaArgs.h"

namespace Morvane::UI {

// A command the scripts run through Morvane.UI.UIClient.LuaCommand(alias, ...). Main thread only.
class ILuaCommand {
public:
    virtual ~ILuaCommand() = default;
    virtual const std::string& name() = 0;
    virtual int actorId() = 0;
    // Runs with the call's arguments (alias at 1); the values returned go back to Lua.
    virtual Platform::Lua::LuaValues Action(Platform::Lua::LuaArgs& L) = 0;
    virtual void PostProcess() = 0;
};

// Base of the commands: an argument cursor from position 2 (1 holds the alias), rewound after
// every call, also one that raised, so the object serves the next call from 2 again.
class LuaCommand : public ILuaCommand {
public:
    static constexpr int PointerIndex = 2;

    explicit LuaCommand(std::string strName) : m_Name(std::move(strName)) {}
    const std::string& name() override { return m_Name; }
    int actorId() override;
    void PostProcess() override { m_Pointer = PointerIndex; }

protected:
    int Pointer() { return m_Pointer++; }
    // The value at the cursor, then advance; a Lua error (LuaArgError) when of another type.
    int64_t GetInt(Platform::Lua::LuaArgs& L);
    std::string GetString(Platform::Lua::LuaArgs& L);

private:
    int m_Pointer = PointerIndex;
    std::string m_Name;  // the command class's simple name
};

// Asks the engine for a debug break. There is no debugger to break into here, and a trap would
// kill the process, so it logs the request instead.
class DebugCommand : public LuaCommand {
public:
    DebugCommand() : LuaCommand("DebugCommand") {}
    Platform::Lua::LuaValues Action(Platform::Lua::LuaArgs& L) override;
};

// The classes the entry can make, by full name ("Morvane.UI.DebugCommand"): our stand-in for a
// lookup of the class by name.
class LuaCommandFactory {
public:
    using Maker = std::function<std::unique_ptr<ILuaCommand>()>;
    static std::unique_ptr<ILuaCommand> Make(const std::string& strFullName);  // null when unknown
    static void Add(const std::string& strFullName, Maker maker);
};

}  // namespace Morvane::UI
