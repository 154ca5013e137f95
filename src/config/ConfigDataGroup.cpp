#include "config/ConfigDataGroup.h"

#include "config/ConfigFileSource.h"
#include "config/ConfigTables.h"
#include "util/EngineLogger.h"
#include "core/IGameInstance.h"
#include "core/RunReport.h"
#include "util/Formatter.h"

namespace Engine {

namespace {

std::function<std::string()>& LanguageSource() {
    static std::function<std::string()> s_fn;
    return s_fn;
}

std::string CurrentLanguage() {
    if (const auto& fn = LanguageSource()) return fn();
    // Asking for the language must not be what creates the game instance.
    return IGameInstance::Installed() ? IGameInstance::Installed()->GetLanguage() : std::string();
}

}  // namespace

std::unordered_map<std::type_index, std::shared_ptr<ConfigDataGroupBase>>& ConfigDataGroupBase::Registry() {
    static std::unordered_map<std::type_index, std::shared_ptr<ConfigDataGroupBase>> s_dicConfigData;
    return s_dicConfigData;
}

unsigned& ConfigDataGroupBase::RegistryGeneration() {
    static unsigned s_nGeneration = 1;
    return s_nGeneration;
}

void ConfigDataGroupBase::DisposeAll() {
    auto& registry = Registry();
    for (auto& [type, pGroup] : registry) pGroup->Dispose();
    registry.clear();
    ++RegistryGeneration();
}

bool ConfigDataGroupBase::IsNeedLanguageConfig(std::string_view strName) { return strName == "ConfigCSString"; }

bool ConfigDataGroupBase::IsPlainLanguageCode(std::string_view strLanguage) {
    if (strLanguage.empty() || strLanguage.size() > 16) return false;
    for (char c : strLanguage) {
        const bool bOk = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!bOk) return false;
    }
    return true;
}

void ConfigDataGroupBase::SetLanguageSource(std::function<std::string()> fnLanguage) {
    LanguageSource() = std::move(fnLanguage);
}

void ConfigDataGroupBase::Load(std::string_view strFullRowName, const std::type_info& rowType) {
    // "Config.ConfigSoundUnit" -> table "Config.ConfigSound", file "ConfigSound".
    const Config::TableType* pType = nullptr;
    if (strFullRowName.size() > 4) pType = Config::ConfigTables::Find(strFullRowName.substr(0, strFullRowName.size() - 4));
    if (!pType || *pType->pRowType != rowType) {
        MLOG_ERROR_FMT("get configs {0} fail, Type is not exist!!", strFullRowName);
        return;
    }
    const std::string_view strShort = pType->strShortName;

    const std::string strLanguage = CurrentLanguage();
    std::string strPath;
    if (strLanguage.empty() || strLanguage == "zh-Hans" || !IsNeedLanguageConfig(strShort)) {
        strPath = Util::Format("Configs/{0}.bin", strShort);
    } else if (IsPlainLanguageCode(strLanguage)) {
        strPath = Util::Format("Configs/{0}/{1}.bin", strLanguage, strShort);
    }
    // The language can be set by scripts and the settings file; a code that is not plain never
    // becomes part of a path and counts as a missing file.

    std::vector<uint8_t> bytes;
    if (strPath.empty() || !ConfigFileSource::Current().ReadFileAllBytes(strPath, bytes)) {
        MLOG_ERROR_FMT("get configs {0} fail, file is not exist!!", strShort);
        return;
    }
    // An empty file reads as a table without rows: say so, or every lookup in it fails unexplained.
    if (bytes.empty()) MLOG_ERROR_FMT("get configs {0} fail!! {1} is empty", strShort, strPath);
    configs = pType->pfnGetNewConfig(bytes);
    if (!configs) MLOG_ERROR_FMT("get configs {0} fail!! {1} is not a table of {0}", strShort, strPath);
    else Engine::RunReport::Instance().CountJoined({"table read ", strShort});
    bInit = true;
}

void ConfigDataGroupBase::UnLoad() {
    bInit = false;
    // Dropping our reference frees the table once no caller holds one of its rows.
    configs.reset();
}

void ConfigDataGroupBase::Dispose() { UnLoad(); }

}  // namespace Engine
