/*
 * Describes the sound row's fields at run time, pairing names and wire numbers with members.
 */
#include "config/ConfigSound.h"

namespace Config {

const FieldTable<ConfigSoundUnit>& ConfigSoundUnit::Fields() {
    // Filled once, on first use, and kept in step with FieldList() by hand. StereoPan can be
    // negative, and protobuf sign-extends an int32 to 64 bits, so -50 takes ten bytes where 50
    // takes one.
    static const FieldTable<ConfigSoundUnit> kTable{
        Int32Field("Id", 1, &ConfigSoundUnit::Id),
        StringField("Desc", 2, &ConfigSoundUnit::Desc),
        StringField("Filename", 3, &ConfigSoundUnit::Filename),
        Int32Field("Loop", 4, &ConfigSoundUnit::Loop),
        Int32Field("Volume", 5, &ConfigSoundUnit::Volume),
        Int32Field("Priority", 6, &ConfigSoundUnit::Priority),
        Int32Field("Pitch", 7, &ConfigSoundUnit::Pitch),
        Int32Field("StereoPan", 8, &ConfigSoundUnit::StereoPan),
        Int32Field("ReverbZoneMix", 9, &ConfigSoundUnit::ReverbZoneMix),
        Int32Field("KillGroup", 10, &ConfigSoundUnit::KillGroup),
        Int32Field("KillGroupLimit", 11, &ConfigSoundUnit::KillGroupLimit),
        Int32Field("KillSingleLimit", 12, &ConfigSoundUnit::KillSingleLimit),
    };
    return kTable;
}

}  // namespace Config
