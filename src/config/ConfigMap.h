#pragma once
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
    static const FieldTable<ConfigMapUnit>& Fields();

    int32_t Id = 0;                    // 1: cell type, equal to the key
    int32_t Type = 0;                  // 2: not read by the client
    std::vector<std::string> Path;     // 3: asset paths of the element
    std::string Remains;               // 4: asset left after destruction
    std::string Destroyfx;             // 5: destruction effect asset; empty: the default
    std::string Shadow;                // 6: shadow mesh bundle
    std::string Shadowmat;             // 7: shadow material bundle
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
