#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/ConfigReflection.h"
#include "config/ConfigTable.h"

namespace Config {

// One field-of-view curve: "ms,degrees;ms,degrees;...".
class ConfigCameraEffectUnit final : public RowMessage<ConfigCameraEffectUnit> {
public:
    static constexpr std::string_view kFullName = "Config.ConfigCameraEffectUnit";

    int32_t Id = 0;        // 1: camera effect id, equal to the key
    int32_t Type = 0;      // 2: not read by the client
    std::string Data;      // 3: the curve text

    // In number order. A compile-time list, so that parsing compiles to straight-line code per field.
    static constexpr auto FieldList() {
        return std::array{
            Int32Field("Id", 1, &ConfigCameraEffectUnit::Id),
            Int32Field("Type", 2, &ConfigCameraEffectUnit::Type),
            StringField("Data", 3, &ConfigCameraEffectUnit::Data),
        };
    }
};

// Camera field-of-view curves, keyed by camera effect id (above 10,000,000).
class ConfigCameraEffect final : public ConfigMapTable<ConfigCameraEffect, ConfigCameraEffectUnit> {
public:
    static constexpr std::string_view kFullName = "Config.ConfigCameraEffect";
};

// The descriptor holders of the two schema files.
using ConfigCameraEffectUnitReflection = ConfigReflection<ConfigCameraEffectUnit>;
using ConfigCameraEffectReflection = ConfigReflection<ConfigCameraEffect>;

}  // namespace Config
