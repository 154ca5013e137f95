#pragma once
#include <map>
#include <memory>

namespace Morvane::UI {

class LuaArrAccess;

// Shared arrays by model number, for writing model values straight into Lua tables.
// Main thread only.
class ModelAccessor {
public:
    void AddAccessor(int key, std::shared_ptr<LuaArrAccess> accessor);  // a second one: logged, refused
    std::shared_ptr<LuaArrAccess> GetAccessor(int key) const;          // null when none
    // SetInt(index, value) on the model's accessor; nothing when it has none. A bad index raises
    // LuaAdapterException.
    void UpdateModel(int model, int index, int value);

private:
    std::map<int, std::shared_ptr<LuaArrAccess>> m_Accesses;
};

}  // namespace Morvane::UI
