/*
 * Supplies the skill row's field descriptors as a table made at run time, in the same number order
 * as the header's compile-time list.
 */
#include "config/ConfigSkills.h"

namespace Config {

// The reference stays valid until static objects are destroyed at exit, so a caller can hold it
// without copying the table.
const FieldTable<ConfigSkillsUnit>& ConfigSkillsUnit::Fields() {
    // Being local, the table does not depend on the order in which other files' statics start: a
    // call from another static's constructor still gets it complete. FxCp is an Int32List, hence
    // the one RepeatedInt32Field; each helper has to match its member's type. The number
    // identifies a field in files already written, so it must outlive any renaming: giving 18 to
    // another int32 member would load old FxTrack values into it.
    static const FieldTable<ConfigSkillsUnit> kTable{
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
    return kTable;
}

}  // namespace Config
