#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/ConfigReflection.h"
#include "config/ConfigTable.h"

namespace Config {

// The enemy variant of an effect id or a monster type id.
class ConfigActorFacadeUnit final : public RowMessage<ConfigActorFacadeUnit> {
public:
    static constexpr std::string_view kFullName = "Config.ConfigActorFacadeUnit";

    int32_t Id = 0;           // 1: equal to the key
    int32_t Type = 0;         // 2: not read by the client
    int32_t EnemyId = 0;      // 3: id used when the owner is not in the local hero's camp

    // In number order. A compile-time list, so that parsing compiles to straight-line code per field.
    static constexpr auto FieldList() {
        return std::array{
            Int32Field("Id", 1, &ConfigActorFacadeUnit::Id),
            Int32Field("Type", 2, &ConfigActorFacadeUnit::Type),
            Int32Field("EnemyId", 3, &ConfigActorFacadeUnit::EnemyId),
        };
    }
};

// Enemy variants, keyed by effect id or monster type id.
class ConfigActorFacade final : public ConfigMapTable<ConfigActorFacade, ConfigActorFacadeUnit> {
public:
    static constexpr std::string_view kFullName = "Config.ConfigActorFacade";
};

// The descriptor holders of the two schema files.
using ConfigActorFacadeUnitReflection = ConfigReflection<ConfigActorFacadeUnit>;
using ConfigActorFacadeReflection = ConfigReflection<ConfigActorFacade>;

}  // namespace Config
