#pragma once
#include <array>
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

    // In number order. A compile-time list, so that parsing compiles to straight-line code per field.
    static constexpr auto FieldList() {
        return std::array{
            Int32Field("Id", 1, &ConfigActorsUnit::Id),
            Int32Field("ActorType", 2, &ConfigActorsUnit::ActorType),
            StringField("Model", 3, &ConfigActorsUnit::Model),
            Int32Field("ActorSize", 4, &ConfigActorsUnit::ActorSize),
            Int32Field("ViewDistance", 5, &ConfigActorsUnit::ViewDistance),
            Int32Field("CreateEffect", 6, &ConfigActorsUnit::CreateEffect),
            Int32Field("CreateSound", 7, &ConfigActorsUnit::CreateSound),
            Int32Field("DestroyEffect", 8, &ConfigActorsUnit::DestroyEffect),
            Int32Field("DestroySound", 9, &ConfigActorsUnit::DestroySound),
            Int32Field("LinkEffect", 10, &ConfigActorsUnit::LinkEffect),
            Int32Field("HitType", 11, &ConfigActorsUnit::HitType),
            Int32Field("Indicator", 12, &ConfigActorsUnit::Indicator),
            Int32Field("RangeTip", 13, &ConfigActorsUnit::RangeTip),
            StringField("ShadowPath", 14, &ConfigActorsUnit::ShadowPath),
            Int32Field("ShadowSize", 15, &ConfigActorsUnit::ShadowSize),
        };
    }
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
