#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Util {

// Guards every place where a name from outside (a manifest, a server, a Lua script) becomes part
// of a file path: such a name may only point below the folder it is joined to.
struct PathUtil {
    // False for an empty path, an absolute one ("/x", "C:x"), any backslash, and any ".", ".." or
    // empty segment ("a//b", "a/", "/"). Forward slashes are the only separator accepted.
    static bool IsSafeRelative(std::string_view strRel);

    // base + "/" + rel with no doubled slash; nullopt when rel is not a safe relative path.
    // The base is trusted (it comes from the engine's own folders) and is not checked.
    static std::optional<std::string> Join(std::string_view strBase, std::string_view strRel);
};

}  // namespace Util
