#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/ConfigReflection.h"
#include "config/ConfigTable.h"

namespace Config {

// The skill whose cast-time tip a state shows.
class ConfigStatesSkillTipUnit final : public RowMessage<ConfigStatesSkillTipUnit> {
public:
    static constexpr std::string_view kFullName = "Config.ConfigStatesSkillTipUnit";

    int32_t Id = 0;            // 1: state id, equal to the key
    int32_t TipSkill = 0;      // 2: skill id of the tip

    // In number order. A compile-time list, so that parsing compiles to straight-line code per field.
    static constexpr auto FieldList() {
        return std::array{
            Int32Field("Id", 1, &ConfigStatesSkillTipUnit::Id),
            Int32Field("TipSkill", 2, &ConfigStatesSkillTipUnit::TipSkill),
        };
    }
};

// State skill tips by state id.
class ConfigStatesSkillTip final : public ConfigMapTable<ConfigStatesSkillTip, ConfigStatesSkillTipUnit> {
public:
    static constexpr std::string_view kFullName = "Config.ConfigStatesSkillTip";
};

// The descriptor holders of the two schema files.
using ConfigStatesSkillTipUnitReflection = ConfigReflection<ConfigStatesSkillTipUnit>;
using ConfigStatesSkillTipReflection = ConfigReflection<ConfigStatesSkillTip>;

}  // namespace Config
