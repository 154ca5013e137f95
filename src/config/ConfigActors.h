#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/ConfigReflection.h"
#include "config/ConfigTable.h"

namespace Config {

// One actor look: model, kind, radius, view, appear and destroy effects.
class ConfigActorsUnit final : public RowMessage<ConfigActorsUnit> {
public:
    static constexpr std::string_view kFullName = "Config.ConfigActorsUnit";
    static const FieldTable<ConfigActorsUnit>& Fields();

    int32_t Id = 0;                 // 1: facade id, equal to the key
    int32_t ActorType = 0;          // 2: ActorType of the pawn
    std::string Model;              // 3: model asset path
    int32_t ActorSize = 0;          // 4: radius, hundredths of a world unit
    int32_t ViewDistance = 0;       // 5: sight, hundredths of a world unit; 0 reveals nothing
    int32_t CreateEffect = 0;       // 6: effect id on appearing; 0 none
    int32_t CreateSound = 0;        // 7: sound id on appearing; 0 none
    int32_t DestroyEffect = 0;      // 8: effect id on destruction; 0 none
    int32_t DestroySound = 0;       // 9: sound id on destruction; 0 none
    int32_t LinkEffect = 0;         // 10: monster link: effect id towards the parent; 0 none
    int32_t HitType = 0;            // 11: flag: takes hit reactions
    int32_t Indicator = 0;          // 12: flag: gets the player indicator
    int32_t RangeTip = 0;           // 13: range tip effect id; 0 none
    std::string ShadowPath;         // 14: shadow asset path; empty none
    int32_t ShadowSize = 0;         // 15: shadow scale, hundredths
};

// Actor looks, keyed by facade id.
class ConfigActors final : public ConfigMapTable<ConfigActors, ConfigActorsUnit> {
public:
    static constexpr std::string_view kFullName = "Config.ConfigActors";
};

// The descriptor holders of the two schema files.
using ConfigActorsUnitReflection = ConfigReflection<ConfigActorsUnit>;
using ConfigActorsReflection = ConfigReflection<ConfigActors>;

}  // namespace Config
