#pragma once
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
    static const FieldTable<ConfigStatesSkillTipUnit>& Fields();

    int32_t Id = 0;            // 1: state id, equal to the key
    int32_t TipSkill = 0;      // 2: skill id of the tip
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
