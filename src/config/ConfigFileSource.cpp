#include "config/ConfigFileSource.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include <filesystem>

#include "platform/engine/Application.h"
#include "util/PathUtil.h"

namespace Engine {

namespace {

std::shared_ptr<IConfigFileSource>& Slot() {
    static std::shared_ptr<IConfigFileSource> s_pSource = std::make_shared<ResourceConfigFileSource>();
    return s_pSource;
}

bool ReadWholeFile(const std::string& strPath, std::vector<uint8_t>& bytes) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(strPath, ec)) return false;
    std::ifstream in(strPath, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

bool ResourceConfigFileSource::ReadFileAllBytes(const std::string& strResPath, std::vector<uint8_t>& bytes) {
    // The path is built from a table name and a language code; refuse anything that could climb
    // out of the resource folders all the same.
    if (!Util::PathUtil::IsSafeRelative(strResPath)) return false;
    const std::string& strPersistent = Platform::Application::persistentDataPath();
    if (!strPersistent.empty()) {
        if (auto p = Util::PathUtil::Join(strPersistent + "/Version", strResPath); p && ReadWholeFile(*p, bytes))
            return true;
    }
    const std::string& strData = Platform::Application::dataPath();
    if (strData.empty()) return false;
    const auto p = Util::PathUtil::Join(strData, strResPath);
    return p && ReadWholeFile(*p, bytes);
}

IConfigFileSource& ConfigFileSource::Current() { return *Slot(); }

void ConfigFileSource::Set(std::shared_ptr<IConfigFileSource> pSource) {
    Slot() = pSource ? std::move(pSource) : std::make_shared<ResourceConfigFileSource>();
}

}  // namespace Engine
