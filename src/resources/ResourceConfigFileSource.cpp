/*
 * Passes each read straight to the version manager's singleton, keeping no state of its own.
 */
#include "resources/ResourceConfigFileSource.h"

#include "resources/VersionManager.h"

namespace Engine {

bool ResourceConfigFileSource::ReadFileAllBytes(const std::string& strResPath, std::vector<uint8_t>& bytes) {
    return VersionManager::Instance().ReadFileAllBytes(strResPath, bytes);
}

}  // namespace Engine
