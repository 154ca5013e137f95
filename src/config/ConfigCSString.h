#pragma once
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
    static const FieldTable<ConfigCSStringUnit>& Fields();

    int32_t Id = 0;       // 1: text key, equal to the key
    std::string Text;     // 2: the text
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
