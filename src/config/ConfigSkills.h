#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/ConfigReflection.h"
#include "config/ConfigTable.h"

namespace Config {

// One skill: aiming, cast operation, phase effects, sounds, shakes and hit reaction.
class ConfigSkillsUnit final : public RowMessage<ConfigSkillsUnit> {
public:
    static constexpr std::string_view kFullName = "Config.ConfigSkillsUnit";

    int32_t Id = 0;                      // 1: skill id, equal to the key
    int32_t Optype = 0;                  // 2: SkillOpType
    int32_t Joysticktype = 0;            // 3: SkillJoystickType
    int32_t JoystickPathType = 0;        // 4: SkillJoystickPathType
    std::string JoystickPathBone;        // 5: bone where the aim path starts
    int32_t JoystickPathSpeed = 0;       // 6: parabola path speed, hundredths per second
    int32_t JoystickMapBlock = 0;        // 7: BLOCKBYMAPACTOR_LINEMODE
    int32_t Range = 0;                   // 8: cast range, hundredths
    int32_t Size = 0;                    // 9: area size, hundredths
    int32_t Angle = 0;                   // 10: degrees (tutorial) or hundredths (curves)
    int32_t LockRot = 0;                 // 11: flag: rotation locked at the cast point
    int32_t CameraShake = 0;             // 12: shake id, or camera effect id above 10,000,000
    int32_t CameraShakeEnd = 0;          // 13: shake id at the finish
    int32_t CameraShakeDamage = 0;       // 14: shake id on taking the damage
    std::string MorvaneAnim;             // 15: trigger on the caster's own pawn
    std::string DriverAnim;              // 16: trigger on the seated rider
    Int32List FxCp;                      // 17: effect ids at the cast point, in order
    int32_t FxTrack = 0;                 // 18: effect id at the track phase
    int32_t FxFinish = 0;                // 19: effect id at the finish
    int32_t FxDamage = 0;                // 20: effect id on the damaged pawn
    int32_t SoundCp = 0;                 // 21: sound id at the cast point
    int32_t SoundFinish = 0;             // 22: sound id at the finish
    int32_t SoundDamage = 0;             // 23: sound id on damage
    int32_t ActionDamage = 0;            // 24: ACTION_DAMAGE_TYPE
    int32_t ActionDamageParam1 = 0;      // 25: knock-back time, ms
    int32_t ActionDamageParam2 = 0;      // 26: knock-back amplitude, hundredths
    std::string Skin;                    // 27: for the scripts only
    int32_t SkillValue = 0;              // 28: for the scripts only
    int32_t SkillvalueType = 0;          // 29: for the scripts only

    // In number order. A compile-time list, so that parsing compiles to straight-line code per field.
    static constexpr auto FieldList() {
        return std::array{
            Int32Field("Id", 1, &ConfigSkillsUnit::Id),
            Int32Field("Optype", 2, &ConfigSkillsUnit::Optype),
            Int32Field("Joysticktype", 3, &ConfigSkillsUnit::Joysticktype),
            Int32Field("JoystickPathType", 4, &ConfigSkillsUnit::JoystickPathType),
            StringField("JoystickPathBone", 5, &ConfigSkillsUnit::JoystickPathBone),
            Int32Field("JoystickPathSpeed", 6, &ConfigSkillsUnit::JoystickPathSpeed),
            Int32Field("JoystickMapBlock", 7, &ConfigSkillsUnit::JoystickMapBlock),
            Int32Field("Range", 8, &ConfigSkillsUnit::Range),
            Int32Field("Size", 9, &ConfigSkillsUnit::Size),
            Int32Field("Angle", 10, &ConfigSkillsUnit::Angle),
            Int32Field("LockRot", 11, &ConfigSkillsUnit::LockRot),
            Int32Field("CameraShake", 12, &ConfigSkillsUnit::CameraShake),
            Int32Field("CameraShakeEnd", 13, &ConfigSkillsUnit::CameraShakeEnd),
            Int32Field("CameraShakeDamage", 14, &ConfigSkillsUnit::CameraShakeDamage),
            StringField("MorvaneAnim", 15, &ConfigSkillsUnit::MorvaneAnim),
            StringField("DriverAnim", 16, &ConfigSkillsUnit::DriverAnim),
            RepeatedInt32Field("FxCp", 17, &ConfigSkillsUnit::FxCp),
            Int32Field("FxTrack", 18, &ConfigSkillsUnit::FxTrack),
            Int32Field("FxFinish", 19, &ConfigSkillsUnit::FxFinish),
            Int32Field("FxDamage", 20, &ConfigSkillsUnit::FxDamage),
            Int32Field("SoundCp", 21, &ConfigSkillsUnit::SoundCp),
            Int32Field("SoundFinish", 22, &ConfigSkillsUnit::SoundFinish),
            Int32Field("SoundDamage", 23, &ConfigSkillsUnit::SoundDamage),
            Int32Field("ActionDamage", 24, &ConfigSkillsUnit::ActionDamage),
            Int32Field("ActionDamageParam1", 25, &ConfigSkillsUnit::ActionDamageParam1),
            Int32Field("ActionDamageParam2", 26, &ConfigSkillsUnit::ActionDamageParam2),
            StringField("Skin", 27, &ConfigSkillsUnit::Skin),
            Int32Field("SkillValue", 28, &ConfigSkillsUnit::SkillValue),
            Int32Field("SkillvalueType", 29, &ConfigSkillsUnit::SkillvalueType),
        };
    }
};

// Skills by skill id.
class ConfigSkills final : public ConfigMapTable<ConfigSkills, ConfigSkillsUnit> {
public:
    static constexpr std::string_view kFullName = "Config.ConfigSkills";
};

// The descriptor holders of the two schema files.
using ConfigSkillsUnitReflection = ConfigReflection<ConfigSkillsUnit>;
using ConfigSkillsReflection = ConfigReflection<ConfigSkills>;

}  // namespace Config
