#pragma once
#include <array>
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

    int32_t Id = 0;                // 1: full pet id, equal to the key
    int32_t EnergyNum = 0;         // 2: most little-skill charges
    int32_t EnergySpeed = 0;       // 3: percent of a charge per second
    int32_t AngryNeedNum = 0;      // 4: anger the big skill needs
    int32_t AngrySpeed = 0;        // 5: anger rate, shown only

    // In number order. A compile-time list, so that parsing compiles to straight-line code per field.
    static constexpr auto FieldList() {
        return std::array{
            Int32Field("Id", 1, &ConfigPetInfoUnit::Id),
            Int32Field("EnergyNum", 2, &ConfigPetInfoUnit::EnergyNum),
            Int32Field("EnergySpeed", 3, &ConfigPetInfoUnit::EnergySpeed),
            Int32Field("AngryNeedNum", 4, &ConfigPetInfoUnit::AngryNeedNum),
            Int32Field("AngrySpeed", 5, &ConfigPetInfoUnit::AngrySpeed),
        };
    }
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
