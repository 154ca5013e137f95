#pragma once
#include <memory>
#include <string>

#include "platform/lua/LuaValue.h"

namespace Platform::Lua { class LuaState; }

namespace Morvane::UI {

// The built-in exporters of LuaExports, and the way other exports hand table rows to scripts.
class LuaExportsBuiltin {
public:
    // Morvane.UI.LuaManager.AddUpdate(fn) -> id, RemoveUpdate(id): the per-frame looper; Log(text).
    static void ExportHost(Platform::Lua::LuaState& state);
    // One Lua class per table row type, named by the row's full name ("Config.ConfigSkillsUnit"):
    // every field readable by its field name, assignable except "FxCp".
    static void ExportConfigRows(Platform::Lua::LuaState& state);
    // Morvane.UI.VersionManager: lookup, reading, versions, paths, the first-run copy and the hot
    // update; properties as getters (strUpdateURL()) and setters (SetstrUpdateURL(v)).
    static void ExportVersionManager(Platform::Lua::LuaState& state);
    // Morvane.UI.Utils: the helpers open to scripts (reads of texts, XML elements, JSON texts and
    // call arguments; splitting; bytes; digest; resources; scene; interface and device).
    static void ExportUtils(Platform::Lua::LuaState& state);
    // Morvane.UI.LocalDataManager.Instance: the settings store, every operation but Tick and Init.
    static void ExportSettings(Platform::Lua::LuaState& state);

    // How a script's assignment to a pushed row lands: on the shared row itself, or on the
    // object's own copy, made at its first assignment (reads see the shared row until then).
    enum class RowWrites { Shared, CopyOnWrite };
    // A Lua object of the row's class sharing the table's row (nil for null); Row is one of the
    // thirteen row types, e.g. Config::ConfigSkillsUnit.
    template <class Row>
    static Platform::Lua::LuaValue PushConfigRow(Platform::Lua::LuaState& state, std::shared_ptr<const Row> row,
                                                 RowWrites eWrites = RowWrites::Shared);
    // Makes the room of kWarmRowObjects row objects of every row type: scripts ask for rows
    // during play, and an object's memory is taken back for the next only after it is collected.
    static void WarmRowObjects();
    static constexpr size_t kWarmRowObjects = 16;
};

}  // namespace Morvane::UI
