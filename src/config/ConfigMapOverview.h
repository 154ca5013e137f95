#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/ConfigReflection.h"
#include "config/ConfigTable.h"

namespace Config {

// One game map: terrain model and the base name of its mask files.
class ConfigMapOverviewUnit final : public RowMessage<ConfigMapOverviewUnit> {
public:
    static constexpr std::string_view kFullName = "Config.ConfigMapOverviewUnit";

    int32_t Id = 0;          // 1: game map id, equal to the key
    int32_t Type = 0;        // 2: not read by the client
    std::string Terrain;     // 3: terrain model bundle
    std::string Mask;        // 4: base name of "mapmask/{0}.mask" and ".sdf"

    // In number order. A compile-time list, so that parsing compiles to straight-line code per field.
    static constexpr auto FieldList() {
        return std::array{
            Int32Field("Id", 1, &ConfigMapOverviewUnit::Id),
            Int32Field("Type", 2, &ConfigMapOverviewUnit::Type),
            StringField("Terrain", 3, &ConfigMapOverviewUnit::Terrain),
            StringField("Mask", 4, &ConfigMapOverviewUnit::Mask),
        };
    }
};

// Game maps by map id.
class ConfigMapOverview final : public ConfigMapTable<ConfigMapOverview, ConfigMapOverviewUnit> {
public:
    static constexpr std::string_view kFullName = "Config.ConfigMapOverview";
};

// The descriptor holders of the two schema files.
using ConfigMapOverviewUnitReflection = ConfigReflection<ConfigMapOverviewUnit>;
using ConfigMapOverviewReflection = ConfigReflection<ConfigMapOverview>;

}  // namespace Config
