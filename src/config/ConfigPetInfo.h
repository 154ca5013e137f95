#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/ConfigReflection.h"
#include "config/ConfigTable.h"

namespace Config {

// One pet: charge and anger limits and rates.
class ConfigPetInfoUnit final : public RowMessage<ConfigPetInfoUnit> {
public:
    static constexpr std::string_view kFullName = "Config.ConfigPetInfoUnit";
    static const FieldTable<ConfigPetInfoUnit>& Fields();

    int32_t Id = 0;                // 1: full pet id, equal to the key
    int32_t EnergyNum = 0;         // 2: most little-skill charges
    int32_t EnergySpeed = 0;       // 3: percent of a charge per second
    int32_t AngryNeedNum = 0;      // 4: anger the big skill needs
    int32_t AngrySpeed = 0;        // 5: anger rate, shown only
};

// Pets by full pet id.
class ConfigPetInfo final : public ConfigMapTable<ConfigPetInfo, ConfigPetInfoUnit> {
public:
    static constexpr std::string_view kFullName = "Config.ConfigPetInfo";
};

// The descriptor holders of the two schema files.
using ConfigPetInfoUnitReflection = ConfigReflection<ConfigPetInfoUnit>;
using ConfigPetInfoReflection = ConfigReflection<ConfigPetInfo>;

}  // namespace Config
