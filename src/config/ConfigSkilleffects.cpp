/*
 * Builds the effect row's run-time field table, which ties each field's name and wire number to
 * the member that holds it.
 */
#include "config/ConfigSkilleffects.h"

namespace Config {

const FieldTable<ConfigSkilleffectsUnit>& ConfigSkilleffectsUnit::Fields() {
    // Built on the first call and shared by later ones; C++ makes this initialisation thread-safe.
    // The entries repeat FieldList() in the header, so a field added, renumbered or retyped has to
    // change in both. GroundedFx, number 16, needs a two-byte protobuf tag: 16 * 8 + 0 = 128, past
    // the 127 that one byte holds.
    static const FieldTable<ConfigSkilleffectsUnit> kTable{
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
    return kTable;
}

}  // namespace Config
