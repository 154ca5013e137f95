/*
 * Keeps one shared array per model number and writes single integers into it; the first accessor
 * added under a number stays for the object's lifetime.
 */
#include "ui/ModelAccessor.h"

#include "util/EngineLogger.h"
#include "ui/LuaArrAccess.h"

namespace Morvane::UI {

void ModelAccessor::AddAccessor(int key, std::shared_ptr<LuaArrAccess> accessor) {
    if (m_Accesses.count(key) != 0) {
        Engine::EngineLogger::LogErrorFormat("accessor already exists:{0}", key);
        return;
    }
    m_Accesses.emplace(key, std::move(accessor));
}

std::shared_ptr<LuaArrAccess> ModelAccessor::GetAccessor(int key) const {
    auto it = m_Accesses.find(key);
    return it == m_Accesses.end() ? nullptr : it->second;
}

void ModelAccessor::UpdateModel(int model, int index, int value) {
    // The local shared pointer keeps the array alive during the write.
    if (auto p = GetAccessor(model)) p->SetInt(index, value);
}

}  // namespace Morvane::UI
