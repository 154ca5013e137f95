#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "config/ConfigActorFacade.h"
#include "config/ConfigActorSkin.h"
#include "config/ConfigActors.h"
#include "config/ConfigCSString.h"
#include "config/ConfigCameraEffect.h"
#include "config/ConfigMap.h"
#include "config/ConfigMapOverview.h"
#include "config/ConfigPetInfo.h"
#include "config/ConfigSkilleffects.h"
#include "config/ConfigSkills.h"
#include "config/ConfigSound.h"
#include "config/ConfigStates.h"
#include "config/ConfigStatesSkillTip.h"

namespace Config {

// The thirteen table classes by name: how the loader binds a row type to its table's parser,
// and how the table tools reach a table from its class name.
struct TableType {
    std::string_view strFullName;   // "Config.ConfigSound"
    std::string_view strShortName;  // "ConfigSound", also the file name
    const std::type_info* pRowType; // the row class the table holds
    // The parsed table, or null when the bytes do not parse.
    std::shared_ptr<ConfigBase> (*pfnGetNewConfig)(std::span<const uint8_t> bytes);
    // The diagnostic JSON text of a table file; false when the bytes do not parse.
    bool (*pfnDecodeToJson)(std::span<const uint8_t> bytes, std::string& strJson);
    // The table file for a JSON text in the diagnostic form; false with the reason otherwise.
    bool (*pfnEncodeJson)(std::string_view strJson, std::vector<uint8_t>& bytes, std::string& strError);
};

class ConfigTables {
public:
    static std::span<const TableType> All();
    // By full ("Config.ConfigSound") or short ("ConfigSound") class name; null when unknown.
    static const TableType* Find(std::string_view strName);
};

}  // namespace Config
