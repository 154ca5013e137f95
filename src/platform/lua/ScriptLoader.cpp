/*
 * Finds Lua module text by name in two stages: an exact lookup in m_dicSources, then the readers
 * in m_lstSearchSources, called with the path that ModulePath derives from the name. The first
 * reader that returns a value wins, even if that value is an empty string. Names reach the readers
 * only in path form, so a name ModulePath refuses can still be served from the map.
 */
#include "platform/lua/ScriptLoader.h"

#include <algorithm>

#include "platform/engine/Debug.h"

namespace Platform::Lua {

std::optional<std::string> ScriptLoader::Load(const std::string& strModule) {
    if (auto it = m_dicSources.find(strModule); it != m_dicSources.end()) return it->second;
    const std::optional<std::string> strPath = ModulePath(strModule);
    if (!strPath) {
        Platform::Debug::LogError("lua module name refused: " + strModule);
        return std::nullopt;
    }
    for (const auto& [strName, reader] : m_lstSearchSources) {
        // Calling an empty std::function would throw std::bad_function_call, so such an entry is
        // passed over.
        if (!reader) continue;
        if (auto bytes = reader(*strPath)) return bytes;
    }
    return std::nullopt;
}

void ScriptLoader::AddSource(const std::string& strModule, std::string bytes) {
    m_dicSources[strModule] = std::move(bytes);
}

void ScriptLoader::AddSearchSource(const std::string& strName, Reader reader) {
    for (auto& entry : m_lstSearchSources) {
        if (entry.first == strName) {
            // Replacing in place keeps the entry's position, and so its priority in the search.
            entry.second = std::move(reader);
            return;
        }
    }
    m_lstSearchSources.emplace_back(strName, std::move(reader));
}

bool ScriptLoader::RemoveSearchSource(const std::string& strName) {
    auto it = std::find_if(m_lstSearchSources.begin(), m_lstSearchSources.end(),
                           [&](const auto& e) { return e.first == strName; });
    if (it == m_lstSearchSources.end()) return false;
    m_lstSearchSources.erase(it);
    return true;
}

std::optional<std::string> ScriptLoader::ModulePath(const std::string& strModule) {
    std::string strPath = strModule;
    std::replace(strPath.begin(), strPath.end(), '.', '/');
    // These checks run after the dots became slashes, so "ui..Login" is now "ui//Login" and is
    // refused here.
    if (strPath.empty() || strPath.front() == '/' || strPath.back() == '/' || strPath.find("//") != std::string::npos ||
        strPath.find('\\') != std::string::npos || strPath.find('\0') != std::string::npos)
        return std::nullopt;
    return strPath + ".lua";
}

}  // namespace Platform::Lua
