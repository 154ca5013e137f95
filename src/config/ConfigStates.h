#pragma once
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
    static const FieldTable<ConfigStatesUnit>& Fields();

    int32_t Id = 0;               // 1: state id, equal to the key
    int32_t Type = 0;             // 2: how Anim is applied
    int32_t HandleType = 0;       // 3: 1 hit-fly, 2 jump, 3 cloak, 4 expose, 5 ghost
    int32_t HandleValue = 0;      // 4: jump gravity, hundredths
    std::string Anim;             // 5: animator parameter; empty none
    int32_t Effect = 0;           // 6: effect id; 0 none
    int32_t Sound = 0;            // 7: sound id at the start; 0 none
    int32_t SoundEnd = 0;         // 8: sound id at the end; 0 none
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
