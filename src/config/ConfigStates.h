#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/ConfigReflection.h"
#include "config/ConfigTable.h"

namespace Config {

// One timed state: animator parameter, effect, sounds, special handling.
class ConfigStatesUnit final : public RowMessage<ConfigStatesUnit> {
public:
    static constexpr std::string_view kFullName = "Config.ConfigStatesUnit";

    int32_t Id = 0;               // 1: state id, equal to the key
    int32_t Type = 0;             // 2: how Anim is applied
    int32_t HandleType = 0;       // 3: 1 hit-fly, 2 jump, 3 cloak, 4 expose, 5 ghost
    int32_t HandleValue = 0;      // 4: jump gravity, hundredths
    std::string Anim;             // 5: animator parameter; empty none
    int32_t Effect = 0;           // 6: effect id; 0 none
    int32_t Sound = 0;            // 7: sound id at the start; 0 none
    int32_t SoundEnd = 0;         // 8: sound id at the end; 0 none

    // In number order. A compile-time list, so that parsing compiles to straight-line code per field.
    static constexpr auto FieldList() {
        return std::array{
            Int32Field("Id", 1, &ConfigStatesUnit::Id),
            Int32Field("Type", 2, &ConfigStatesUnit::Type),
            Int32Field("HandleType", 3, &ConfigStatesUnit::HandleType),
            Int32Field("HandleValue", 4, &ConfigStatesUnit::HandleValue),
            StringField("Anim", 5, &ConfigStatesUnit::Anim),
            Int32Field("Effect", 6, &ConfigStatesUnit::Effect),
            Int32Field("Sound", 7, &ConfigStatesUnit::Sound),
            Int32Field("SoundEnd", 8, &ConfigStatesUnit::SoundEnd),
        };
    }
};

// States by state id.
class ConfigStates final : public ConfigMapTable<ConfigStates, ConfigStatesUnit> {
public:
    static constexpr std::string_view kFullName = "Config.ConfigStates";
};

// The descriptor holders of the two schema files.
using ConfigStatesUnitReflection = ConfigReflection<ConfigStatesUnit>;
using ConfigStatesReflection = ConfigReflection<ConfigStates>;

}  // namespace Config
