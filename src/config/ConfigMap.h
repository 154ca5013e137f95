#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/ConfigReflection.h"
#include "config/ConfigTable.h"

namespace Config {

// One map element kind by mask cell type, or the smog row 100001.
class ConfigMapUnit final : public RowMessage<ConfigMapUnit> {
public:
    static constexpr std::string_view kFullName = "Config.ConfigMapUnit";

    int32_t Id = 0;                    // 1: cell type, equal to the key
    int32_t Type = 0;                  // 2: not read by the client
    std::vector<std::string> Path;     // 3: asset paths of the element
    std::string Remains;               // 4: asset left after destruction
    std::string Destroyfx;             // 5: destruction effect asset; empty: the default
    std::string Shadow;                // 6: shadow mesh bundle
    std::string Shadowmat;             // 7: shadow material bundle

    // In number order. A compile-time list, so that parsing compiles to straight-line code per field.
    static constexpr auto FieldList() {
        return std::array{
            Int32Field("Id", 1, &ConfigMapUnit::Id),
            Int32Field("Type", 2, &ConfigMapUnit::Type),
            RepeatedStringField("Path", 3, &ConfigMapUnit::Path),
            StringField("Remains", 4, &ConfigMapUnit::Remains),
            StringField("Destroyfx", 5, &ConfigMapUnit::Destroyfx),
            StringField("Shadow", 6, &ConfigMapUnit::Shadow),
            StringField("Shadowmat", 7, &ConfigMapUnit::Shadowmat),
        };
    }
};

// Map elements by mask cell type.
class ConfigMap final : public ConfigMapTable<ConfigMap, ConfigMapUnit> {
public:
    static constexpr std::string_view kFullName = "Config.ConfigMap";
};

// The descriptor holders of the two schema files.
using ConfigMapUnitReflection = ConfigReflection<ConfigMapUnit>;
using ConfigMapReflection = ConfigReflection<ConfigMap>;

}  // namespace Config
