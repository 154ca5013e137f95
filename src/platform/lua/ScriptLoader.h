#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Platform::Lua {

// Serves `require`: module name -> script bytes (source or LuaJIT byte code). The program
// replaces it (LuaState::InitLoader or SetLoader), typically with one that reads script bundles.
// Loose files on disk are never searched, so only what the program registered can run.
class ScriptLoader {
public:
    using Reader = std::function<std::optional<std::string>(const std::string& strPath)>;

    virtual ~ScriptLoader() = default;

    // The bytes of the module as `require` names it ("ui.Login"), or empty when it is unknown.
    // The default asks the registered sources first, then each search source in the order added.
    virtual std::optional<std::string> Load(const std::string& strModule);

    // A script under its module name; a later one of the same name replaces it.
    void AddSource(const std::string& strModule, std::string bytes);
    // A source of many scripts (a bundle, say), asked with the module's path form: "ui.Login"
    // becomes "ui/Login.lua". A later search source with the same name replaces the earlier one.
    // A module name that would not map to a plain relative path is never passed to a source.
    void AddSearchSource(const std::string& strName, Reader reader);
    bool RemoveSearchSource(const std::string& strName);

    // "a.b" -> "a/b.lua"; empty when the result would hold an empty segment (so "..", a leading
    // or trailing dot or slash), a backslash or a NUL: a script must not reach above its bundle.
    static std::optional<std::string> ModulePath(const std::string& strModule);

private:
    std::map<std::string, std::string> m_dicSources;                    // module -> bytes
    std::vector<std::pair<std::string, Reader>> m_lstSearchSources;  // in search order
};

}  // namespace Platform::Lua
