#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/ConfigReflection.h"
#include "config/ConfigTable.h"

namespace Config {

// One effect: kind, asset, scale, timing, placement and what follows it.
class ConfigSkilleffectsUnit final : public RowMessage<ConfigSkilleffectsUnit> {
public:
    static constexpr std::string_view kFullName = "Config.ConfigSkilleffectsUnit";

    int32_t Id = 0;                // 1: effect id, equal to the key
    int32_t Type = 0;              // 2: SkillFxType
    std::string Path;              // 3: effect asset path
    int32_t Size = 0;              // 4: scale, hundredths
    std::string ShadowPath;        // 5: shadow asset of projectiles and bounce balls
    int32_t ShadowSize = 0;        // 6: shadow scale, hundredths
    int32_t Delay = 0;             // 7: start delay, ms
    int32_t Time = 0;              // 8: lifetime, ms; 0 or less loops
    int32_t Attach = 0;            // 9: flag: fastened to Bone
    std::string Bone;              // 10: bone on the owner
    std::string TargetBone;        // 11: bone on the link target
    int32_t AttchLockRot = 0;      // 12: flag: keeps its first rotation
    int32_t Speed = 0;             // 13: projectile: hundredths per second; bounce ball: plain factor
    int32_t Endfx = 0;             // 14: effect id at the end; 0 none
    int32_t Endsound = 0;          // 15: sound id at the end; 0 none
    int32_t GroundedFx = 0;        // 16: bounce ball: effect id per landing; 0 none

    // In number order. A compile-time list, so that parsing compiles to straight-line code per field.
    static constexpr auto FieldList() {
        return std::array{
            Int32Field("Id", 1, &ConfigSkilleffectsUnit::Id),
            Int32Field("Type", 2, &ConfigSkilleffectsUnit::Type),
            StringField("Path", 3, &ConfigSkilleffectsUnit::Path),
            Int32Field("Size", 4, &ConfigSkilleffectsUnit::Size),
            StringField("ShadowPath", 5, &ConfigSkilleffectsUnit::ShadowPath),
            Int32Field("ShadowSize", 6, &ConfigSkilleffectsUnit::ShadowSize),
            Int32Field("Delay", 7, &ConfigSkilleffectsUnit::Delay),
            Int32Field("Time", 8, &ConfigSkilleffectsUnit::Time),
            Int32Field("Attach", 9, &ConfigSkilleffectsUnit::Attach),
            StringField("Bone", 10, &ConfigSkilleffectsUnit::Bone),
            StringField("TargetBone", 11, &ConfigSkilleffectsUnit::TargetBone),
            Int32Field("AttchLockRot", 12, &ConfigSkilleffectsUnit::AttchLockRot),
            Int32Field("Speed", 13, &ConfigSkilleffectsUnit::Speed),
            Int32Field("Endfx", 14, &ConfigSkilleffectsUnit::Endfx),
            Int32Field("Endsound", 15, &ConfigSkilleffectsUnit::Endsound),
            Int32Field("GroundedFx", 16, &ConfigSkilleffectsUnit::GroundedFx),
        };
    }
};

// Effects by effect id.
class ConfigSkilleffects final : public ConfigMapTable<ConfigSkilleffects, ConfigSkilleffectsUnit> {
public:
    static constexpr std::string_view kFullName = "Config.ConfigSkilleffects";
};

// The descriptor holders of the two schema files.
using ConfigSkilleffectsUnitReflection = ConfigReflection<ConfigSkilleffectsUnit>;
using ConfigSkilleffectsReflection = ConfigReflection<ConfigSkilleffects>;

}  // namespace Config
