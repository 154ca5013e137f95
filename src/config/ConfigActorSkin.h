#pragma once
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
    static const FieldTable<ConfigActorSkinUnit>& Fields();

    int32_t Type = 0;        // 1: 1 actor ids, 2 effect ids, 3 sound ids
    int32_t SrcId = 0;       // 2: the id without the skin
    int32_t SkinId = 0;      // 3: the skin id, never 0
    int32_t DestId = 0;      // 4: the id to use under the skin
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
