#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/ConfigReflection.h"
#include "config/ConfigTable.h"

namespace Config {

// One client text; a backslash-n pair is a line break, "{0}" a placeholder.
class ConfigCSStringUnit final : public RowMessage<ConfigCSStringUnit> {
public:
    static constexpr std::string_view kFullName = "Config.ConfigCSStringUnit";

    int32_t Id = 0;       // 1: text key, equal to the key
    std::string Text;     // 2: the text

    // In number order. A compile-time list, so that parsing compiles to straight-line code per field.
    static constexpr auto FieldList() {
        return std::array{
            Int32Field("Id", 1, &ConfigCSStringUnit::Id),
            StringField("Text", 2, &ConfigCSStringUnit::Text),
        };
    }
};

// Client texts by key; the one table with a file per language.
class ConfigCSString final : public ConfigMapTable<ConfigCSString, ConfigCSStringUnit> {
public:
    static constexpr std::string_view kFullName = "Config.ConfigCSString";
};

// The descriptor holders of the two schema files.
using ConfigCSStringUnitReflection = ConfigReflection<ConfigCSStringUnit>;
using ConfigCSStringReflection = ConfigReflection<ConfigCSString>;

}  // namespace Config
