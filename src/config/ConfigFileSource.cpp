#include "config/ConfigFileSource.h"

#include "resources/VersionManager.h"

namespace Engine {

namespace {

std::shared_ptr<IConfigFileSource>& Slot() {
    static std::shared_ptr<IConfigFileSource> s_pSource = std::make_shared<ResourceConfigFileSource>();
    return s_pSource;
}

}  // namespace

bool ResourceConfigFileSource::ReadFileAllBytes(const std::string& strResPath, std::vector<uint8_t>& bytes) {
    return VersionManager::Instance().ReadFileAllBytes(strResPath, bytes);
}

IConfigFileSource& ConfigFileSource::Current() { return *Slot(); }

void ConfigFileSource::Set(std::shared_ptr<IConfigFileSource> pSource) {
    Slot() = pSource ? std::move(pSource) : std::make_shared<ResourceConfigFileSource>();
}

}  // namespace Engine
