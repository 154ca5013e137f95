#pragma once
#include <filesystem>
#include <string>

namespace Platform::Vexa {

// Moves every file below `from` into `to` (folders made as needed), replacing the files there;
// a root file named "Update.ver" moves last, so a reader never sees a version before the files
// it stands for. False at the first failure, with the reason in strError; what moved before it
// stays moved, so callers that need all or nothing move into a folder of their own and swap it in.
bool MoveTreeInto(const std::filesystem::path& from, const std::filesystem::path& to, std::string& strError);

}  // namespace Platform::Vexa
