#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "config/ConfigFileSource.h"

namespace Engine {

// The resource lookup used by the running client (VersionManager): the copy in the update folder
// when present, otherwise the file in the application package. Every call reads again. The
// version manager makes it the table loader's default as it comes up.
class ResourceConfigFileSource final : public IConfigFileSource {
public:
    bool ReadFileAllBytes(const std::string& strResPath, std::vector<uint8_t>& bytes) override;
};

}  // namespace Engine
