#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/ConfigReflection.h"
#include "config/ConfigTable.h"

namespace Config {

// One skin substitution: an actor, effect or sound id under a skin.
class ConfigActorSkinUnit final : public RowMessage<ConfigActorSkinUnit> {
public:
    static constexpr std::string_view kFullName = "Config.ConfigActorSkinUnit";

    int32_t Type = 0;        // 1: 1 actor ids, 2 effect ids, 3 sound ids
    int32_t SrcId = 0;       // 2: the id without the skin
    int32_t SkinId = 0;      // 3: the skin id, never 0
    int32_t DestId = 0;      // 4: the id to use under the skin

    // In number order. A compile-time list, so that parsing compiles to straight-line code per field.
    static constexpr auto FieldList() {
        return std::array{
            Int32Field("Type", 1, &ConfigActorSkinUnit::Type),
            Int32Field("SrcId", 2, &ConfigActorSkinUnit::SrcId),
            Int32Field("SkinId", 3, &ConfigActorSkinUnit::SkinId),
            Int32Field("DestId", 4, &ConfigActorSkinUnit::DestId),
        };
    }
};

// Skin substitutions, addressed by position.
class ConfigActorSkin final : public ConfigListTable<ConfigActorSkin, ConfigActorSkinUnit> {
public:
    static constexpr std::string_view kFullName = "Config.ConfigActorSkin";
};

// The descriptor holders of the two schema files.
using ConfigActorSkinUnitReflection = ConfigReflection<ConfigActorSkinUnit>;
using ConfigActorSkinReflection = ConfigReflection<ConfigActorSkin>;

}  // namespace Config
